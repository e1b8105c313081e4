#ifndef ZANSVM_TOOLS_VOTESCORER_H
#define ZANSVM_TOOLS_VOTESCORER_H

#include <string>
#include <vector>

#include "driver/SVMExtras.h"
#include "tools/columns/RecordEncoder.h"
#include "tools/scoring/RecordScorer.h"

class ISVMAlgorithm;

// Scores through a classifier just built without probabilities: the
// prediction is the category that wins most of its pairs (ties to the
// earlier category), the same winner the evaluator gives a document
// without probability parameters. Its only result cell is "predicted".
class VoteScorer : public RecordScorer {
public:
    VoteScorer(const RecordEncoder& encoder, ISVMAlgorithm& algorithm, const std::vector<std::string>& categories);

    bool Score(const CsvRecord& record, std::vector<std::string>& results, Prediction& prediction,
               Refusal& why) override;

private:
    const RecordEncoder& fEncoder;
    SVMDecisionScorer fScorer;
    const std::vector<std::string>& fCategories;
};

#endif
