"""scikit-learn estimators over the zansvm library (training) and its evaluator (scoring).

A fitted estimator scores with the evaluator over its own PMML document, the
same code any C++ host runs on that document; an unpickled estimator and one
read back by load_pmml therefore score exactly alike.
"""
import math
import numbers
import os
import threading
import warnings

import numpy as np
import scipy.sparse as sp
from sklearn.base import BaseEstimator, ClassifierMixin, RegressorMixin
from sklearn.utils import check_array, column_or_1d
from sklearn.utils.metaestimators import available_if
from sklearn.utils.multiclass import _ovr_decision_function, check_classification_targets
from sklearn.utils.validation import _assert_all_finite, check_is_fitted

from . import _core
from ._data import (MISSING_CODE, CategoricalColumn, categorical_columns, category_text, check_no_missing_code,
                    check_text, continuous_column, is_dataframe, is_missing)
from ._pmml import read_document
from ._status import STATUS_TEXT

_KERNEL_CODES = {"linear": 0, "poly": 1, "rbf": 2, "sigmoid": 3}


class ZansvmError(ValueError):
    """A status of the library that refused a build: `code` and its meaning `text`."""

    def __init__(self, code, context=""):
        self.code = int(code)
        self.text = STATUS_TEXT.get(self.code, "unknown status")
        super().__init__(f"{context}zansvm status {self.code}: {self.text}")


class ZansvmWarning(UserWarning):
    """A warning status of a build (for instance 150007)."""


def _check_real(name, value, low, low_open=True):
    # A plain float first: the ABC test and np.isfinite of a scalar cost a microsecond each.
    if type(value) is float and math.isfinite(value) and (value > low if low_open else value >= low):
        return value
    if not isinstance(value, numbers.Real) or isinstance(value, bool) or not np.isfinite(value) or (
            value <= low if low_open else value < low):
        bracket = "(" if low_open else "["
        raise ValueError(f"The '{name}' parameter must be a float in the range {bracket}{low}, inf); got {value!r}.")
    return float(value)


def _plain_arrays(X, y):
    """A float64 matrix of at least 2 rows and 1 column, and as many numeric labels, finite when floats."""
    return (type(X) is np.ndarray and X.dtype == np.float64 and X.ndim == 2 and X.shape[0] >= 2 and X.shape[1] >= 1
            and type(y) is np.ndarray and y.ndim == 1 and y.shape[0] == X.shape[0] and y.dtype.kind in "iubf"
            and (y.dtype.kind != "f" or bool(np.isfinite(y).all())))


class _Evaluator:
    """The evaluator's model of a document, read at its first use, and where
    the estimator's columns go among the document's inputs (None when they
    are the same). Scoring fills it without changing the estimator's
    attributes."""

    __slots__ = ("_document", "_names", "_scorer", "_order")

    def __init__(self, document, names, scorer=None):
        self._document, self._names, self._scorer, self._order = document, names, None, None
        if scorer is not None:
            self._attach(scorer)

    def _attach(self, scorer):
        inputs = [i[0] for i in scorer.inputs]
        if inputs != self._names:
            # Documents of other hosts may order their inputs otherwise.
            self._order = np.array([self._names.index(n) for n in inputs], dtype=np.intp)
        # The order first: another thread may score as soon as the model is there.
        self._scorer = scorer

    def get(self):
        """(the evaluator's model, the column order or None)."""
        if self._scorer is None:
            self._attach(_core.Scorer(self._document))
        return self._scorer, self._order


