"""Grid search on a Dask cluster gives the results of a search in one process."""
import joblib
import numpy as np
import pytest
from sklearn.model_selection import GridSearchCV

import zansvm

distributed = pytest.importorskip("distributed")


def test_grid_search_on_a_local_cluster_equals_one_process():
    rng = np.random.RandomState(0)
    X = rng.normal(size=(150, 4))
    y = np.digitize(X[:, 0] + 0.5 * X[:, 1] + rng.normal(scale=0.3, size=150), [-0.5, 0.5])
    grid = {"C": [0.5, 5], "gamma": ["scale", 1.0]}
    local = GridSearchCV(zansvm.SVC(), grid, cv=5, n_jobs=1).fit(X, y)
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        with joblib.parallel_backend("dask"):
            spread = GridSearchCV(zansvm.SVC(), grid, cv=5).fit(X, y)
    for key, value in local.cv_results_.items():
        if "time" not in key:
            np.testing.assert_array_equal(spread.cv_results_[key], value, err_msg=key)
    np.testing.assert_array_equal(spread.predict_proba(X), local.predict_proba(X))
