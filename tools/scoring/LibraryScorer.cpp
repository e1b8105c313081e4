/*
 * Scores a record with a library algorithm in three steps: the encoder builds the library's
 * record, the algorithm fills an SVMOutput, and the output is turned into result cells and a
 * Prediction. A failure in the encoder, the algorithm or the choice of a winner leaves through
 * why, before results or prediction is touched. Encoder, algorithm and categories are references
 * and must outlive the scorer.
 */
#include "tools/scoring/LibraryScorer.h"

#include <memory>

#include "driver/ISVMAlgorithm.h"
#include "interface/ZanStatus.h"
#include "model/SVMOutput.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/StatusText.h"
#include "zancommonr/Record.h"

LibraryScorer::LibraryScorer(const RecordEncoder& encoder, ISVMAlgorithm& algorithm,
                             const std::vector<std::string>& categories, bool regression)
    : fEncoder(encoder), fAlgorithm(algorithm), fCategories(categories), fRegression(regression) {}

bool LibraryScorer::Score(const CsvRecord& rec, std::vector<std::string>& results, Prediction& prediction,
                          Refusal& why) {
    ZanCommon::Record record;
    if (!fEncoder.Encode(rec, record, why)) return false;
    const int numClasses = static_cast<int>(fCategories.size());
    // A classifier's output is made for its number of classes, a regressor's by the default
    // constructor. It is new for each record, so nothing carries over from the one before.
    std::unique_ptr<SVMOutput> output =
        fRegression ? std::make_unique<SVMOutput>() : std::make_unique<SVMOutput>(numClasses);
    const ZanSvm::ZanStatus status = fAlgorithm.Score(record, output.get());
    const int winner = output->GetWinningIndex();
    if (status.IsError()) {
        why.key = "library " + StatusText::Describe(status);
        why.example = "line " + std::to_string(rec.line);
        return false;
    }
    // The winner indexes fCategories below, so it must lie in 0 to numClasses - 1. A regressor has
    // no categories and skips the check.
    if (!fRegression && (winner < 0 || winner >= numClasses)) {
        why.key = "no winning class in the library's result";
        why.example = "line " + std::to_string(rec.line);
        return false;
    }
    if (fRegression) {
        double lower = 0.0, upper = 0.0;
        output->GetCI(lower, upper);
        results = {NumberText::Format(output->GetPredMean()), NumberText::Format(output->GetStdDev()),
                   NumberText::Format(lower), NumberText::Format(upper)};
        prediction.predicted = output->GetPredMean();
        prediction.lower = lower;
        prediction.upper = upper;
    } else {
        results[0] = fCategories[static_cast<std::size_t>(winner)];
        const std::vector<double>& p = output->GetOutProbabilities();
        // Cell 0 holds the category, so probability k goes to cell k + 1; the second bound keeps
        // the loop inside the columns the caller made room for.
        for (std::size_t k = 0; k < p.size() && k + 1 < results.size(); ++k) results[k + 1] = NumberText::Format(p[k]);
        prediction.winner = winner;
    }
    return true;
}
