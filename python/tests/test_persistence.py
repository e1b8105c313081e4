"""Pickling and load_pmml: the models read back score exactly as the fitted ones."""
import inspect
import pickle
import subprocess
import sys

import numpy as np
import pandas as pd

import zansvm
from conftest import EXAMPLES


def _outputs(model, X):
    out = {"predict": model.predict(X)}
    if isinstance(model, zansvm.SVC):
        out["proba"] = model.predict_proba(X)
        out["decision"] = model.decision_function(X)
    else:
        out["std"] = model.predict(X, return_std=True)[1]
        out["interval"] = np.column_stack(model.predict_interval(X))
    return out


# The other process computes the same outputs with the same function.
_OTHER_PROCESS = (
    "import pickle, sys\nimport numpy as np\n"
    + inspect.getsource(_outputs)
    + "model, X = pickle.load(open(sys.argv[1], 'rb'))\n"
    + "pickle.dump(_outputs(model, X), open(sys.argv[2], 'wb'))\n"
)


def _models():
    iris = pd.read_csv(EXAMPLES / "iris.csv")
    X = iris.drop(columns="species")
    X["band"] = pd.cut(X.pop("sepal_width"), 3, labels=["low", "mid", "high"])  # a categorical predictor
    yield zansvm.SVC(C=3).fit(X, iris["species"]), X
    diabetes = pd.read_csv(EXAMPLES / "diabetes.csv")
    yield zansvm.SVR(C=50, epsilon=2).fit(diabetes.drop(columns="progression"), diabetes["progression"]), \
        diabetes.drop(columns="progression")


def test_unpickled_in_another_process_and_loaded_from_pmml_score_identically(tmp_path):
    for k, (model, X) in enumerate(_models()):
        expected = _outputs(model, X)
        saved, result = tmp_path / f"model{k}.pkl", tmp_path / f"out{k}.pkl"
        saved.write_bytes(pickle.dumps((model, X)))
        subprocess.run([sys.executable, "-c", "import zansvm\n" + _OTHER_PROCESS, str(saved), str(result)],
                       check=True)
        loaded = zansvm.load_pmml(model.to_pmml())
        model.to_pmml(tmp_path / "model.pmml")
        for got in (pickle.loads(result.read_bytes()), _outputs(loaded, X),
                    _outputs(zansvm.load_pmml(tmp_path / "model.pmml"), X)):
            assert got.keys() == expected.keys()
            for name in expected:
                np.testing.assert_array_equal(got[name], expected[name], err_msg=name)
