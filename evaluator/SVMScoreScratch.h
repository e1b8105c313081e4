#ifndef ZANSVM_EVALUATOR_SVMSCORESCRATCH_H
#define ZANSVM_EVALUATOR_SVMSCORESCRATCH_H

#include <cstdint>
#include <vector>

#include "evaluator/EvaluatorExport.h"

class SVMDocumentModel;

// Working memory of one scoring thread, sized for one model once, so that
// scoring a record allocates nothing. A scratch serves any model no larger
// than the one it was made for; it grows when given a larger one.
class ZANSVM_EVALUATOR_EXPORT SVMScoreScratch {
public:
    SVMScoreScratch() = default;
    explicit SVMScoreScratch(const SVMDocumentModel& model);
    void Reserve(const SVMDocumentModel& model);

private:
    friend class SVMDocumentModel;
    std::vector<std::int32_t> indices;  // the record as a sparse design row
    std::vector<double> values;
    std::vector<double> kernel;    // one kernel value per support vector
    std::vector<double> pair;      // r(i, j), K x K
    std::vector<double> coupling;  // Q, K x K
    std::vector<double> p;
    std::vector<double> qp;
    std::vector<int> votes;
    // The record scattered over the support vectors' column masks: all zero between records.
    std::vector<double> sparseDense;
    std::vector<std::uint64_t> sparseMask;
};

#endif
