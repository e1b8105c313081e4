"""zansvm: support vector machines whose every fitted model is a PMML 3.1 document.

SVC and SVR are scikit-learn estimators; load_pmml reads a document back
into a fitted estimator that scores as any C++ host of the evaluator does.
"""
from ._estimators import SVC, SVR, ZansvmError, ZansvmWarning, load_pmml

__all__ = ["SVC", "SVR", "ZansvmError", "ZansvmWarning", "load_pmml"]
__version__ = "1.0.0"
