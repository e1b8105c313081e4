"""Turning the caller's X into the library's records, and back at predict.

A column is continuous (its training range goes into the model, for the
library's scaling) or categorical (its values become the categories of an
indicator-coded predictor). Categories are matched by value at predict, so a
DataFrame whose categories come in another order scores the same.
"""
import math
import numbers
import re

import numpy as np
import scipy.sparse as sp

# The library's code for a missing value: a record holding it would be skipped.
MISSING_CODE = -np.finfo(np.float64).max
# Text a PMML document cannot hold.
_BAD_TEXT = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def is_dataframe(X):
    return hasattr(X, "dtypes") and hasattr(X, "columns") and hasattr(X, "iloc")


def categorical_columns(X):
    """Positions of the DataFrame columns that are categorical predictors."""
    import pandas as pd

    found = []
    for i, dtype in enumerate(X.dtypes):
        if isinstance(dtype, pd.CategoricalDtype) or dtype == object or pd.api.types.is_string_dtype(dtype):
            found.append(i)
    return found


def check_text(text, what):
    if _BAD_TEXT.search(text):
        raise ValueError(f"{what} {text!r} holds a control character that a PMML document cannot hold")


def category_key(value, numeric):
    """The value a category is matched by."""
    if numeric:
        return float(value)
    return str(value)


def is_missing(value):
    if value is None:
        return True
    try:
        import pandas as pd

        return bool(pd.isna(value))
    except (ImportError, TypeError, ValueError):
        return isinstance(value, float) and math.isnan(value)


def category_text(value):
    """A category's text in the document: floats as repr gives them, anything else as str."""
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    return str(value)


class CategoricalColumn:
    """A categorical predictor: its values at fit, in model order."""

    def __init__(self, name, values):
        self.name = name
        self.values = list(values)
        self.numeric = all(isinstance(v, numbers.Real) and not isinstance(v, (bool, np.bool_)) for v in self.values)
        self.texts = [category_text(v) for v in self.values]
        for t in self.texts:
            check_text(t, f"a category of column {name!r}")
        self.index = {category_key(v, self.numeric): i for i, v in enumerate(self.values)}
        if len(self.index) != len(self.values):
            raise ValueError(f"column {name!r} has categories that are equal as values: {self.values!r}")

    def description(self):
        return (self.name, "categorical", (self.texts, self.numeric))

    def encode(self, series):
        out = np.empty(len(series), dtype=np.float64)
        for r, v in enumerate(series):
            if is_missing(v):
                raise ValueError(f"Input X contains NaN: column {self.name!r}, row {r} has no value.")
            try:
                out[r] = self.index[category_key(v, self.numeric)]
            except (KeyError, TypeError, ValueError):
                raise ValueError(
                    f"column {self.name!r}: category {v!r} (row {r}) was not seen in fit; "
                    f"known categories: {self.values!r}") from None
        return out


def continuous_column(name, values_min, values_max):
    lo, hi = float(values_min), float(values_max)
    if not math.isfinite(hi - lo):
        raise ValueError(f"the range of column {name!r} ({lo!r} to {hi!r}) is too wide to be scaled")
    return (name, "continuous", (lo, hi))


def check_no_missing_code(X, names):
    """The library skips a record holding its missing-value code; refuse it instead."""
    data = X.data if sp.issparse(X) else X
    if data.size and np.any(data == MISSING_CODE):
        if sp.issparse(X):
            col = X.indices[np.flatnonzero(X.data == MISSING_CODE)[0]]
        else:
            col = np.argwhere(X == MISSING_CODE)[0][1]
        raise ValueError(f"column {names[col]!r} holds {MISSING_CODE!r}, the library's code for a missing value")