class _BaseSVM(BaseEstimator):
    _regression = False

    # Fitting ---------------------------------------------------------------

    def _settings(self, design_columns):
        if self.kernel not in _KERNEL_CODES:
            raise ValueError(f"The 'kernel' parameter must be one of {sorted(_KERNEL_CODES)}; got {self.kernel!r}.")
        if isinstance(self.gamma, str):
            if self.gamma != "scale":
                raise ValueError(f"The 'gamma' parameter must be 'scale' or a float > 0; got {self.gamma!r}.")
            gamma = 1.0 / design_columns
        else:
            gamma = _check_real("gamma", self.gamma, 0.0)
        if not isinstance(self.degree, numbers.Integral) or isinstance(self.degree, bool) or self.degree < 1:
            raise ValueError(f"The 'degree' parameter must be an int in the range [1, inf); got {self.degree!r}.")
        if not (type(self.coef0) is float and math.isfinite(self.coef0)) and (
                not isinstance(self.coef0, numbers.Real) or not np.isfinite(self.coef0)):
            raise ValueError(f"The 'coef0' parameter must be a finite float; got {self.coef0!r}.")
        lower = _check_real("scale_lower", self.scale_lower, -np.inf)
        upper = _check_real("scale_upper", self.scale_upper, -np.inf)
        if self.scaling and not lower < upper:
            raise ValueError(f"'scale_lower' ({lower!r}) must be below 'scale_upper' ({upper!r}).")
        return {
            "regression": self._regression,
            "kernel": _KERNEL_CODES[self.kernel],
            "C": _check_real("C", self.C, 0.0),
            "gamma": gamma,
            "coef0": float(self.coef0),
            "degree": int(self.degree),
            "tol": _check_real("tol", self.tol, 0.0),
            "epsilon": _check_real("epsilon", self.epsilon, 0.0) if self._regression else 0.1,
            "shrinking": bool(self.shrinking),
            "probability": bool(self._with_probability()),
            "scaling": bool(self.scaling),
            "scale_lower": lower,
            "scale_upper": upper,
            "class_weights": [],
            "calibration_folds": 0,
            "calibration_seed": 1,
        }

    def _calibration_folds(self):
        folds = self.calibration_folds
        if not isinstance(folds, numbers.Integral) or isinstance(folds, bool) or folds < 0 or folds == 1:
            raise ValueError(f"The 'calibration_folds' parameter must be 0 (in-sample) or an int >= 2; got {folds!r}.")
        return int(folds) if self._with_probability() else 0

    def _clear_fit(self):
        for name in [k for k in vars(self) if k.endswith("_") and not k.startswith("__")] + ["_evaluator"]:
            self.__dict__.pop(name, None)

    def _fit_input(self, X, y):
        """X as a float64 array or CSR matrix, y, and one column description per predictor."""
        if y is None:
            raise ValueError(f"{type(self).__name__} requires y to be passed, but the target y is None")
        if is_dataframe(X) and categorical_columns(X):
            return self._fit_frame(X, y)
        lows = highs = None
        if _plain_arrays(X, y):
            lows, highs = X.min(axis=0), X.max(axis=0)
            # NaN and infinities show in the columns' ranges.
            if not (np.isfinite(lows).all() and np.isfinite(highs).all()):
                lows = highs = None
        if lows is not None:
            # What _validate_data accepts without a change; anything else goes through it.
            self.n_features_in_ = X.shape[1]
        else:
            X, y = self._validate_data(X, y, accept_sparse="csr", dtype=np.float64, ensure_min_samples=2,
                                       y_numeric=self._regression)
            if sp.issparse(X):
                lows = X.min(axis=0).toarray().ravel()
                highs = X.max(axis=0).toarray().ravel()
            else:
                lows, highs = X.min(axis=0), X.max(axis=0)
        names = self._column_names()
        # The code is the lowest finite double: only a column whose minimum it is can hold it.
        if (lows == MISSING_CODE).any():
            check_no_missing_code(X, names)
        columns = [continuous_column(n, lo, hi) for n, lo, hi in zip(names, lows.tolist(), highs.tolist())]
        return X, y, columns, [None] * len(columns)

    def _fit_frame(self, X, y):
        self._check_feature_names(X, reset=True)
        self._check_n_features(X, reset=True)
        y = column_or_1d(y, warn=True)
        if y.shape[0] != X.shape[0]:
            raise ValueError(f"Found input variables with inconsistent numbers of samples: {[X.shape[0], y.shape[0]]}")
        if X.shape[0] < 2:
            raise ValueError(f"Found array with {X.shape[0]} sample(s) (shape={X.shape}) while a minimum of 2 is "
                             f"required by {type(self).__name__}.")
        if self._regression:
            y = check_array(y, ensure_2d=False, dtype=np.float64)
        else:
            if y.dtype.kind == "f":
                _assert_all_finite(y, input_name="y")
        names = self._column_names()
        encoded = np.empty(X.shape, dtype=np.float64, order="F")
        columns, cats = [], []
        cat_positions = set(categorical_columns(X))
        for i, name in enumerate(names):
            col = X.iloc[:, i]
            if i in cat_positions:
                if hasattr(col, "cat"):
                    values = col.cat.categories
                else:
                    values = sorted({v for v in col if not is_missing(v)}, key=str)
                cat = CategoricalColumn(name, list(values))
                encoded[:, i] = cat.encode(col)
                columns.append(cat.description())
                cats.append(cat)
            else:
                values = check_array(col.to_numpy().reshape(-1, 1), dtype=np.float64, input_name="X").ravel()
                encoded[:, i] = values
                columns.append(continuous_column(name, values.min(), values.max()))
                cats.append(None)
        check_no_missing_code(encoded, names)
        return encoded, y, columns, cats

    def _column_names(self):
        if hasattr(self, "feature_names_in_"):
            names = [str(n) for n in self.feature_names_in_]
            for n in names:
                check_text(n, "the column name")
            return names
        return [f"x{i}" for i in range(self.n_features_in_)]

    def _fit(self, X, y, target_and_values):
        self._clear_fit()
        try:
            # A named Series names the target in the document, as a CSV header names it for the tool.
            y_name = y.name if isinstance(getattr(y, "name", None), str) and y.name else "y"
            check_text(y_name, "the target name")
            X, y, columns, cats = self._fit_input(X, y)
            target, y_values, extra = target_and_values(y)
            target = (y_name,) + target[1:]
            names = [c[0] for c in columns]
            if target[0] in names:
                target = (next(f"y_{i}" for i in range(len(names) + 1) if f"y_{i}" not in names),) + target[1:]
            design = sum(len(c.values) if c is not None else 1 for c in cats)
            params = self._settings(design)
            params.update(extra)
            main = threading.current_thread() is threading.main_thread()
            y_values = np.ascontiguousarray(y_values, dtype=np.float64)
            if sp.issparse(X):
                X = X.tocsr()
                X.sort_indices()
                result = _core.fit_sparse(params, columns, target, np.ascontiguousarray(X.data, dtype=np.float64),
                                          X.indices.astype(np.int64), X.indptr.astype(np.int64), y_values, main)
            else:
                result = _core.fit_dense(params, columns, target, X, y_values, main)
            if result["error"]:
                raise ZansvmError(result["status"], "the build was refused: ")
            for code in result["warnings"]:
                warnings.warn(f"zansvm status {code}: {STATUS_TEXT.get(code, 'warning')}", ZansvmWarning)
            self._categories_ = cats
            self.intercept_ = result["intercept"]
            if "prob_a" in result:
                self.probA_ = result["prob_a"]
                self.probB_ = result["prob_b"]
            if self._regression:
                self.dual_coef_, self.support_, _ = result["layout"]
            else:
                self.dual_coef_, self.support_, self.n_support_ = result["layout"]
            self.pmml_ = result["pmml"]
            # The attributes come from the library, whose numbers are the
            # document's; the evaluator reads the document at the first score
            # (a document it might refuse is read within the fit).
            self._evaluator = _Evaluator(self.pmml_, names, result.get("scorer"))
        except BaseException:
            self._clear_fit()
            raise
        return self

    def _set_model(self, document, scorer):
        """Fitted attributes of a read document from the evaluator's model of it."""
        _, _, _, bias, param_a, param_b = scorer.terms()
        self.intercept_ = bias
        if len(bias) and scorer.has_probabilities and not scorer.is_regression:
            self.probA_ = param_a
            self.probB_ = param_b
        if self._regression or len(bias) == 1:
            zeros = np.zeros(scorer.n_support_vectors, dtype=np.intp)
            self.dual_coef_ = scorer.layout(zeros, zeros, 1 if self._regression else 2)[0]
        self.pmml_ = bytes(document)
        self._evaluator = _Evaluator(self.pmml_, self._column_names(), scorer)

    # Scoring ---------------------------------------------------------------

    def _score(self, X):
        check_is_fitted(self, "pmml_")
        scorer, order = self._evaluator.get()
        # The common case goes straight to the evaluator.
        if (type(X) is np.ndarray and X.dtype == np.float64 and X.ndim == 2 and not hasattr(self, "feature_names_in_")
                and order is None and X.shape[1] == self.n_features_in_ and X.shape[0] > 0
                and not any(self._categories_)):
            try:
                return scorer.score_dense(X)
            except ValueError:
                X = check_array(X, dtype=np.float64, input_name="X")
                raise
        if any(self._categories_):
            X = self._encode_frame(X)
        else:
            X = self._validate_data(X, accept_sparse="csr", dtype=np.float64, reset=False)
        if order is not None:
            X = X[:, order]
        if sp.issparse(X):
            X = X.tocsr()
            return scorer.score_sparse(np.ascontiguousarray(X.data, dtype=np.float64),
                                       X.indices.astype(np.int64), X.indptr.astype(np.int64), X.shape[1])
        return scorer.score_dense(X)

    def _encode_frame(self, X):
        if is_dataframe(X):
            if getattr(self, "_loaded_", False) and hasattr(self, "feature_names_in_"):
                missing = [n for n in self.feature_names_in_ if n not in X.columns]
                if missing:
                    raise ValueError(f"X lacks the columns {missing!r} of the model")
                X = X[list(self.feature_names_in_)]
            self._check_feature_names(X, reset=False)
            columns = [X.iloc[:, i] for i in range(X.shape[1])]
        else:
            values = np.asarray(X, dtype=object)
            if values.ndim != 2:
                raise ValueError(f"Expected 2D array, got {values.ndim}D array instead.")
            columns = [values[:, i] for i in range(values.shape[1])]
        if len(columns) != self.n_features_in_:
            raise ValueError(f"X has {len(columns)} features, but {type(self).__name__} is expecting "
                             f"{self.n_features_in_} features as input.")
        if not columns or len(columns[0]) == 0:
            raise ValueError("Found array with 0 sample(s) while a minimum of 1 is required.")
        out = np.empty((len(columns[0]), len(columns)), dtype=np.float64, order="F")
        for i, (col, cat) in enumerate(zip(columns, self._categories_)):
            if cat is None:
                out[:, i] = check_array(np.asarray(col).reshape(-1, 1), dtype=np.float64, input_name="X").ravel()
            else:
                out[:, i] = cat.encode(col)
        return out

    # Persistence -----------------------------------------------------------

    def to_pmml(self, path=None):
        """The fitted model as a PMML 3.1 document (UTF-8): returned as bytes, or written to `path`."""
        check_is_fitted(self, "pmml_")
        if path is None:
            return self.pmml_
        tmp = f"{os.fspath(path)}.tmp{os.getpid()}"
        with open(tmp, "wb") as f:
            f.write(self.pmml_)
        os.replace(tmp, path)
        return None

    def __getstate__(self):
        # The document and the Python-side state; the evaluator's model is read again.
        state = dict(super().__getstate__())  # object.__getstate__ hands out __dict__ itself
        state.pop("_evaluator", None)
        return state

    def __setstate__(self, state):
        super().__setstate__(state)
        if "pmml_" in state:
            self._evaluator = _Evaluator(self.pmml_, self._column_names(), _core.Scorer(self.pmml_))

    def _more_tags(self):
        return {"allow_nan": False}


