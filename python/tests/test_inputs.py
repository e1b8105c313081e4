"""Inputs the estimators take: categorical columns, sparse matrices, labels, and the errors of bad input."""
import re

import numpy as np
import pandas as pd
import pytest
import scipy.sparse as sp

import zansvm


def _frame(n=60, seed=0):
    rng = np.random.RandomState(seed)
    colour = rng.choice(["red", "green", "blue"], n)
    size = rng.choice(["S", "M", "L", "XL"], n)
    x = rng.normal(size=n)
    y = np.where((colour == "red") | (x > 1), "yes", "no")
    frame = pd.DataFrame({
        "colour": pd.Categorical(colour, categories=["red", "green", "blue"]),
        "size": pd.Series(size, dtype="string"),
        "shape": np.array(rng.choice(["round", "flat"], n), dtype=object),
        "x": x,
    })
    return frame, y


def _without_timestamp(document):
    return re.sub(rb"<Timestamp>[^<]*</Timestamp>", b"", document)


def test_categorical_columns_are_indicator_coded_and_matched_by_value():
    X, y = _frame()
    model = zansvm.SVC().fit(X, y)
    assert model.score(X, y) >= 0.85
    document = model.to_pmml().decode()
    # category, string and object columns become categorical predictors with one indicator per value
    for field in ("colour=red", "colour=blue", "size=XL", "shape=flat"):
        assert f'name="{field}"' in document
    shuffled = X.copy()
    shuffled["colour"] = shuffled["colour"].cat.reorder_categories(["blue", "red", "green"])
    shuffled["size"] = shuffled["size"].astype("category")
    np.testing.assert_array_equal(model.predict_proba(shuffled), model.predict_proba(X))
    # gamma "scale": one design column per category and one for x
    assert 'gamma="0.1"' in document


def test_an_unseen_category_names_its_column_and_value():
    X, y = _frame()
    model = zansvm.SVC().fit(X, y)
    bad = X.copy()
    bad["shape"] = bad["shape"].astype(object)
    bad.loc[3, "shape"] = "square"
    with pytest.raises(ValueError, match=r"column 'shape': category 'square'"):
        model.predict(bad)
    missing = X.copy()
    missing.loc[0, "colour"] = np.nan
    with pytest.raises(ValueError, match="Input X contains NaN"):
        model.predict(missing)


def test_sparse_input_gives_the_model_and_scores_of_dense_input():
    rng = np.random.RandomState(1)
    dense = rng.uniform(size=(80, 12)) * (rng.uniform(size=(80, 12)) < 0.2)
    y = (dense.sum(axis=1) > np.median(dense.sum(axis=1))).astype(int)
    fitted = [zansvm.SVC().fit(x, y) for x in (dense, sp.csr_matrix(dense))]
    assert _without_timestamp(fitted[0].to_pmml()) == _without_timestamp(fitted[1].to_pmml())
    for x in (dense, sp.csr_matrix(dense), sp.csc_matrix(dense)):
        np.testing.assert_array_equal(fitted[1].predict_proba(x), fitted[0].predict_proba(dense))
    r = [zansvm.SVR().fit(x, dense[:, 0] * 3) for x in (dense[:, 1:], sp.csr_matrix(dense[:, 1:]))]
    np.testing.assert_array_equal(r[1].predict(sp.csr_matrix(dense[:, 1:])), r[0].predict(dense[:, 1:]))


@pytest.mark.parametrize("labels", [np.array(["b", "a"]), np.array([3, -1]), np.array([True, False])],
                         ids=["strings", "integers", "booleans"])
def test_labels_keep_their_type(labels):
    rng = np.random.RandomState(2)
    X = rng.normal(size=(40, 3))
    y = labels[(X[:, 0] > 0).astype(int)]
    model = zansvm.SVC().fit(np.asfortranarray(X), y)
    np.testing.assert_array_equal(model.classes_, np.sort(labels))
    predicted = model.predict(X)
    assert predicted.dtype == labels.dtype and (predicted == y).mean() > 0.9


