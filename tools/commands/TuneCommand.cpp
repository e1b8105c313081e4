/*
 * Searches a grid of C, gamma and epsilon values by cross-validation, prints a table with the best
 * point and a matching train command, and can write a heat map and a JSON summary. Run drives it:
 * options become a Grid, the data file becomes records, and the Grid then receives its default
 * gammas and is flattened into a list of points. Points and scores are parallel vectors, and the
 * best result travels as an index into both. The point order set by Grid::Points is relied on when
 * the plot groups points into cells. Output files are committed only after a search that was not
 * cancelled and had at least one usable point.
 */
#include "tools/commands/TuneCommand.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>

#include "interface/SVMSettings.h"
#include "tools/columns/BuildRecords.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/columns/DefaultGamma.h"
#include "tools/commands/RunSummary.h"
#include "tools/csv/DataFile.h"
#include "tools/commands/OptionChecks.h"
#include "tools/commands/SearchAdvice.h"
#include "tools/commands/TrainingLimits.h"
#include "tools/commands/BuildExtrasOptions.h"
#include "tools/csv/TextEncoding.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/CommandOutputs.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ToolError.h"
#include "tools/search/IntegerOption.h"
#include "tools/search/SvgHeatMap.h"
#include "tools/search/ValueList.h"

namespace {

// The default grid: C by factors of 4 from 0.25 to 1024, gamma by factors
// of 4 from G/16 to 16 G around the default gamma G.
const char* const kDefaultC = "2^-2:2^10:2";
// ParseGrid takes only the number of entries, before the default gamma is known; SetGammas
// multiplies them out later. With the seven default C values (0.25, 1, 4, ... 1024) the five
// factors give 35 points.
const double kGammaFactors[] = {1.0 / 16.0, 1.0 / 4.0, 1.0, 4.0, 16.0};
// Far more than anyone waits for, and few enough for the results to fit in memory.
constexpr std::size_t kMaxGridPoints = 100000;

// Quotes a word for a POSIX shell, so that the printed train command can be pasted. Words made of
// the listed plain characters stay as they are; an empty word is not plain and becomes '', which
// keeps its place as an argument.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./-=:,+@%^") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Join(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : ",") + item;
    return s;
}

// Right-aligned with six significant digits, for the table only; the Best line and the train
// command go through NumberText::Format instead. The width is a minimum, so a longer number pushes
// the row out rather than being cut.
std::string Cell(double value, int width) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.6g", width, value);
    return buffer;
}

// Text already as wide as the column is returned whole, with no space before it; a caller that
// needs a gap must ask for a larger width.
std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The path made absolute and free of links and dots as far as it exists.
std::filesystem::path FullPath(const std::string& path) {
    // The path is made absolute first because weakly_canonical may leave a path relative when no
    // part of it exists, and then x.svg would not match its full spelling. The error_code
    // overloads keep file system errors from being thrown here.
    std::error_code ec;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
}

}  // namespace

// When the plot or the summary goes to standard output, the report moves to the error stream, so
// that the document is not mixed with the table. The real standard output is kept apart for
// CommitAll.
TuneCommand::TuneCommand(const TuneOptions& options, std::ostream& out, std::ostream& err)
    : fOptions(options),
      fOut(StandardStreams::IsDash(options.plot) || StandardStreams::IsDash(options.model.json) ? err : out),
      fErr(err),
      fStandardOutput(out) {}