class SVC(ClassifierMixin, _BaseSVM):
    """C-support vector classifier, one-against-one, with Platt probabilities coupled over the pairs.

    Parameters follow scikit-learn's SVC where they mean the same. gamma="scale"
    is 1 / the number of design columns (one per continuous predictor, one per
    category of a categorical one): with predictors scaled to
    [scale_lower, scale_upper] it keeps the kernel values spread out.
    scaling maps each continuous predictor's training range linearly onto
    [scale_lower, scale_upper] inside the model (also in its PMML document).
    shrinking is off by default, as the command-line tool has it.
    calibration_folds=k (5 by default, k >= 2) fits the pairs' sigmoids to
    out-of-fold decision values of k sub-problems solved on the training
    kernel matrix (stratified folds, a fixed seed); 0 fits them to the
    training rows' own values, as the command-line tool does.
    class_weight (a dict from class to weight, or "balanced":
    n / (n_classes * n_class)) multiplies C for each class in every pair.

    With probability=True (default) the predicted class is the most probable
    one under the coupled probabilities; with probability=False it is the
    class that wins most pairs (ties to the first class).

    Fitted attributes, laid out as scikit-learn's: support_ (the training rows
    of the support vectors, grouped by class), n_support_, dual_coef_ (a class
    i vector's coefficient in pair (i, j) in row j - 1, in pair (j, i) in row
    j), intercept_ (one per pair: the pair value of pair_decision_function is
    the sum of coefficient * kernel value plus it), probA_ and probB_ (the
    pairs' sigmoid parameters), and pmml_, the model's PMML document.
    """

    def __init__(self, *, C=1.0, kernel="rbf", degree=3, gamma="scale", coef0=0.0, tol=1e-3, shrinking=False,
                 probability=True, scaling=True, scale_lower=0.0, scale_upper=1.0, class_weight=None,
                 calibration_folds=5, decision_function_shape="ovr"):
        self.C = C
        self.kernel = kernel
        self.degree = degree
        self.gamma = gamma
        self.coef0 = coef0
        self.tol = tol
        self.shrinking = shrinking
        self.probability = probability
        self.scaling = scaling
        self.scale_lower = scale_lower
        self.scale_upper = scale_upper
        self.class_weight = class_weight
        self.calibration_folds = calibration_folds
        self.decision_function_shape = decision_function_shape

    def _with_probability(self):
        return self.probability

    def _more_tags(self):
        tags = {"allow_nan": False}
        if self.probability:
            tags["_xfail_checks"] = {
                "check_class_weight_classifiers":
                    "with probability=True the predictions follow the coupled Platt probabilities, whose sigmoids "
                    "are fitted to the observed classes and so undo most of the class weights' shift of the "
                    "decision functions (with extreme weights the sigmoid fit may also fail to converge, status "
                    "150004); probability=False predicts by the weighted pairs' votes",
            }
        return tags

    def fit(self, X, y):
        """Trains on X (array, sparse matrix, list or DataFrame with categorical columns) and labels y."""
        return self._fit(X, y, self._target)

    def _target(self, y):
        if not (type(y) is np.ndarray and y.ndim == 1 and y.dtype.kind in "iub"):
            # Integer labels are always binary or multiclass.
            check_classification_targets(y)
        classes, codes = np.unique(y, return_inverse=True)
        if len(classes) < 2:
            raise ValueError(f"The number of classes has to be greater than one; got {len(classes)} class")
        numeric = classes.dtype.kind in "iuf"
        texts = [category_text(c) for c in classes.tolist()]
        for t in texts:
            check_text(t, "the class")
        if len(set(texts)) != len(texts):
            raise ValueError(f"the classes {classes.tolist()!r} are not distinct as text")
        self.classes_ = classes
        extra = {"calibration_folds": self._calibration_folds(), "class_weights": self._class_weights(codes),
                 "n_classes": len(classes)}
        return ("y", "categorical", (texts, numeric)), codes.astype(np.float64), extra

    def _class_weights(self, codes):
        cw = self.class_weight
        if cw is None:
            return []
        counts = np.bincount(codes, minlength=len(self.classes_))
        if isinstance(cw, str):
            if cw != "balanced":
                raise ValueError(f"The 'class_weight' parameter must be a dict, 'balanced' or None; got {cw!r}.")
            weights = list(_core.balanced_class_weights(counts.tolist()))
        elif isinstance(cw, dict):
            known = {c: i for i, c in enumerate(self.classes_.tolist())}
            for label in cw:
                if label not in known:
                    raise ValueError(f"The class {label!r} in class_weight is not a class of y")
            weights = [float(cw.get(c, 1.0)) for c in self.classes_.tolist()]
        else:
            raise ValueError(f"The 'class_weight' parameter must be a dict, 'balanced' or None; got {cw!r}.")
        return weights

    def predict(self, X):
        """The predicted class of each record (see the class docstring for how it is chosen)."""
        winner, _, _ = self._score(X)
        return self.classes_.take(winner)

    def _has_proba(self):
        if hasattr(self, "pmml_"):
            # A fitted or loaded classifier has probA_ exactly when its document has sigmoids.
            return hasattr(self, "probA_")
        if not self.probability:
            raise AttributeError("predict_proba is not available when probability=False")
        return True

    @available_if(_has_proba)
    def predict_proba(self, X):
        """The coupled class probabilities, one column per class of classes_."""
        _, proba, _ = self._score(X)
        return proba

    @available_if(_has_proba)
    def predict_log_proba(self, X):
        """The logarithm of predict_proba."""
        return np.log(self.predict_proba(X))

    def pair_decision_function(self, X):
        """The library's decision values of the class pairs (i, j), i < j, in the order (0,1), (0,2), ...,
        (1,2), ...; positive favours class i. Shape (n_samples, n_classes * (n_classes - 1) / 2)."""
        _, _, pairs = self._score(X)
        return pairs

    def decision_function(self, X):
        """Values consistent with predict, in scikit-learn's shapes.

        With probabilities (the predictions follow the coupled probabilities p):
        two classes: log p[1] - log p[0]; "ovr": log p, one column per class;
        "ovo": log p[i] - log p[j] for the pairs (i, j) in pair order.
        Without probabilities (the predictions follow the pairs' votes): two
        classes: minus the library's pair decision value (positive favours
        classes_[1]); "ovo": the pair decision values (see
        pair_decision_function); "ovr": the votes of each class plus its summed
        pair decision values scaled into (-1/3, 1/3), as scikit-learn's SVC
        forms them.
        """
        if self.decision_function_shape not in ("ovr", "ovo"):
            raise ValueError(f"The 'decision_function_shape' parameter must be 'ovr' or 'ovo'; got "
                             f"{self.decision_function_shape!r}.")
        _, proba, pairs = self._score(X)
        k = len(self.classes_)
        if proba is not None:
            logp = np.log(proba)
            if k == 2:
                return logp[:, 1] - logp[:, 0]
            if self.decision_function_shape == "ovr":
                return logp
            i, j = np.triu_indices(k, 1)
            return logp[:, i] - logp[:, j]
        if k == 2:
            return -pairs[:, 0]
        if self.decision_function_shape == "ovo":
            return pairs
        return _ovr_decision_function(pairs < 0, -pairs, k)


