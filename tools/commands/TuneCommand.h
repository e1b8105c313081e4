#ifndef ZANSVM_TOOLS_TUNECOMMAND_H
#define ZANSVM_TOOLS_TUNECOMMAND_H

#include <ostream>
#include <string>
#include <vector>

#include "tools/search/CrossValidation.h"
#include "tools/commands/TuneOptions.h"

class AtomicFile;
// `zansvm tune`: cross-validates every point of a grid of C, gamma and (for
// a regressor) epsilon, prints each point's mean score and spread over the
// folds, the best point and the `zansvm train` command line that uses it,
// and on request a heat map of the scores.
class TuneCommand {
public:
    TuneCommand(const TuneOptions& options, std::ostream& out, std::ostream& err);

    // The exit status. Throws ToolError for usage, input and library errors.
    int Run();

    // The best of the complete, unfailed points: the highest accuracy or the
    // lowest RMSE; among equal scores (within a relative 1e-12) the smallest C, then the smallest
    // gamma, then the largest epsilon (the simplest model). -1 when none.
    static long Best(const std::vector<GridPoint>& points, const std::vector<PointScore>& scores, bool regression);

private:
    std::string TrainCommandLine(const GridPoint& best, bool regression, bool usesGamma) const;
    // Writes the heat map and puts the file in place. Points run C-major,
    // then gamma, then epsilon.
    void WritePlot(AtomicFile& file, const CrossValidation& cv, const std::vector<GridPoint>& points,
                   const std::vector<PointScore>& scores, const std::vector<double>& cs,
                   const std::vector<double>& gammas, std::size_t numOfEpsilons, long best) const;

    const TuneOptions& fOptions;
    std::ostream& fOut;
    std::ostream& fErr;
};

#endif