// Returns the index of the best usable point, or -1 when there is none. Both vectors must have the
// same order and length. Equal means go to the smaller C, then the smaller gamma, then the larger
// epsilon, which favours the smoother model: with the same mean at C 1 and C 4, C 1 wins.
long TuneCommand::Best(const std::vector<GridPoint>& points, const std::vector<PointScore>& scores, bool lowerIsBetter) {
    long best = -1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointScore& s = scores[i];
        // A mean over only some of the folds is not comparable with a full one, so points left
        // unfinished by a cancelled search are passed over like failed ones.
        if (!s.IsComplete() || s.failed) continue;
        if (best < 0) {
            best = static_cast<long>(i);
            continue;
        }
        const std::size_t b = static_cast<std::size_t>(best);
        const double mine = s.Mean(), theirs = scores[b].Mean();
        // Means of equal fold scores summed in another order differ in the last bits.
        const bool tie = std::fabs(mine - theirs) <= 1e-12 * std::max(1.0, std::fabs(theirs));
        const bool better = !tie && (lowerIsBetter ? mine < theirs : mine > theirs);
        const GridPoint& p = points[i];
        const GridPoint& q = points[b];
        // The tie rule compares the values themselves, so it does not depend on the user listing
        // them in rising order. A larger epsilon is reached only when C and gamma are both equal.
        const bool tieWins = tie && (p.c < q.c || (p.c == q.c && (p.gamma < q.gamma ||
                                                                            (p.gamma == q.gamma && p.epsilon > q.epsilon))));
        if (better || tieWins) best = static_cast<long>(i);
    }
    return best;
}

// Builds the command that trains with the chosen point. C is always written, and gamma and epsilon
// whenever the model uses them, even if they equal a default; the options added through the lambda
// appear only when they differ from it.
std::string TuneCommand::TrainCommandLine(const GridPoint& best, bool regression, bool usesGamma) const {
    const Options& o = fOptions.model;
    // A fresh Options object supplies the defaults to compare with, so a default changed there
    // needs no change here.
    const Options defaults;
    std::string line = "zansvm train --data " + ShellWord(o.data);
    if (!o.target.empty()) line += " --target " + ShellWord(o.target);
    if (!o.format.empty()) line += " --format " + o.format;
    const auto add = [&](const char* name, const std::string& value, const std::string& usual) {
        if (value != usual) line += std::string(" ") + name + " " + ShellWord(value);
    };
    add("--type", o.type, defaults.type);
    add("--kernel", o.kernel, defaults.kernel);
    if (!o.categorical.empty()) line += " --categorical " + ShellWord(Join(o.categorical));
    if (!o.continuous.empty()) line += " --continuous " + ShellWord(Join(o.continuous));
    if (!o.ignore.empty()) line += " --ignore " + ShellWord(Join(o.ignore));
    line += " --C " + NumberText::Format(best.c);
    if (usesGamma) line += " --gamma " + NumberText::Format(best.gamma);
    if (regression) line += " --epsilon " + NumberText::Format(best.epsilon);
    add("--coef0", o.coef0, defaults.coef0);
    add("--degree", o.degree, defaults.degree);
    add("--tolerance", o.tolerance, defaults.tolerance);
    add("--tau", o.tau, defaults.tau);
    add("--lower", o.lower, defaults.lower);
    add("--upper", o.upper, defaults.upper);
    if (o.shrinking != defaults.shrinking) line += " --shrinking";
    if (o.noScaling != defaults.noScaling) line += " --no-scaling";
    if (o.noProbability != defaults.noProbability) line += " --no-probability";
    if (!o.classWeight.empty()) line += " --class-weight " + ShellWord(o.classWeight);
    add("--calibration-folds", o.calibrationFolds, defaults.calibrationFolds);
    return line;
}

// Runs before the data file is read, so a bad value list is reported at once. Without --gamma the
// gammas stay empty here, because the default depends on the columns; SetGammas must fill them
// before Points is called.
TuneCommand::Grid TuneCommand::ParseGrid(const SVMSettings& settings) const {
    Grid grid;
    grid.regression = fOptions.model.IsRegression();
    grid.usesGamma = fOptions.model.kernel != "linear";
    grid.cs = ValueList::Parse("--C", fOptions.cValues.empty() ? kDefaultC : fOptions.cValues, &grid.cLabels);
    // After this check --gamma implies a kernel that uses it and --epsilon implies a regressor,
    // which the code below relies on when it looks only at the given flags.
    OptionChecks::RefuseUnfitting(grid.regression, fOptions.model.kernel, fOptions.epsilonGiven, fOptions.gammaGiven);
    if (fOptions.gammaGiven) grid.gammas = ValueList::Parse("--gamma", fOptions.gammaValues, &grid.gammaLabels);
    // The axis keeps one value even for a classifier, so the grid size is not multiplied by zero
    // and the innermost loop of Points runs once.
    grid.epsilons = {settings.GetEpsilon()};
    if (fOptions.epsilonGiven) grid.epsilons = ValueList::Parse("--epsilon", fOptions.epsilonValues);
    // At most 1000 values an axis: the product fits.
    const std::size_t numOfGammas = fOptions.gammaGiven ? grid.gammas.size()
                                                        : (grid.usesGamma ? std::size(kGammaFactors) : 1u);
    // The size is worked out from the counts alone, before any point is allocated: 7 values of C,
    // 5 default gammas and 1 epsilon make 35.
    const std::size_t gridSize = grid.cs.size() * numOfGammas * grid.epsilons.size();
    if (gridSize > kMaxGridPoints) {
        throw ToolError::Input("--C, --gamma and --epsilon are refused: their grid of " + std::to_string(gridSize) +
                               " points is larger than the accepted " + std::to_string(kMaxGridPoints));
    }
    return grid;
}