class SVR(RegressorMixin, _BaseSVM):
    """Epsilon-support vector regression with the library's error scale and 95 % intervals.

    Parameters follow scikit-learn's SVR where they mean the same; gamma,
    scaling and shrinking as in zansvm.SVC. The error scale is always fitted:
    to out-of-fold residuals of calibration_folds sub-problems (5 by
    default), or with 0 to the training rows' own residuals.
    """

    _regression = True

    def __init__(self, *, C=1.0, kernel="rbf", degree=3, gamma="scale", coef0=0.0, tol=1e-3, epsilon=0.1,
                 shrinking=False, scaling=True, scale_lower=0.0, scale_upper=1.0, calibration_folds=5):
        self.C = C
        self.kernel = kernel
        self.degree = degree
        self.gamma = gamma
        self.coef0 = coef0
        self.tol = tol
        self.epsilon = epsilon
        self.shrinking = shrinking
        self.scaling = scaling
        self.scale_lower = scale_lower
        self.scale_upper = scale_upper
        self.calibration_folds = calibration_folds

    def _with_probability(self):
        return True

    def fit(self, X, y):
        """Trains on X (array, sparse matrix, list or DataFrame with categorical columns) and targets y."""
        return self._fit(X, y, self._target)

    def _target(self, y):
        y = np.asarray(y, dtype=np.float64)
        return continuous_column("y", y.min(), y.max()), y, {"calibration_folds": self._calibration_folds()}

    def predict(self, X, return_std=False):
        """The predictions; with return_std=True also the error scale of each (see predict_interval)."""
        mean, std, _, _ = self._score(X)
        return (mean, std) if return_std else mean

    def predict_interval(self, X):
        """The lower and upper ends of the library's 95 % interval around each prediction m.

        The errors are taken as Laplace-distributed with the model's error scale
        s: the mean absolute residual over the training rows whose residual is
        at most 5 * sqrt(2) * (the mean absolute residual of all rows), the
        residuals being out-of-fold ones of calibration_folds sub-problems, or
        with calibration_folds=0 those of the model itself. The interval is
        m - w to m + w with w = -ln(1 - 0.95) * s (about 3 s), which holds 95 %
        of that distribution. predict(X, return_std=True) returns s, the
        Laplace scale as the library reports it (the distribution's standard
        deviation is sqrt(2) * s).
        """
        _, _, lower, upper = self._score(X)
        return lower, upper


