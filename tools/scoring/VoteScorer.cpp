/*
 * Scores a classifier through SVMDecisionScorer, which yields a winning index and no
 * probabilities. The record is encoded first, and a refusal, a library error or an unusable index
 * returns before results or prediction changes.
 */
#include "tools/scoring/VoteScorer.h"

#include "interface/ZanStatus.h"
#include "tools/runtime/StatusText.h"
#include "zancommonr/Record.h"

VoteScorer::VoteScorer(const RecordEncoder& encoder, ISVMAlgorithm& algorithm,
                       const std::vector<std::string>& categories)
    : fEncoder(encoder), fScorer(algorithm), fCategories(categories) {}

bool VoteScorer::Score(const CsvRecord& rec, std::vector<std::string>& results, Prediction& prediction,
                       Refusal& why) {
    ZanCommon::Record record;
    if (!fEncoder.Encode(rec, record, why)) return false;
    // Starts at -1 so that a call that sets no winner is caught by the range check below.
    int winner = -1;
    const ZanSvm::ZanStatus status = fScorer.Decide(record, nullptr, nullptr, &winner);
    if (status.IsError()) {
        why.key = "library " + StatusText::Describe(status);
        why.example = "line " + std::to_string(rec.line);
        return false;
    }
    if (winner < 0 || winner >= static_cast<int>(fCategories.size())) {
        why.key = "no winning class in the library's result";
        why.example = "line " + std::to_string(rec.line);
        return false;
    }
    // Only cell 0 is written, so results must have at least one cell.
    results[0] = fCategories[static_cast<std::size_t>(winner)];
    prediction.winner = winner;
    return true;
}