// Completes the gamma axis once the columns are known. The linear kernel gets a single placeholder
// value so that the loops still run, and a list from --gamma is left as parsed. Call it once: the
// default values are appended, so a second call would double them. A default of 0.1 gives 0.00625,
// 0.025, 0.1, 0.4 and 1.6.
void TuneCommand::Grid::SetGammas(double gamma, double defaultGammaValue, bool given) {
    defaultGamma = defaultGammaValue;
    if (!usesGamma) {
        gammas = {gamma};
    } else if (!given) {
        for (double f : kGammaFactors) gammas.push_back(defaultGamma * f);
    }
}

// C varies slowest and epsilon fastest, so the index is (iC * gammas + iGamma) * epsilons +
// iEpsilon. WritePlot depends on this order to find the points of a cell; changing the nesting
// would mislabel the plot.
std::vector<GridPoint> TuneCommand::Grid::Points() const {
    std::vector<GridPoint> points;
    for (double c : cs) {
        for (double g : gammas) {
            for (double e : epsilons) points.push_back(GridPoint{c, g, e});
        }
    }
    return points;
}

// Checks the paths before anything is read or written. TargetName is called only for the error it
// throws on a target that does not fit the file format; its result is dropped.
void TuneCommand::CheckPlotPath() const {
    (void)fOptions.model.TargetName();
    StandardStreams::CheckOneDash({{"--plot", fOptions.plot}, {"--json", fOptions.model.json}},
                                  "written to standard output");
    std::error_code ec;
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--plot", fOptions.plot},
                                       std::pair<const char*, const std::string&>{"--json", fOptions.model.json}}) {
        // Existing files are compared by identity, so another spelling or a link to the data file
        // is caught too. An output that does not exist yet cannot be the input, and a dash names a
        // stream rather than a file.
        if (!path.empty() && !StandardStreams::IsDash(path) && !StandardStreams::IsDash(fOptions.model.data) &&
            std::filesystem::exists(path, ec) && std::filesystem::equivalent(path, fOptions.model.data, ec)) {
            throw ToolError::Input(std::string(option) + " " + path + " would overwrite the input file of --data");
        }
    }
    const std::string& plot = fOptions.plot;
    const std::string& json = fOptions.model.json;
    // Neither need exist yet.
    if (!plot.empty() && !json.empty() && !StandardStreams::IsDash(plot) && !StandardStreams::IsDash(json) &&
        FullPath(plot) == FullPath(json)) {
        // The comparison goes by resolved path because file identity needs existing files; out.svg
        // and ./out.svg are found to be the same.
        throw ToolError::Input("--plot and --json name the same file " + plot);
    }
}

// An empty result means the read was cut short, and Run then leaves through the cancel exit. A
// file that was read but holds no records is an input error instead.
std::optional<CsvTable> TuneCommand::ReadTraining(ProgressPrinter& progress) const {
    const Options& o = fOptions.model;
    const std::string name = StandardStreams::IsDash(o.data) ? StandardStreams::kInputName : o.data;
    progress.Begin("reading " + name);
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(o.encoding, encoding);
    std::optional<CsvTable> training = DataFile::Read(o.data, o.format, encoding);
    if (!training) return training;
    progress.End("read " + name + ": " + std::to_string(training->records.size()) + " records");
    if (training->records.empty()) {
        throw ToolError::Input(name + ": the file holds a header but no record to train on");
    }
    return training;
}

