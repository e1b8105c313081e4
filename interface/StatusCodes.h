#ifndef ZANSVM_INTERFACE_STATUSCODES_H
#define ZANSVM_INTERFACE_STATUSCODES_H

// Every status code the library returns. All statuses carry zero data.
//
// | Code   | Severity | Meaning |
// |--------|----------|---------|
// | 0      |  0       | success |
// | 1      | -1       | cancelled: the host's cancel object reported cancellation, or the algorithm object was cancelled |
// | 3      | -1       | an exception was caught at the boundary of Build or CreateSVMAlgorithm (for instance memory exhausted) |
// | 150001 | -1       | the record source yielded no usable record |
// | 150003 | -1       | probability fit of a class pair: every trial step of a line search was rejected |
// | 150004 | -1       | probability fit of a class pair: the iteration limit was reached |
// | 150006 | -1       | regression error scale: every prediction error is an outlier, or there is no row, or the errors overflow |
// | 150007 | +1       | warning: the probability data holds no row of one class of a pair |
// | 150008 | -1       | fewer than two support vectors were found; no model is built |
// | 150009 | -1       | the classifier was built without probabilities and cannot score |
// | 150010 | -1       | the model type has no trainer (NuSVC, NuSVR, OneClassSVM or unknown) |
// | 150011 | -1       | there is no model: Build was not called or ended before a model existed |
// | 150012 | -1       | the variable list has no target variable |
// | 150013 | -1       | the record to score is unusable (wrong size, missing, non-finite or out-of-range value, or values whose kernel values with the support vectors overflow), or no output record was given, or one not made for the model (a regression result for a classifier, a classification result for a regressor or for another number of classes) |
// | 150014 | -1       | Build was called a second time on the same object |
// | 150015 | -1       | a kernel value of two training rows is not finite: the kernel parameters (for instance a huge Bias, Gamma or Degree) or the predictor values overflow it |
// | 150016 | -1       | the predictors need more design columns (one per continuous predictor, one per category of a categorical one) than 2147483647 |
// | 150017 | -1       | the optimiser could not reach the stopping tolerance: a step changed neither variable of its pair, or max(10,000,000, 100 x variables) iterations ran |
// | 150018 | -1       | the settings make training meaningless: C, Gamma, Bias, Epsilon or Tolerance not finite, Tolerance <= 0, or Tau not finite or <= 0; refused before any record is read; also build extras or cross-validation arguments that cannot be used (`driver/SVMExtras.h`) |
// | 150100 | -1       | PMML export: unknown kernel type |
// | 150101 | -1       | PMML export: no variable list |
// | 150102 | -1       | PMML export: more support vectors than training rows |
// | 150103 | -1       | PMML export: the model has no support vector |
// | 150104 | -1       | PMML export: the model type is neither C-SVC nor epsilon-SVR |
// | 150105 | -1       | PMML export: the XML writer failed while writing |
// | 150106 | -1       | PMML export: the model disagrees with the target's categories or the training rows (fewer categories than classes, a support vector beyond the rows, a regression support vector without coefficient, arrays shorter than their counts) |

namespace ZanSvm {
namespace StatusCode {
inline constexpr long OK = 0;
inline constexpr long Cancelled = 1;
inline constexpr long Exception = 3;
inline constexpr long NoRecords = 150001;
inline constexpr long LineSearchFailed = 150003;
inline constexpr long FitNotConverged = 150004;
inline constexpr long AllOutliers = 150006;
inline constexpr long ClassMissingInProbabilityData = 150007;
inline constexpr long TooFewSupportVectors = 150008;
inline constexpr long NoProbabilityModel = 150009;
inline constexpr long NoTrainerForModelType = 150010;
inline constexpr long NoModel = 150011;
inline constexpr long NoTarget = 150012;
inline constexpr long UnusableRecord = 150013;
inline constexpr long BuildRepeated = 150014;
inline constexpr long NonFiniteKernel = 150015;
inline constexpr long TooManyColumns = 150016;
inline constexpr long ToleranceNotReached = 150017;
inline constexpr long UnusableSettings = 150018;
inline constexpr long PmmlUnknownKernel = 150100;
inline constexpr long PmmlNoVarList = 150101;
inline constexpr long PmmlTooManySupportVectors = 150102;
inline constexpr long PmmlNoSupportVectors = 150103;
inline constexpr long PmmlUnknownModelType = 150104;
inline constexpr long PmmlWriteFailed = 150105;
inline constexpr long PmmlInconsistentModel = 150106;
}  // namespace StatusCode
}  // namespace ZanSvm

#endif