X4 = np.random.RandomState(3).normal(size=(20, 4))
Y4 = (X4[:, 0] > 0).astype(int)
ERRORS = [
    # estimator, X, y, error, message
    (zansvm.SVC(), np.where(np.eye(20, 4) > 0, np.nan, X4), Y4, ValueError, "Input X contains NaN"),
    (zansvm.SVR(), np.where(np.eye(20, 4) > 0, np.inf, X4), Y4, ValueError, "Input X contains infinity"),
    (zansvm.SVC(), np.empty((0, 4)), np.empty(0), ValueError, "0 sample"),
    (zansvm.SVR(), X4[:1], Y4[:1], ValueError, "1 sample"),
    (zansvm.SVC(), X4, np.zeros(20), ValueError, "got 1 class"),
    (zansvm.SVC(), X4 + 1j, Y4, ValueError, "Complex data not supported"),
    (zansvm.SVC(), X4, X4[:, 1], ValueError, "Unknown label type"),
    (zansvm.SVC(), np.where(np.eye(20, 4) > 0, -np.finfo(float).max, X4), Y4, ValueError, "code for a missing value"),
    (zansvm.SVC(kernel="rbf", C=-1), X4, Y4, ValueError, "'C' parameter"),
    (zansvm.SVC(kernel="cubic"), X4, Y4, ValueError, "'kernel' parameter"),
]


@pytest.mark.parametrize("estimator, X, y, error, message", ERRORS, ids=[e[4] for e in ERRORS])
def test_bad_input_is_refused_with_scikit_learns_errors(estimator, X, y, error, message):
    with pytest.raises(error, match=message):
        estimator.fit(X, y)
    assert not hasattr(estimator, "pmml_")


def test_wrong_number_of_features_at_predict():
    model = zansvm.SVC().fit(X4, Y4)
    with pytest.raises(ValueError, match="X has 3 features, but SVC is expecting 4 features"):
        model.predict(X4[:, :3])


def test_a_refused_build_raises_zansvm_error_with_code_and_text():
    # The polynomial kernel of these values overflows a double.
    with pytest.raises(zansvm.ZansvmError) as refused:
        zansvm.SVC(kernel="poly", gamma=1e200, degree=10, scaling=False).fit(X4 * 1e10, Y4)
    assert refused.value.code == 150015 and "kernel value" in refused.value.text
    assert isinstance(refused.value, ValueError)


def test_class_weights_shift_the_votes():
    rng = np.random.RandomState(4)
    X = rng.normal(size=(120, 2))
    y = np.where(X[:, 0] + rng.normal(scale=1.5, size=120) > 0, "b", "a")
    plain = zansvm.SVC(probability=False).fit(X, y)
    heavy = zansvm.SVC(probability=False, class_weight={"a": 50.0}).fit(X, y)
    assert (heavy.predict(X) == "a").mean() > (plain.predict(X) == "a").mean() + 0.2
    balanced = zansvm.SVC(probability=False, class_weight="balanced").fit(X[:90], y[:90])
    counts = {c: (y[:90] == c).sum() for c in "ab"}
    by_hand = zansvm.SVC(probability=False, class_weight={c: 90 / (2 * n) for c, n in counts.items()}).fit(X[:90], y[:90])
    np.testing.assert_array_equal(balanced.pair_decision_function(X), by_hand.pair_decision_function(X))
    with pytest.raises(ValueError, match="'c' in class_weight is not a class"):
        zansvm.SVC(class_weight={"c": 2.0}).fit(X, y)