// The options and paths are checked first, so a usage error costs no reading or search time. The
// report is printed for a cancelled search as well, but the plot and the summary are not.
int TuneCommand::Run() {
    RunSummary summary("tune");
    const Options& o = fOptions.model;
    SVMSettings settings;
    // Has to come before ParseGrid, which takes the single epsilon of an unsearched axis from
    // these settings.
    o.ApplyTo(settings);
    // At least two folds are needed, since with one there would be no records left to train on.
    const int folds = IntegerOption::Parse("--folds", fOptions.folds, 2, INT_MAX);
    const auto seed = static_cast<std::uint64_t>(IntegerOption::Parse("--seed", o.seed, 0, INT_MAX));
    const unsigned jobs = fOptions.jobs.empty()
                              ? CrossValidation::Cores()
                              : static_cast<unsigned>(IntegerOption::Parse("--jobs", fOptions.jobs, 1, 4096));
    Grid grid = ParseGrid(settings);
    const Metric metric = SearchAdvice::ChooseMetric(fOptions.metric, grid.regression);
    // The folds are scored by votes unless the metric needs the probabilities.
    const bool byProbabilities = metric.GetKind() == Metric::Kind::RocAuc || metric.GetKind() == Metric::Kind::LogLoss;
    if (byProbabilities && !settings.IsAppendProbability()) {
        throw ToolError::Input("--no-probability is refused with --metric " + metric.GetName() +
                               ": the folds are scored through the class probabilities");
    }
    // The refusal is limited to classifiers, because a regressor is not scored through class
    // probabilities.
    if (byProbabilities && fOptions.warmStart && !grid.regression) {
        throw ToolError::Input("--warm-start is refused with --metric " + metric.GetName() +
                               ": the folds are then built separately, with their probabilities");
    }
    BuildExtrasOptions::Check(o);
    CheckPlotPath();

    ProgressPrinter progress(o.ProgressMode(), fErr);
    CancelWatch cancel;
    cancel.InstallSignalHandlers();
    const std::optional<CsvTable> training = ReadTraining(progress);
    if (!training) return CancelWatch::Exit(fErr, &progress);
    // The file can be read to its end although a signal has arrived meanwhile; this check stops
    // before the work on the columns begins.
    if (CancelWatch::ReceivedSignal()) return CancelWatch::Exit(fErr, &progress, "");
    const ColumnTypes types(*training, o.ColumnChoices());
    for (const std::string& name : types.GetEmptyColumns()) {
        progress.Message("zansvm: warning: column \"" + name + "\" of " + training->path +
                         " holds no value and is left out");
    }
    if (!grid.regression) {
        TrainingLimits::CheckNumericTarget(types.GetTarget(), progress);
        SearchAdvice::CheckClasses(metric, types.GetTarget());
    }
    BuildRecords records(types, *training);
    records.Report(progress);
    summary.Lap("read");
    // The default gamma is one over the number of design columns, so it can be worked out only
    // after the column types, and it must be set before the points are listed.
    grid.SetGammas(settings.GetGamma(), DefaultGamma::For(types), fOptions.gammaGiven);

    std::vector<ZanCommon::Record> usable = CrossValidation::UsableRecords(records);
    // Reads the usable records, so it has to stay above the line that moves them into the
    // cross-validation.
    const SVMBuildExtras extras = BuildExtrasOptions::Make(o, types, usable);
    CrossValidation cv(types, std::move(usable), static_cast<std::size_t>(folds), seed, grid.regression, "--folds");
    cv.SetExtras(extras);
    cv.SetMetric(metric);
    cv.SetScoreByProbabilities(byProbabilities);
    cv.SetWarmStart(fOptions.warmStart);
    const std::vector<GridPoint> points = grid.Points();
    CommandOutputs outputs;
    // A null pointer stands for an option not given, and the later steps test it. The streams
    // belong to the outputs object, which therefore has to live until the commit.
    std::ostream* plotFile = fOptions.plot.empty() ? nullptr : &outputs.Add(fOptions.plot);
    std::ostream* jsonFile = o.json.empty() ? nullptr : &outputs.Add(o.json);

    const CrossValidation::Outcome outcome = cv.Run(settings, points, jobs, progress);
    summary.Lap("cross_validation");
    fOut << "Cross-validation: " << cv.Describe(seed) << "; " << points.size() << " grid points"
         << (fOptions.warmStart ? "; each fold's C values warm-started" : "") << '\n';
    if (grid.usesGamma && !fOptions.gammaGiven) {
        fOut << "Gamma values around " << NumberText::Format(grid.defaultGamma) << " (1 / "
             << DefaultGamma::DesignColumns(types) << " design columns)" << '\n';
    }
    const std::string weights =
        BuildExtrasOptions::WeightsLine(extras, types.GetTarget(), NumberText::Trim(o.classWeight) == "balanced");
    if (!weights.empty()) fOut << weights << '\n';
    // The table comes before the cancel and failure exits, so the user sees the finished rows and
    // the reason for each failed point in either case.
    const std::size_t shown = PrintTable(grid, cv, points, outcome.points);
    const long best = Best(points, outcome.points, !metric.IsHigherBetter());
    if (best >= 0) PrintBest(grid, cv, points[static_cast<std::size_t>(best)],
                             outcome.points[static_cast<std::size_t>(best)], outcome.cancelled);
    // The report in one write, before any message or output file that follows it.
    fOut.flush();
    // Returning here skips the commit, which is why the message can say that no plot or summary
    // was written.
    if (outcome.cancelled) {
        return CancelWatch::Exit(fErr, &progress,
                                 " after " + std::to_string(outcome.buildsDone) + " of " +
                                     std::to_string(outcome.buildsTotal) + " builds (" + std::to_string(shown) +
                                     " of " + std::to_string(points.size()) + " grid points done)" +
                                     (plotFile ? "; no plot was written" : "") +
                                     (jsonFile ? "; no summary was written" : ""));
    }
    // Past this point best is a valid index; WritePlot and WriteSummary use it without checking
    // again.
    if (best < 0) {
        throw ToolError(ExitStatus::LibraryError, "every grid point failed; try other values of C and gamma");
    }
    if (plotFile) WritePlot(*plotFile, cv, points, outcome.points, grid, best);
    if (jsonFile) WriteSummary(summary, settings, records, cv, grid, points, outcome.points, best, *jsonFile);
    // Both documents are complete before either is committed, and the lines naming them follow the
    // commit, so a file is announced only once that step has returned.
    if (!outputs.IsEmpty()) {
        // The search is over: a signal now no longer holds its outputs back.
        outputs.CommitAll(fStandardOutput, false);
        if (plotFile) fOut << "Plot: " << CommandOutputs::Name(fOptions.plot) << std::endl;
        if (jsonFile) fOut << "Summary: " << CommandOutputs::Name(o.json) << std::endl;
    }
    return ExitStatus::OK;
}