def load_pmml(path_or_bytes):
    """A fitted SVC or SVR that scores with the evaluator from a PMML 3.1 document (a path or its bytes).

    Its inputs are the document's active fields: a DataFrame is matched to
    them by column name, an array by position. The document does not say
    which training rows the support vectors were, nor (with more than two
    classes) each one's class, so support_, n_support_ and, for more than
    two classes, dual_coef_ are absent; intercept_, probA_ and probB_ are
    read from it.
    """
    if isinstance(path_or_bytes, (bytes, bytearray, memoryview)):
        document = bytes(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as f:
            document = f.read()
    scorer = _core.Scorer(document)
    info = read_document(document)
    params = {"kernel": info["kernel"]}
    for name in ("gamma", "coef0", "degree"):
        if info[name] is not None:
            params[name] = info[name]
    if scorer.is_regression:
        est = SVR(**params)
    else:
        est = SVC(probability=scorer.has_probabilities, **params)
        categories = scorer.target_categories
        if scorer.target_numeric:
            values = np.array([float(c) for c in categories])
            est.classes_ = values.astype(np.int64) if np.all(values == np.round(values)) else values
        else:
            est.classes_ = np.array(categories, dtype=object)
    inputs = scorer.inputs
    est.n_features_in_ = len(inputs)
    est.feature_names_in_ = np.array([i[0] for i in inputs], dtype=object)
    est._categories_ = [
        CategoricalColumn(name, [float(c) for c in cats] if numeric else list(cats)) if categorical else None
        for name, categorical, numeric, cats in inputs]
    est._loaded_ = True
    est._set_model(document, scorer)
    return est
