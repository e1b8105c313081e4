#ifndef ZANSVM_TOOLS_LIBRARYSCORER_H
#define ZANSVM_TOOLS_LIBRARYSCORER_H

#include <string>
#include <vector>

#include "tools/columns/RecordEncoder.h"
#include "tools/scoring/RecordScorer.h"

class ISVMAlgorithm;

// Scores through the library's algorithm object that was just built: the
// record is encoded like the training records, a classifier's result is its
// probabilities.
class LibraryScorer : public RecordScorer {
public:
    // categories: the target's (empty for a regressor).
    LibraryScorer(const RecordEncoder& encoder, ISVMAlgorithm& algorithm, const std::vector<std::string>& categories,
                  bool regression);

    bool Score(const CsvRecord& record, std::vector<std::string>& results, Prediction& prediction,
               Refusal& why) override;

private:
    const RecordEncoder& fEncoder;
    ISVMAlgorithm& fAlgorithm;
    const std::vector<std::string>& fCategories;
    bool fRegression;
};

#endif
