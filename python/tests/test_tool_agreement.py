"""The estimators against the command-line tool on the example data: the same
document apart from its timestamp, and the same scores digit for digit."""
import re
import subprocess

import numpy as np
import pandas as pd
import pytest

import zansvm
from conftest import EXAMPLES

CASES = [
    # data, target, tool options, estimator
    # Both fit sigmoids and error scale to 5 calibration folds by default.
    ("iris.csv", "species", [], zansvm.SVC()),
    ("iris.csv", "species", ["--kernel", "linear", "--C", "10", "--no-probability"],
     zansvm.SVC(kernel="linear", C=10, probability=False)),
    ("iris.csv", "species", ["--kernel", "polynomial", "--gamma", "0.5", "--coef0", "1", "--degree", "2",
                             "--no-scaling"],
     zansvm.SVC(kernel="poly", gamma=0.5, coef0=1, degree=2, scaling=False)),
    ("diabetes.csv", "progression", ["--type", "epsilon-svr", "--C", "100", "--epsilon", "5"],
     zansvm.SVR(C=100, epsilon=5)),
    ("iris.csv", "species", ["--calibration-folds", "0"], zansvm.SVC(calibration_folds=0)),
]


def _without_timestamp(document):
    return re.sub(rb"<Timestamp>[^<]*</Timestamp>", b"", document)


@pytest.mark.parametrize("data, target, options, estimator", CASES, ids=[" ".join(c[2]) or c[0] for c in CASES])
def test_same_document_and_scores_as_the_tool(tmp_path, tool, data, target, options, estimator):
    frame = pd.read_csv(EXAMPLES / data)
    X, y = frame.drop(columns=target), frame[target]
    estimator.fit(X, y)
    pmml, predictions = tmp_path / "model.pmml", tmp_path / "predictions.csv"
    subprocess.run([tool, "train", "--data", str(EXAMPLES / data), "--target", target, "--utf8", "--pmml", str(pmml),
                    "-q", *options], check=True, stdout=subprocess.DEVNULL)
    assert _without_timestamp(estimator.to_pmml()) == _without_timestamp(pmml.read_bytes())

    probabilistic = "--no-probability" not in options
    if not probabilistic:
        # The tool scores classifiers through their probabilities only; compare the pair values with the
        # document's own scorer.
        loaded = zansvm.load_pmml(pmml)
        np.testing.assert_array_equal(estimator.pair_decision_function(X), loaded.pair_decision_function(X))
        np.testing.assert_array_equal(estimator.predict(X), loaded.predict(X))
        return
    subprocess.run([tool, "score", "--model", str(pmml), "--data", str(EXAMPLES / data), "--predictions",
                    str(predictions)], check=True, stdout=subprocess.DEVNULL)
    scored = pd.read_csv(predictions, dtype=str)
    if isinstance(estimator, zansvm.SVC):
        assert list(estimator.predict(X)) == list(scored["predicted"])
        expected = scored[[f"probability_{c}" for c in estimator.classes_]].astype(float).to_numpy()
        np.testing.assert_array_equal(estimator.predict_proba(X), expected)
    else:
        mean, std = estimator.predict(X, return_std=True)
        lower, upper = estimator.predict_interval(X)
        expected = scored[["predicted", "std_dev", "ci_lower", "ci_upper"]].astype(float).to_numpy()
        np.testing.assert_array_equal(np.column_stack([mean, std, lower, upper]), expected)


LIBRARY_CASES = [
    ("iris.csv", "species", zansvm.SVC()),
    ("iris.csv", "species", zansvm.SVC(kernel="linear", probability=False, class_weight="balanced")),
    ("iris.csv", "species", zansvm.SVC(kernel="sigmoid", gamma=0.1, coef0=-1, probability=False)),
    ("diabetes.csv", "progression", zansvm.SVR(kernel="poly", degree=2, C=10)),
]


@pytest.mark.parametrize("data, target, estimator", LIBRARY_CASES, ids=[repr(c[2]) for c in LIBRARY_CASES])
def test_the_document_scores_as_the_library_decides(monkeypatch, data, target, estimator):
    """The evaluator over the fitted model's document gives the library's own decision values and votes."""
    frame = pd.read_csv(EXAMPLES / data)
    X, y = frame.drop(columns=target), frame[target]
    fit_dense, captured = zansvm._estimators._core.fit_dense, {}

    def deciding(*args):
        captured.update(fit_dense(*args, decide=X.to_numpy()))
        return captured

    monkeypatch.setattr(zansvm._estimators._core, "fit_dense", deciding)
    estimator.fit(X, y)
    if isinstance(estimator, zansvm.SVR):
        np.testing.assert_array_equal(estimator.predict(X), captured["library_values"][:, 0])
        return
    np.testing.assert_array_equal(estimator.pair_decision_function(X), captured["library_values"])
    if not estimator.probability:
        np.testing.assert_array_equal(estimator.predict(X), estimator.classes_[captured["library_winners"]])