// Returns the number of rows printed, which the cancel message reports as the points done. Failed
// points count too, since their folds are finished.
std::size_t TuneCommand::PrintTable(const Grid& grid, const CrossValidation& cv, const std::vector<GridPoint>& points,
                                    const std::vector<PointScore>& scores) const {
    // Every point whose folds are all done.
    fOut << Padded("C", 12);
    if (grid.usesGamma) fOut << Padded("gamma", 12);
    if (grid.regression) fOut << Padded("epsilon", 12);
    const std::string label = cv.GetMetric().GetLabel();
    // The column grows with the metric's label and keeps at least two spaces before it: a label of
    // 14 characters gets a width of 16.
    const std::size_t width = std::max<std::size_t>(12, label.size() + 2);
    fOut << Padded(label, width) << Padded("std dev", 12) << '\n';
    std::size_t shown = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointScore& s = scores[i];
        if (!s.IsComplete()) continue;
        ++shown;
        fOut << Cell(points[i].c, 12);
        if (grid.usesGamma) fOut << Cell(points[i].gamma, 12);
        if (grid.regression) fOut << Cell(points[i].epsilon, 12);
        // The text for a failure takes the place of both number columns, as a failed point has no
        // mean or deviation to show.
        if (s.failed) {
            fOut << "  " << cv.ScoreText(s) << '\n';
        } else {
            fOut << Padded(NumberText::Fixed(s.Mean(), 4), width) << Padded(NumberText::Fixed(s.StdDev(), 4), 12)
                 << '\n';
        }
    }
    return shown;
}

