/*
 * Guards another scorer against features beyond the model's largest index. The constructor
 * collects the columns with such an index once, and Score looks at these alone before it passes
 * the record on to the inner scorer. The inner scorer and the table are held by reference and must
 * outlive this object.
 */
#include "tools/scoring/FeatureLimitScorer.h"

#include <algorithm>

#include "tools/csv/LibsvmReader.h"
#include "tools/runtime/NumberText.h"

FeatureLimitScorer::FeatureLimitScorer(RecordScorer& inner, const CsvTable& table, std::size_t largestIndex)
    : fInner(inner), fTable(table), fLargest(largestIndex) {
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        if (LibsvmReader::FeatureIndex(table.header[i]) > largestIndex) fBeyond.push_back(i);
    }
}

bool FeatureLimitScorer::Score(const CsvRecord& record, std::vector<std::string>& results, Prediction& prediction,
                               Refusal& why) {
    for (std::size_t column : fBeyond) {
        double value = 0.0;
        // Only a cell that parses to exactly zero passes; text that does not parse is refused like
        // a non-zero value. The first such column in header order gives the example.
        if (NumberText::Parse(record.cells[column], value) && value == 0.0) continue;
        why.key = "a value at an index above the model's largest, " + std::to_string(fLargest) +
                  " (a feature the model does not know)";
        why.example = "line " + std::to_string(record.line) + ": index " +
                      std::to_string(LibsvmReader::FeatureIndex(fTable.header[column]));
        return false;
    }
    return fInner.Score(record, results, prediction, why);
}

std::size_t FeatureLimitScorer::LargestIndex(const std::vector<std::string>& names) {
    std::size_t largest = 0;
    for (const std::string& name : names) largest = std::max(largest, LibsvmReader::FeatureIndex(name));
    return largest;
}
