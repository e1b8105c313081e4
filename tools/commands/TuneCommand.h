#ifndef ZANSVM_TOOLS_TUNECOMMAND_H
#define ZANSVM_TOOLS_TUNECOMMAND_H

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/commands/TuneOptions.h"
#include "tools/csv/CsvTable.h"
#include "tools/search/CrossValidation.h"

class ProgressPrinter;
class RunSummary;
class SVMSettings;
class BuildRecords;

// `zansvm tune`: cross-validates every point of a grid of C, gamma and (for
// a regressor) epsilon, prints each point's mean score and spread over the
// folds, the best point and the `zansvm train` command line that uses it,
// and on request a heat map of the scores.
class TuneCommand {
public:
    TuneCommand(const TuneOptions& options, std::ostream& out, std::ostream& err);

    // The exit status. Throws ToolError for usage, input and library errors.
    int Run();

    // The best of the complete, unfailed points: the highest score, or the
    // lowest when lowerIsBetter (RMSE, say); among equal scores (within a relative 1e-12) the smallest C, then the smallest
    // gamma, then the largest epsilon (the simplest model). -1 when none.
    static long Best(const std::vector<GridPoint>& points, const std::vector<PointScore>& scores, bool lowerIsBetter);

private:
    // The axes of the search; points run C-major, then gamma, then epsilon.
    struct Grid {
        std::vector<double> cs;
        std::vector<double> gammas;
        std::vector<double> epsilons;
        // The heat map's tick labels as the values were written; empty for made values.
        std::vector<std::string> cLabels;
        std::vector<std::string> gammaLabels;
        bool regression = false;
        bool usesGamma = true;
        double defaultGamma = 0.0;

        // The gamma axis once the default gamma is known: the settings'
        // gamma for the linear kernel, factors of the default unless given.
        void SetGammas(double gamma, double defaultGammaValue, bool given);
        std::vector<GridPoint> Points() const;
    };

    // Throws ToolError (exit status 2) for refused values and combinations.
    Grid ParseGrid(const SVMSettings& settings) const;
    void CheckPlotPath() const;
    // Empty when cancelled. Throws ToolError for a file without records.
    std::optional<CsvTable> ReadTraining(ProgressPrinter& progress) const;
    // The table of the complete points; their number.
    std::size_t PrintTable(const Grid& grid, const CrossValidation& cv, const std::vector<GridPoint>& points,
                           const std::vector<PointScore>& scores) const;
    void PrintBest(const Grid& grid, const CrossValidation& cv, const GridPoint& point, const PointScore& score,
                   bool cancelled) const;
    void PrintEdgeNotes(const Grid& grid, const GridPoint& best) const;
    std::string TrainCommandLine(const GridPoint& best, bool regression, bool usesGamma) const;
    // Writes the heat map; the caller puts the file in place.
    void WritePlot(std::ostream& file, const CrossValidation& cv, const std::vector<GridPoint>& points,
                   const std::vector<PointScore>& scores, const Grid& grid, long best) const;
    // The --json document: the grid's table and its best point.
    void WriteSummary(RunSummary& summary, const SVMSettings& settings, const BuildRecords& records,
                      const CrossValidation& cv, const Grid& grid, const std::vector<GridPoint>& points,
                      const std::vector<PointScore>& scores, long best, std::ostream& out) const;

    const TuneOptions& fOptions;
    // The summary's stream: standard error when a file goes to standard output.
    std::ostream& fOut;
    std::ostream& fErr;
    std::ostream& fStandardOutput;
};

#endif
