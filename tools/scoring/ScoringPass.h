#ifndef ZANSVM_TOOLS_SCORINGPASS_H
#define ZANSVM_TOOLS_SCORINGPASS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tools/columns/CategoryLookup.h"
#include "tools/columns/RefusalCounter.h"
#include "tools/csv/CsvTable.h"
#include "tools/scoring/ClassificationMetrics.h"
#include "tools/scoring/RecordScorer.h"
#include "tools/scoring/RegressionMetrics.h"

// One pass of a model over the records of a CSV file, the same for
// `train --score` and `score`: each record is scored, written with its result
// cells to the predictions (a record not scored gets empty cells), and,
// when its target cell holds a value the model knows, counted in the metrics.
class ScoringPass {
public:
    struct Target {
        std::string name;
        std::vector<std::string> categories;  // empty for a regressor
        bool numericCategories = false;
        bool regression = false;
        // A classifier without probabilities has the "predicted" column only.
        bool probabilities = true;
    };

    ScoringPass(const CsvTable& table, const Target& target);

    // False when a SIGINT or SIGTERM came; the pass then stops. `predictions`
    // may be null.
    bool Run(RecordScorer& scorer, std::ostream* predictions);

    std::size_t GetNumOfScored() const { return fScored; }
    const CsvTable& GetTable() const { return fTable; }
    const Target& GetTarget() const { return fTarget; }
    bool HasTargetColumn() const { return fTargetColumn >= 0; }
    const RefusalCounter& GetNotScored() const { return fNotScored; }
    std::size_t GetNumOfUnknownTargets() const { return fUnknownTargets; }
    const ClassificationMetrics& GetClassMetrics() const { return fClassMetrics; }
    const RegressionMetrics& GetRegressionMetrics() const { return fRegressionMetrics; }

    // The "Scored:" line and the metrics on `out` (the metrics when the file
    // has the target column), warnings on the records not scored and on
    // unknown targets on `err`. `modelKind` says whose categories a target
    // cell missed ("training", "model"); `withInterval` as RegressionMetrics.
    void Report(std::ostream& out, std::ostream& err, const char* modelKind, bool withInterval) const;

private:
    void Count(const CsvRecord& record, const Prediction& prediction);

    const CsvTable& fTable;
    Target fTarget;
    int fTargetColumn;
    CategoryLookup fTargetLookup;
    std::vector<std::string> fResultNames;
    ClassificationMetrics fClassMetrics;
    RegressionMetrics fRegressionMetrics;
    RefusalCounter fNotScored;
    std::size_t fUnknownTargets = 0;
    std::size_t fScored = 0;
};

#endif
