"""scikit-learn's own estimator checks over the estimators."""
from sklearn.utils.estimator_checks import parametrize_with_checks

from zansvm import SVC, SVR


@parametrize_with_checks([SVC(), SVC(probability=False), SVC(kernel="linear"), SVR(), SVR(kernel="linear")])
def test_sklearn_compatible(estimator, check):
    check(estimator)