def test_fitted_attributes_describe_the_decision_function():
    rng = np.random.RandomState(5)
    X = rng.normal(size=(60, 3))
    y = np.digitize(X[:, 0] + X[:, 1], [-0.5, 0.5])
    # Linear and unscaled: the kernel of two records is their dot product.
    model = zansvm.SVC(kernel="linear", scaling=False, probability=False).fit(X, y)
    assert model.n_support_.sum() == len(model.support_) == model.dual_coef_.shape[1]
    K = X @ X[model.support_].T
    targets = np.repeat(np.arange(3), model.n_support_)
    # scikit-learn's layout: pair (i, j) takes the rows j - 1 of class i's and i of class j's vectors.
    for p, (i, j) in enumerate([(0, 1), (0, 2), (1, 2)]):
        coef = np.where(targets == i, model.dual_coef_[j - 1], np.where(targets == j, model.dual_coef_[i], 0.0))
        np.testing.assert_allclose(K @ coef + model.intercept_[p], model.pair_decision_function(X)[:, p],
                                   rtol=1e-12, atol=1e-12)
    reg = zansvm.SVR(kernel="linear", scaling=False).fit(X, X[:, 2] * 2)
    np.testing.assert_allclose(X @ X[reg.support_].T @ reg.dual_coef_[0] + reg.intercept_[0], reg.predict(X),
                               rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("make", [
    lambda: zansvm.SVC(),
    lambda: zansvm.SVC(probability=False),
    lambda: zansvm.SVR(),
], ids=["SVC", "SVC-no-probability", "SVR"])
def test_fitted_attributes_are_the_documents_numbers(make, monkeypatch):
    # The attributes come from the library's numbers: they must be exactly
    # the numbers the document's text holds, as the evaluator reads them.
    from zansvm._pmml import read_document
    rng = np.random.RandomState(8)
    X = rng.normal(size=(80, 3))
    model = make()
    y = X[:, 0] - X[:, 1] if isinstance(model, zansvm.SVR) else np.digitize(X[:, 0] + X[:, 1], [-0.5, 0.5])
    fit_dense, captured = zansvm._estimators._core.fit_dense, {}
    monkeypatch.setattr(zansvm._estimators._core, "fit_dense", lambda *a: captured.update(fit_dense(*a)) or captured)
    model.fit(X, y)
    info = read_document(model.pmml_)
    scorer = zansvm._core.Scorer(model.pmml_)
    assert scorer.n_support_vectors == info["n_vectors"]
    # The evaluator's layout of its reading of the document.
    targets = np.zeros_like(captured["sv_targets"]) if isinstance(model, zansvm.SVR) else captured["sv_targets"]
    classes = len(model.classes_) if isinstance(model, zansvm.SVC) else 1
    dual_coef, support, n_support = scorer.layout(targets, captured["sv_records"], classes)
    assert model.dual_coef_.tobytes() == dual_coef.tobytes() and model.dual_coef_.shape == dual_coef.shape
    np.testing.assert_array_equal(model.support_, support)
    if isinstance(model, zansvm.SVC):
        np.testing.assert_array_equal(model.n_support_, n_support)
    vectors, coefficients, starts, biases, param_a, param_b = scorer.terms()
    assert len(biases) == len(starts) - 1 == len(info["machines"])
    assert starts[0] == 0 and starts[-1] == len(vectors) == len(coefficients)
    for k, m in enumerate(info["machines"]):
        np.testing.assert_array_equal(vectors[starts[k]:starts[k + 1]], m["vectors"])
        np.testing.assert_array_equal(coefficients[starts[k]:starts[k + 1]], m["coefficients"])
        assert biases[k] == m["bias"]
        if m["paramA"] is not None:
            assert (param_a[k], param_b[k]) == (m["paramA"], m["paramB"])
    np.testing.assert_array_equal(model.intercept_, [m["bias"] for m in info["machines"]])
    with_probabilities = info["machines"][0]["paramA"] is not None
    assert hasattr(model, "probA_") == with_probabilities
    if with_probabilities:
        np.testing.assert_array_equal(model.probA_, [m["paramA"] for m in info["machines"]])
        np.testing.assert_array_equal(model.probB_, [m["paramB"] for m in info["machines"]])


def test_a_document_the_evaluator_might_refuse_is_read_within_the_fit():
    # Text that could be a non-finite number (NaN, INF) makes the fit read its
    # document at once; the model scores as one whose document is read later.
    rng = np.random.RandomState(4)
    X = pd.DataFrame(rng.uniform(size=(60, 2)), columns=["INFLOW", "x"])
    y = (X["INFLOW"] > X["x"]).astype(int)
    model = zansvm.SVC().fit(X, y)
    assert model._evaluator._scorer is not None
    plain = zansvm.SVC().fit(X.set_axis(["a", "x"], axis=1), y)
    assert plain._evaluator._scorer is None
    np.testing.assert_array_equal(model.predict_proba(X), plain.predict_proba(X.set_axis(["a", "x"], axis=1)))