void TuneCommand::PrintBest(const Grid& grid, const CrossValidation& cv, const GridPoint& p, const PointScore& score,
                            bool cancelled) const {
    fOut << "Best: C " << NumberText::Format(p.c);
    if (grid.usesGamma) fOut << ", gamma " << NumberText::Format(p.gamma);
    if (grid.regression) fOut << ", epsilon " << NumberText::Format(p.epsilon);
    fOut << ": " << cv.ScoreText(score) << (cancelled ? " (of the points done)" : "") << '\n';
    // While points are still untried, a best value at the end of an axis says little about where
    // to extend it, so the notes wait for a complete search. The train command is printed either
    // way.
    if (!cancelled) PrintEdgeNotes(grid, p);
    fOut << "Train with: " << TrainCommandLine(p, grid.regression, grid.usesGamma) << '\n';
}

// Gives each searched axis to EdgeNotes with the best point's value on it. An axis of one value,
// such as an epsilon that was not searched, yields no note.
void TuneCommand::PrintEdgeNotes(const Grid& grid, const GridPoint& best) const {
    std::vector<SearchAdvice::Axis> axes{{"--C", "C", grid.cs, best.c}};
    if (grid.usesGamma) axes.push_back({"--gamma", "gamma", grid.gammas, best.gamma});
    if (grid.regression) axes.push_back({"--epsilon", "epsilon", grid.epsilons, best.epsilon});
    for (const std::string& note : SearchAdvice::EdgeNotes(axes)) fOut << "Note: " << note << '\n';
}

// Flattens the three-dimensional grid to a map of C against gamma. Expects a finished search with
// a valid best index, and points in the order made by Grid::Points.
void TuneCommand::WritePlot(std::ostream& file, const CrossValidation& cv, const std::vector<GridPoint>& points,
                            const std::vector<PointScore>& scores, const Grid& grid, long best) const {
    const bool regression = cv.IsRegression();
    const bool usesGamma = grid.usesGamma;
    const std::vector<double>& cs = grid.cs;
    const std::vector<double>& gammas = grid.gammas;
    const std::size_t numOfEpsilons = grid.epsilons.size();
    // One cell per C and gamma: its epsilons are consecutive points, and the
    // cell shows the best of them by the same rule as the best point.
    std::vector<SvgHeatMap::Cell> cells(cs.size() * gammas.size());
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        // With 3 epsilons, cell 4 covers points 12 to 14.
        const std::size_t first = cell * numOfEpsilons;
        const std::vector<GridPoint> cellPoints(points.begin() + static_cast<long>(first),
                                                points.begin() + static_cast<long>(first + numOfEpsilons));
        const std::vector<PointScore> cellScores(scores.begin() + static_cast<long>(first),
                                                 scores.begin() + static_cast<long>(first + numOfEpsilons));
        const long inCell = Best(cellPoints, cellScores, !cv.GetMetric().IsHigherBetter());
        // Best returns an index within the slice, so the start of the cell is added back. A cell
        // without a usable point falls back to its first one, whose failure text then becomes the
        // tooltip.
        const std::size_t shown = first + (inCell >= 0 ? static_cast<std::size_t>(inCell) : 0u);
        const GridPoint& p = points[shown];
        std::string tip = "C " + NumberText::Format(p.c);
        if (usesGamma) tip += ", gamma " + NumberText::Format(p.gamma);
        if (regression) tip += ", epsilon " + NumberText::Format(p.epsilon);
        cells[cell].tooltip = tip + ": " + (scores[shown].IsComplete() ? cv.ScoreText(scores[shown]) : "not done");
        cells[cell].hasScore = inCell >= 0;
        cells[cell].score = scores[shown].Mean();
        if (regression && inCell >= 0) cells[cell].note = "\u03b5 " + NumberText::Format(p.epsilon);
    }
    const std::string scoreName = cv.GetMetric().GetLabel();
    // Integer division turns the point's index into its cell's: with 3 epsilons, point 13 lies in
    // cell 4.
    SvgHeatMap map(cs, gammas, cells, best / static_cast<long>(numOfEpsilons));
    // Data from standard input has no file name, so the title uses the stream's name instead of a
    // bare dash.
    map.title = std::to_string(cv.GetFolds().GetNumOfFolds()) + "-fold " + scoreName + " of " +
                (StandardStreams::IsDash(fOptions.model.data)
                     ? std::string(StandardStreams::kInputName)
                     : std::filesystem::path(fOptions.model.data).filename().string()) +
                (numOfEpsilons > 1 ? " (best epsilon of each cell)" : "");
    map.xLabel = "C";
    map.yLabel = usesGamma ? "gamma" : "gamma (unused by the linear kernel)";
    map.scoreLabel = std::string("mean ") + scoreName;
    map.higherIsBetter = cv.GetMetric().IsHigherBetter();
    map.xTicks = grid.cLabels;
    // The linear kernel has one placeholder gamma, and a single label keeps its number from being
    // shown as if it mattered.
    map.yTicks = usesGamma ? grid.gammaLabels : std::vector<std::string>{"none"};
    map.Write(file);
}

