/*
 * Translates the library's numeric status codes into fixed English phrases for messages. Describe
 * takes the code from a ZanStatus and joins it with the phrase from Meaning; the number stays in
 * the text, so a code without a phrase can still be identified.
 */
#include "tools/runtime/StatusText.h"

#include "interface/StatusCodes.h"

// The phrases start in lower case and have no full stop, because Describe sets them in
// parentheses. A new status code needs a case here, or it is reported as unknown.
std::string StatusText::Meaning(long code) {
    namespace C = ZanSvm::StatusCode;
    // Two constants with the same value would be duplicate case labels and not compile, so the
    // switch also proves the listed codes distinct.
    switch (code) {
        case C::OK: return "success";
        case C::Cancelled: return "cancelled";
        case C::Exception: return "an exception was caught in the library (for instance memory exhausted)";
        case C::NoRecords: return "the record source yielded no usable record";
        case C::LineSearchFailed: return "probability fit of a class pair: every trial step of a line search was rejected";
        case C::FitNotConverged: return "probability fit of a class pair: the iteration limit was reached";
        case C::AllOutliers:
            // One code covers three causes, so the text has to name them all.
            return "regression error scale: every prediction error is an outlier, or there is no row, or the errors "
                   "overflow";
        case C::ClassMissingInProbabilityData: return "the probability data holds no row of one class of a pair";
        case C::TooFewSupportVectors: return "fewer than two support vectors were found; no model is built";
        case C::NoProbabilityModel: return "the classifier was built without probabilities and cannot score";
        case C::NoTrainerForModelType: return "the model type has no trainer";
        case C::NoModel: return "there is no model";
        case C::NoTarget: return "the variable list has no target variable";
        case C::UnusableRecord: return "the record is unusable: a missing, non-finite or out-of-range value";
        case C::BuildRepeated: return "Build was called a second time on the same object";
        case C::NonFiniteKernel:
            return "a kernel value of two training rows is not finite: the kernel parameters or the predictor values "
                   "overflow it";
        // The number is 2^31 - 1, the largest 32-bit signed integer. It is plain text here and
        // does not follow a change in the library.
        case C::TooManyColumns: return "the predictors need more than 2147483647 design columns";
        case C::ToleranceNotReached: return "the optimiser could not reach the stopping tolerance";
        case C::UnusableSettings:
            return "the settings make training meaningless (a parameter not finite, or a tolerance or tau not positive)";
        // The prefix on this and the following phrases tells a failed export from a failed
        // training.
        case C::PmmlUnknownKernel: return "PMML export: unknown kernel type";
        case C::PmmlNoVarList: return "PMML export: no variable list";
        case C::PmmlTooManySupportVectors: return "PMML export: more support vectors than training rows";
        case C::PmmlNoSupportVectors: return "PMML export: the model has no support vector";
        case C::PmmlUnknownModelType: return "PMML export: the model type is neither C-SVC nor epsilon-SVR";
        case C::PmmlWriteFailed: return "PMML export: the XML writer failed while writing";
        case C::PmmlInconsistentModel:
            return "PMML export: the model disagrees with the target's categories or the training rows";
        default: return "unknown status code";
    }
}

std::string StatusText::Describe(const ZanSvm::ZanStatus& status) {
    const long code = status.GetErrorCode();
    // A code N without a case gives "status N (unknown status code)".
    return "status " + std::to_string(code) + " (" + Meaning(code) + ")";
}
