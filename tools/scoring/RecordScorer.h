#ifndef ZANSVM_TOOLS_RECORDSCORER_H
#define ZANSVM_TOOLS_RECORDSCORER_H

#include <string>
#include <vector>

#include "tools/columns/Refusal.h"
#include "tools/csv/CsvRecord.h"

// What the metrics count of one scored record.
struct Prediction {
    int winner = -1;         // classifier: the index of the predicted category
    double predicted = 0.0;  // regressor: the prediction and its interval
    double lower = 0.0;
    double upper = 0.0;
};

// Encodes one record of a CSV file and scores it with one model: a model
// trained here through the library (LibraryScorer), or one read from a PMML
// document through the evaluator (EvaluatorScorer).
class RecordScorer {
public:
    virtual ~RecordScorer() = default;

    // True with the result cells (in the order of ResultColumns) and the
    // prediction. False with the reason the record is not scored; the cells
    // are then left as they are.
    virtual bool Score(const CsvRecord& record, std::vector<std::string>& results, Prediction& prediction,
                       Refusal& why) = 0;
};

#endif