// Fills the JSON document of a finished search. The best index must not be negative, which Run
// ensures by throwing first when every point failed.
void TuneCommand::WriteSummary(RunSummary& summary, const SVMSettings& settings, const BuildRecords& records,
                               const CrossValidation& cv, const Grid& grid, const std::vector<GridPoint>& points,
                               const std::vector<PointScore>& scores, long best, std::ostream& out) const {
    nlohmann::ordered_json& root = summary.Root();
    root["model"] = RunSummary::Settings(settings);
    // The settings hold one value for each of these, not the searched ones, so they would mislead
    // beside the model; the tried values are stored under tune instead.
    for (const char* searched : {"C", "gamma", "epsilon"}) root["model"].erase(searched);
    root["columns"] = RunSummary::Columns(cv.GetTypes());
    root["training"] = RunSummary::Records(records);
    root["training"]["format"] = fOptions.model.IsLibsvmData() ? "libsvm" : "csv";
    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!scores[i].IsComplete()) continue;
        // The score text is passed along to serve as the failure message of a point that failed.
        nlohmann::ordered_json row = RunSummary::Score(scores[i], cv.ScoreText(scores[i]));
        row["C"] = points[i].c;
        if (grid.usesGamma) row["gamma"] = points[i].gamma;
        if (grid.regression) row["epsilon"] = points[i].epsilon;
        table.push_back(row);
    }
    const std::size_t b = static_cast<std::size_t>(best);
    // A list of pairs that each start with a string becomes a JSON object, so the remaining keys
    // can be added by name below.
    nlohmann::ordered_json bestPoint{{"C", points[b].c}, {"mean", scores[b].Mean()}, {"std_dev", scores[b].StdDev()}};
    if (grid.usesGamma) bestPoint["gamma"] = points[b].gamma;
    if (grid.regression) bestPoint["epsilon"] = points[b].epsilon;
    // The seed is converted from its text again; Run has already parsed it as an integer from 0 to
    // INT_MAX, so it fits.
    root["tune"] = {{"metric", cv.GetMetric().GetName()},
                    {"num_folds", cv.GetFolds().GetNumOfFolds()},
                    {"records", cv.GetNumOfRecords()},
                    {"seed", std::stoull(fOptions.model.seed)},
                    {"points", table},
                    {"best", bestPoint},
                    {"train_command", TrainCommandLine(points[b], grid.regression, grid.usesGamma)}};
    if (grid.usesGamma && !fOptions.gammaGiven) root["tune"]["default_gamma"] = grid.defaultGamma;
    // Created as an object explicitly, so that a run without a plot writes {} rather than null.
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    if (!fOptions.plot.empty()) files["plot"] = CommandOutputs::Name(fOptions.plot);
    root["outputs"] = files;
    // Comes last because writing also adds the total time, and keys set afterwards would be
    // missing from the document.
    summary.Write(out);
}
