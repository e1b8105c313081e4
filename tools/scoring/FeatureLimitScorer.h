#ifndef ZANSVM_TOOLS_FEATURELIMITSCORER_H
#define ZANSVM_TOOLS_FEATURELIMITSCORER_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/csv/CsvTable.h"
#include "tools/scoring/RecordScorer.h"

// Scores the records of a LIBSVM file through another scorer, refusing a
// record with a non-zero value at an index above the largest the model
// knows: that feature is unknown to the model. (A zero there is an absent
// entry, which the model reads as it reads any absent entry.)
class FeatureLimitScorer : public RecordScorer {
public:
    FeatureLimitScorer(RecordScorer& inner, const CsvTable& table, std::size_t largestIndex);

    bool Score(const CsvRecord& record, std::vector<std::string>& results, Prediction& prediction,
               Refusal& why) override;

    // The largest feature index among these column names ("f<index>"); 0 when none.
    static std::size_t LargestIndex(const std::vector<std::string>& names);

private:
    RecordScorer& fInner;
    const CsvTable& fTable;
    std::size_t fLargest;
    std::vector<std::size_t> fBeyond;  // columns of features above fLargest
};

#endif
