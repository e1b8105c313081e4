// `zansvm tune`, `train --cv`, the default gamma and the advice on a failed
// probability fit, end to end.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "ToolRunner.h"

using tooltest::Describe;
using tooltest::Example;
using tooltest::Lines;
using tooltest::NumberAfter;
using tooltest::RunOptions;
using tooltest::RunResult;
using tooltest::RunTool;

namespace {

using TuneTest = tooltest::ToolFixture;

// Two categorical predictors (3 and 2 categories) and one continuous: 6 design columns.
std::string MixedData() {
    // The generator has a fixed seed, so repeated calls in a run return the same text and the
    // tests that write this file share one data set.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unif(0.0, 10.0);
    const char* colours[] = {"red", "green", "blue"};
    std::string text = "colour,size,x,label\n";
    for (int i = 0; i < 90; ++i) {
        // Colour follows i % 3 and size i % 2, so the six pairs of them come up 15 times each in
        // the 90 records, and no category is too rare to be split over folds.
        const int c = i % 3;
        const double x = unif(rng);
        // The label is "yes" when exactly one of two things holds: the colour is red, or x is
        // above 5. Red with x = 7 gives "no", red with x = 2 "yes", and blue with x = 7 "yes".
        // Neither column decides it alone, so a model has to combine them.
        text += std::string(colours[c]) + "," + (i % 2 ? "S" : "L") + "," + std::to_string(x) + "," +
                ((c == 0) != (x > 5.0) ? "yes" : "no") + "\n";
    }
    return text;
}

// The table rows of tune's output: the lines between the column header and "Best:".
std::vector<std::string> TableRows(const std::string& out) {
    std::vector<std::string> rows;
    bool inTable = false;
    for (const std::string& line : Lines(out)) {
        // Tested before the push, so the summary line ends the table and never becomes a row.
        // Output without such a line yields everything after the header.
        if (line.rfind("Best:", 0) == 0) break;
        if (inTable) rows.push_back(line);
        // Set after the push, which keeps the header itself out of the rows. Lines that begin with
        // "Best" may also mention "std dev" and must not start the table.
        if (line.find("std dev") != std::string::npos && line.rfind("Best", 0) != 0) inTable = true;
    }
    return rows;
}

// Splits at runs of white space; a blank line gives an empty vector. Callers that read end()[-2]
// rely on the line having at least two words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Returns what follows the first occurrence of the label, up to the end of that line. The label
// may stand anywhere in a line. A missing label and a label with nothing after it both give "", so
// callers that need the line assert that the result isn't empty.
std::string LineAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find('\n', at);
    // With no newline after the label, the count is npos and substr runs to the end of the text.
    return text.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
}

TEST_F(TuneTest, SameFiguresAndBestPointWithOneAndEightJobsAndTheTrainLineRuns) {
    struct Case {
        std::vector<std::string> args;
        // The number of rows the table must have: the product of the numbers of C, gamma and, for
        // the regressor, epsilon values.
        std::size_t points;
    };
    const std::string mixed = Write("mixed.csv", MixedData());
    // The first case leaves the grid to the defaults: 7 values of C by 5 of gamma, 35 points. The
    // second has 3 values of C, 2 of gamma and the epsilons 5 and 20, so 12. In the third the step
    // counts in the exponent: 2^0, 2^3 and 2^6 by the 5 default gammas make 15.
    const std::vector<Case> cases = {
        {{"--data", Example("iris.csv"), "--target", "species"}, 35},
        {{"--data", Example("diabetes.csv"), "--target", "progression", "--type", "epsilon-svr", "--C", "1,10,100",
          "--gamma", "0.1,1", "--epsilon", "5:20:+15"},
         12},
        {{"--data", mixed, "--target", "label", "--kernel", "polynomial", "--degree", "2", "--C", "2^0:2^6:3",
          "--folds", "3", "--seed", "9"},
         15},
    };
    for (const Case& c : cases) {
        std::vector<std::string> one{"tune", "--jobs", "1"};
        one.insert(one.end(), c.args.begin(), c.args.end());
        std::vector<std::string> eight{"tune", "--jobs", "8"};
        eight.insert(eight.end(), c.args.begin(), c.args.end());
        const RunResult r1 = RunTool(one);
        const RunResult r8 = RunTool(eight);
        ASSERT_EQ(r1.exitCode, 0) << Describe(r1);
        ASSERT_EQ(r8.exitCode, 0) << Describe(r8);
        // Standard output has to match byte for byte whatever the number of jobs. Text that
        // depends on the threads belongs on standard error, which the checks below read
        // separately.
        EXPECT_EQ(r1.out, r8.out);
        // One kernel matrix per gamma; with 8 jobs several at once, on threads sharing them.
        EXPECT_NE(r1.err.find(", 1 at a time on 1 thread\n"), std::string::npos) << r1.err;
        // How many matrices are built at once isn't fixed here, just the thread count.
        EXPECT_NE(r8.err.find(" at a time on 8 threads\n"), std::string::npos) << r8.err;
        EXPECT_NE(r8.err.find(" builds on "), std::string::npos) << r8.err;

        // Reading one run's table is enough, since both outputs have just been compared as equal.
        const std::vector<std::string> rows = TableRows(r1.out);
        ASSERT_EQ(rows.size(), c.points) << r1.out;
        // The tie rule: the highest score, then the smallest C and gamma; rows come in that order.
        const bool regression = std::find(c.args.begin(), c.args.end(), "epsilon-svr") != c.args.end();
        // An index equal to rows.size() means that no scored row has been seen yet.
        std::size_t bestRow = rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].find("failed: the build of fold ") != std::string::npos) continue;  // left out
            // A scored row ends in its mean and its standard deviation, so the mean is the second
            // word from the end. Counting from the end works whether or not the table has an
            // epsilon column. The temporary vector lives until the full expression ends, so stod
            // reads valid text.
            const double score = std::stod(Words(rows[i]).end()[-2]);
            const double best = bestRow < rows.size() ? std::stod(Words(rows[bestRow]).end()[-2]) : score;
            // The strict comparison keeps the earlier row on equal scores, which is what applies
            // the tie rule. RMSE is better when lower, accuracy when higher.
            if (bestRow == rows.size() || (regression ? score < best : score > best)) bestRow = i;
        }
        // Stops here if every row had failed; indexing rows below would otherwise run past its
        // end.
        ASSERT_LT(bestRow, rows.size());
        const std::vector<std::string> best = Words(rows[bestRow]);
        const std::string bestLine = LineAfter(r1.out, "Best: ");
        // The 2 is the length of "C ". The first column of the table is C, and the summary must
        // repeat its text, not just an equal number.
        EXPECT_EQ(bestLine.substr(0, 2 + best[0].size()), "C " + best[0]) << bestLine << "\n" << rows[bestRow];
        EXPECT_NE(bestLine.find(best.end()[-2] + " (std dev " + best.end()[-1] + ")"), std::string::npos) << bestLine;

        // The printed command trains with the best point.
        const std::string train = LineAfter(r1.out, "Train with: zansvm ");
        ASSERT_FALSE(train.empty()) << r1.out;
        // The command is split at blanks and run without the program name, which the label above
        // already took off. No shell is involved, so its arguments have to be free of blanks and
        // quoting.
        const RunResult trained = RunTool(Words(train));
        EXPECT_EQ(trained.exitCode, 0) << train << "\n" << Describe(trained);
        EXPECT_EQ(trained.out.find("Gamma: "), std::string::npos) << trained.out;  // gamma is given
    }
}

// --warm-start says so, and its figures stay within a record or two of the exact ones.
TEST_F(TuneTest, WarmStartSaysSoAndScoresWithinARecordOrTwoPerFold) {
    // C runs over the even exponents from -2 to 10, 7 values, and with 2 gammas gives the 14 rows
    // expected below.
    const std::vector<std::string> args{"tune",   "--data", Example("iris.csv"), "--target", "species", "--C",
                                        "2^-2:2^10:2", "--gamma", "0.1,1", "--folds", "3", "-q"};
    std::vector<std::string> warm = args;
    warm.push_back("--warm-start");
    const RunResult exact = RunTool(args);
    const RunResult started = RunTool(warm);
    ASSERT_EQ(exact.exitCode, 0) << Describe(exact);
    ASSERT_EQ(started.exitCode, 0) << Describe(started);
    // The plain run must not carry the remark, otherwise finding it in the other run would prove
    // nothing.
    EXPECT_EQ(exact.out.find("warm-started"), std::string::npos) << exact.out;
    EXPECT_NE(started.out.find("grid points; each fold's C values warm-started\n"), std::string::npos) << started.out;
    const std::vector<std::string> a = TableRows(exact.out);
    const std::vector<std::string> b = TableRows(started.out);
    ASSERT_EQ(a.size(), 14u);
    // The loop pairs rows by index, so both tables need the same length and order.
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // 50 records a fold: two of them are 0.04 of its accuracy.
        EXPECT_LE(std::fabs(std::stod(Words(a[i]).end()[-2]) - std::stod(Words(b[i]).end()[-2])), 0.04 + 1e-9)
            << a[i] << "\n" << b[i];
    }
}

TEST_F(TuneTest, PlotIsWellFormedSvgWithOneCellPerGridPointShowingItsValue) {
    struct Case {
        std::vector<std::string> args;
        // The expected number of heat map cells, one for each pair of C and gamma. Epsilon doesn't
        // add cells, so a regressor can have fewer cells than table rows.
        int cells;
        std::vector<std::string> ticks;  // C left to right, then gamma bottom to top
        bool notes;                      // a regressor's best epsilon under each value
    };
    // The ticks keep the text of a listed value, "2^0" and not "1", and come in ascending order
    // even when the option lists 1000 first. A linear kernel has no gamma, so its map is a single
    // row labelled "none". The regressor's 2 by 2 by 3 grid has 12 table rows but 4 cells.
    const std::vector<Case> cases = {
        {{"--data", Example("iris.csv"), "--target", "species", "--C", "0.5,2,8", "--gamma", "0.1:1:x10"},
         6, {"0.5", "2", "8", "0.1", "1"}, false},
        // One cell per C and gamma: the best of the epsilons.
        {{"--data", Example("diabetes.csv"), "--target", "progression", "--type", "epsilon-svr", "--C", "2^0,100",
          "--gamma", "2^-3:2^-1:2", "--epsilon", "1,10,30"},
         4, {"2^0", "100", "2^-3", "2^-1"}, true},
        {{"--data", Example("iris.csv"), "--target", "species", "--kernel", "linear", "--C", "1000,1,10,100"},
         4, {"1", "10", "100", "1000", "none"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"tune", "--plot", Path("map.svg"), "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        EXPECT_NE(r.out.find("Plot: " + Path("map.svg")), std::string::npos) << r.out;
        // The directory must hold the plot and nothing else, so a leftover temporary file would
        // fail the test.
        EXPECT_EQ(Entries(), std::set<std::string>{"map.svg"});

        // Parsing returns null for text that isn't well-formed XML. The option forbids network
        // access while parsing.
        xmlDocPtr doc = xmlReadFile(Path("map.svg").c_str(), nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr) << "not well-formed";
        const xmlNode* root = xmlDocGetRootElement(doc);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
        // The namespace pointer is null when the root declares none, so it is checked before its
        // address is read.
        ASSERT_NE(root->ns, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), "http://www.w3.org/2000/svg");
        int cells = 0, best = 0, labels = 0, notes = 0, scaleTicks = 0;
        std::vector<std::string> values, bold, ticks, footnotes;
        // A stack of nodes still to visit replaces recursion. The nodes belong to doc and stay
        // valid until xmlFreeDoc.
        std::vector<const xmlNode*> pending{root};
        while (!pending.empty()) {
            const xmlNode* node = pending.back();
            pending.pop_back();
            // Children are pushed last to first so that the first is popped first. The walk is
            // then in document order, which the comparison of the ticks depends on.
            for (const xmlNode* child = node->last; child != nullptr; child = child->prev) pending.push_back(child);
            if (node->type != XML_ELEMENT_NODE) continue;
            // xmlGetProp returns a newly allocated string, or null when the attribute is absent.
            // Both results are copied before being released with xmlFree.
            xmlChar* cls = xmlGetProp(node, reinterpret_cast<const xmlChar*>("class"));
            xmlChar* weight = xmlGetProp(node, reinterpret_cast<const xmlChar*>("font-weight"));
            const std::string name = reinterpret_cast<const char*>(node->name);
            const std::string klass = cls ? reinterpret_cast<const char*>(cls) : "";
            const bool isBold = weight != nullptr && std::string(reinterpret_cast<const char*>(weight)) == "bold";
            xmlFree(cls);
            xmlFree(weight);
            if (name == "rect" && klass == "cell") ++cells;
            if (klass == "best") ++best;
            if (name != "text") continue;
            // The content joins the text of all nested nodes, so a label split over inner elements
            // is still read whole. It is allocated too and has to be freed.
            xmlChar* content = xmlNodeGetContent(node);
            const std::string text = reinterpret_cast<const char*>(content);
            xmlFree(content);
            if (text.rfind("C (log scale)", 0) == 0 || text.rfind("gamma", 0) == 0) ++labels;
            if (klass == "value") values.push_back(text);
            if (klass == "value" && isBold) bold.push_back(text);
            if (klass == "note" && text.rfind("\u03b5 ", 0) == 0) ++notes;
            if (klass == "axis-tick") ticks.push_back(text);
            if (klass == "tick") ++scaleTicks;
            if (klass == "footnote") footnotes.push_back(text);
        }
        // Frees the whole tree, root included. What is checked from here on are counters and
        // copied strings.
        xmlFreeDoc(doc);
        EXPECT_EQ(cells, c.cells) << c.args[1];
        EXPECT_EQ(best, 1) << c.args[1];
        EXPECT_EQ(labels, 2) << c.args[1];
        // Compares order as well as content: the C values from left to right come first, then the
        // gammas from bottom to top.
        EXPECT_EQ(ticks, c.ticks) << c.args[1];
        // These are the texts of class "tick", counted apart from the "axis-tick" ones. Their
        // number may vary from 3 to 5.
        EXPECT_GE(scaleTicks, 3) << c.args[1];
        EXPECT_LE(scaleTicks, 5) << c.args[1];
        EXPECT_EQ(notes, c.notes ? c.cells : 0) << c.args[1];
        EXPECT_EQ(footnotes, std::vector<std::string>{"Bold and outlined: the best point."}) << c.args[1];
        // Every cell shows the mean of a table row; the bold one is the best point's.
        ASSERT_EQ(values.size(), static_cast<std::size_t>(c.cells)) << c.args[1];
        // A regressor's table has more rows than the map has cells, so this checks that a cell's
        // value occurs among the means, not that it stands in the right place.
        std::multiset<std::string> means;
        for (const std::string& row : TableRows(r.out)) means.insert(Words(row).end()[-2]);
        for (const std::string& v : values) {
            const double value = std::stod(v);
            // Cells show rounded figures, so the match has a tolerance: 0.0005 for values up to 1,
            // and relative above that. A value of 60 may be off by 0.03.
            EXPECT_TRUE(std::any_of(means.begin(), means.end(), [&](const std::string& m) {
                return std::fabs(std::stod(m) - value) <= 5e-4 * std::max(1.0, std::fabs(value));
            })) << v << "\n" << r.out;
        }
        ASSERT_EQ(bold.size(), 1u) << c.args[1];
        // c.notes is set for the regressor alone, so it also tells which metric name precedes the
        // mean in the summary line.
        const double bestMean = NumberAfter(LineAfter(r.out, "Best: "), ": " + (c.notes ? std::string("RMSE ")
                                                                                          : std::string("accuracy ")));
        EXPECT_NEAR(std::stod(bold[0]), bestMean, 5e-4 * std::max(1.0, bestMean)) << r.out;
        // Without this, the next case would find the old plot and pass the directory check even if
        // its own run wrote none.
        std::filesystem::remove(Path("map.svg"));
    }
}

TEST_F(TuneTest, MetricNamesTheTableAndTheBestLineAndItsBestIsTheHighestOrLowest) {
    // Two species of iris for the ROC curve's two classes.
    std::string twoSpecies;
    // Dropping the setosa lines keeps the header, which doesn't contain that word, and leaves two
    // categories. The roc-auc metric is refused for the full file with its three.
    for (const std::string& line : Lines(tooltest::ReadFile(Example("iris.csv")))) {
        if (line.find("setosa") == std::string::npos) twoSpecies += line + "\n";
    }
    const std::string binary = Write("binary.csv", twoSpecies);
    struct Case {
        // An empty metric leaves the option out and so checks the default: accuracy for a
        // classifier, RMSE for a regressor. The label is the name as printed, which can differ
        // from the option's spelling, as "MAE" does from "mae".
        std::string metric, label, data, target;
        bool higherIsBetter;
    };
    const std::string iris = Example("iris.csv"), diabetes = Example("diabetes.csv");
    const std::vector<Case> cases = {
        {"", "accuracy", iris, "species", true},
        {"balanced-accuracy", "balanced-accuracy", iris, "species", true},
        {"f1-macro", "f1-macro", iris, "species", true},
        {"log-loss", "log-loss", iris, "species", false},
        {"roc-auc", "roc-auc", binary, "species", true},
        {"", "RMSE", diabetes, "progression", false},
        {"mae", "MAE", diabetes, "progression", false},
        {"r2", "R2", diabetes, "progression", true},
    };
    for (const Case& c : cases) {
        // Three values of C by two gammas give 6 rows. The regressor's two epsilons double that to
        // 12.
        std::vector<std::string> args{"tune", "-q", "--data", c.data, "--target", c.target, "--C", "0.5,4,32", "--gamma",
                                      "0.05,0.5", "--folds", "3"};
        if (c.target == "progression") args.insert(args.end(), {"--type", "epsilon-svr", "--epsilon", "5,20"});
        if (!c.metric.empty()) args.insert(args.end(), {"--metric", c.metric});
        const RunResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << c.label << "\n" << Describe(r);
        // With -q the column header is the second line of the output. Its last two words are "std"
        // and "dev", so the metric's name is the third from the end.
        const std::vector<std::string> header = Words(Lines(r.out)[1]);
        EXPECT_EQ(header.end()[-3], c.label) << r.out;
        const std::vector<std::string> rows = TableRows(r.out);
        ASSERT_EQ(rows.size(), c.target == "progression" ? 12u : 6u) << r.out;
        // Rows come in tie-rule order: the first of the best scores wins.
        std::size_t bestRow = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const double score = std::stod(Words(rows[i]).end()[-2]), best = std::stod(Words(rows[bestRow]).end()[-2]);
            // Strict again, so an equal score further down doesn't replace the earlier row.
            if (c.higherIsBetter ? score > best : score < best) bestRow = i;
        }
        const std::vector<std::string> best = Words(rows[bestRow]);
        const std::string bestLine = LineAfter(r.out, "Best: ");
        EXPECT_EQ(bestLine.substr(0, 2 + best[0].size()), "C " + best[0]) << bestLine;
        EXPECT_NE(bestLine.find(": " + c.label + " " + best.end()[-2] + " (std dev "), std::string::npos) << bestLine;
        // A best C at an end of 0.5, 4, 32 asks for more on that side.
        const std::string note = LineAfter(r.out, "Note: the best C is the ");
        // A best C of 4 lies inside the range and expects no note. LineAfter gives "" for a
        // missing label, so one comparison covers all three outcomes.
        const std::string expected = best[0] == "32"    ? "largest tried: extend --C above 32"
                                     : best[0] == "0.5" ? "smallest tried: extend --C below 0.5"
                                                        : "";
        EXPECT_EQ(note, expected) << r.out;
    }
}

TEST_F(TuneTest, DefaultGammaIsOneOverTheDesignColumnsAndCrossValidationAgreesWithTune) {
    const std::string mixed = Write("mixed.csv", MixedData());
    // Each category counts as one design column: iris has 4 numeric columns, so 1 / 4. The mixed
    // file has 3 + 2 + 1 = 6, and 3 once colour is ignored. An empty text means that no "Gamma: "
    // line may appear, because gamma is given or the kernel is linear.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--data", Example("iris.csv"), "--target", "species"}, "0.25 (1 / 4 design columns"},
        {{"--data", mixed, "--target", "label"}, "0.16666666666666666 (1 / 6 design columns"},
        {{"--data", mixed, "--target", "label", "--ignore", "colour"}, "0.3333333333333333 (1 / 3 design columns"},
        {{"--data", Example("iris.csv"), "--target", "species", "--gamma", "0.5"}, ""},
        {{"--data", Example("iris.csv"), "--target", "species", "--kernel", "linear"}, ""},
    };
    for (const auto& [args, gamma] : cases) {
        std::vector<std::string> train{"train", "--cv", "5"};
        train.insert(train.end(), args.begin(), args.end());
        const RunResult r = RunTool(train);
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        // Compares just the start of the line. For an empty expectation this holds for any output,
        // which is why the next check looks for the label itself.
        EXPECT_EQ(LineAfter(r.out, "Gamma: ").substr(0, gamma.size()), gamma) << r.out;
        if (gamma.empty()) {
            EXPECT_EQ(r.out.find("Gamma: "), std::string::npos) << r.out;
        }
        // The same folds and parameters in tune give the same figures.
        const std::string cv = LineAfter(r.out, "Cross-validation: ");
        ASSERT_FALSE(cv.empty()) << r.out;
        // The training run is given neither C nor a seed and tune no fold count, so the comparison
        // also ties together the defaults: C = 1, 5 folds and the same seed.
        std::vector<std::string> tune{"tune", "-q", "--C", "1"};
        tune.insert(tune.end(), args.begin(), args.end());
        // Takes the number before the first blank, such as "0.25". The digits are enough to read
        // back the same double, so both commands use the same gamma.
        if (!gamma.empty()) tune.insert(tune.end(), {"--gamma", gamma.substr(0, gamma.find(' '))});
        const RunResult t = RunTool(tune);
        ASSERT_EQ(t.exitCode, 0) << Describe(t);
        const std::vector<std::string> rows = TableRows(t.out);
        ASSERT_EQ(rows.size(), 1u) << t.out;
        const std::vector<std::string> row = Words(rows[0]);
        // The text before " over " must equal the table's mean and deviation as printed, with no
        // tolerance.
        EXPECT_EQ(cv.substr(0, cv.find(" over ")), "accuracy " + row.end()[-2] + " (std dev " + row.end()[-1] + ")")
            << cv << "\n" << rows[0];
    }
    // With no options iris is learnt well.
    const RunResult iris =
        RunTool({"train", "--data", Example("iris.csv"), "--target", "species", "--score", Example("iris.csv")});
    ASSERT_EQ(iris.exitCode, 0) << Describe(iris);
    EXPECT_GE(NumberAfter(iris.out, "Accuracy: "), 0.95) << iris.out;
}

TEST_F(TuneTest, FailedProbabilityFitNamesThePairsAndWhatToTry) {
    const std::string mixed = Write("mixed.csv", MixedData());
    const std::string iris = Example("iris.csv");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--data", iris, "--target", "species", "--kernel", "sigmoid", "--gamma", "0.001"},
         "status 150004 (probability fit of a class pair: the iteration limit was reached); the probability fit failed "
         "for the pair \"versicolor\" / \"virginica\" of species. "},
        {{"--data", iris, "--target", "species", "--kernel", "polynomial", "--degree", "2", "--gamma", "0.0001"},
         "failed for the pairs \"setosa\" / \"virginica\" and \"versicolor\" / \"virginica\" of species. "},
        {{"--data", mixed, "--target", "label", "--kernel", "polynomial", "--degree", "2", "--gamma", "0.01"},
         "failed for the pair \"no\" / \"yes\" of label. "},
    };
    for (const auto& [extra, message] : cases) {
        // The in-sample fit: out-of-fold decision values (the default) fit these pairs.
        std::vector<std::string> args{"train", "-q", "--calibration-folds", "0", "--pmml", Path("m.pmml")};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunTool(args);
        // A failed fit is a failure of the run, with exit code 1. Refused options exit with 2.
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find(message + "Try a larger --gamma, another --C, or --no-probability"), std::string::npos)
            << r.err;
        // The requested m.pmml must not exist after the failure, not even in part.
        EXPECT_EQ(Entries(), std::set<std::string>{"mixed.csv"});
    }
    // Many failed pairs: ten are listed and the others counted.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::string text = "a,b,label\n";
    for (int i = 0; i < 120; ++i) {
        // i / 2 gives consecutive records the same label: 60 categories of two records each, hence
        // 60 * 59 / 2 = 1770 pairs. The features are noise unrelated to the label, which makes
        // many of the fits fail.
        text += std::to_string(noise(rng)) + "," + std::to_string(noise(rng)) + ",c" + std::to_string(i / 2) + "\n";
    }
    const RunResult many = RunTool(
        {"train", "-q", "--calibration-folds", "0", "--data", Write("pairs.csv", text), "--target", "label"});
    EXPECT_EQ(many.exitCode, 1) << Describe(many);
    // "failed for N pairs of categories of label: LIST and M more. Try ..."
    const std::string head = "failed for ";
    const std::string middle = " pairs of categories of label: ";
    const std::string tail =
        " more. Try a larger --gamma, another --C, or --no-probability (the model then predicts by the votes of its "
        "pairs), or a target of fewer categories\n";
    const std::size_t at = many.err.find(head);
    ASSERT_NE(at, std::string::npos) << many.err;
    // The message is cut at its fixed parts, each searched from the position of the head, so that
    // the number of failures needn't be known in advance.
    const std::size_t counted = many.err.find(middle, at);
    const std::size_t end = many.err.find(tail, at);
    ASSERT_TRUE(counted != std::string::npos && end != std::string::npos) << many.err;
    // Searched backwards from the tail, so that it finds the " and " just before the count of
    // unlisted pairs.
    const std::size_t more = many.err.rfind(" and ", end);
    ASSERT_TRUE(more != std::string::npos && more > counted) << many.err;
    const std::string total = many.err.substr(at + head.size(), counted - at - head.size());
    // The 5 is the length of " and ".
    const std::string rest = many.err.substr(more + 5, end - more - 5);
    // Checked before std::stoul, which throws on text without a number.
    ASSERT_TRUE(!total.empty() && total.find_first_not_of("0123456789") == std::string::npos) << many.err;
    ASSERT_TRUE(!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) << many.err;
    EXPECT_EQ(std::stoul(total), std::stoul(rest) + 10) << many.err;
    const std::string listed = many.err.substr(counted + middle.size(), more - counted - middle.size());
    // A pair is printed with one slash between its names, and the names c0 to c59 contain none, so
    // the slashes count the listed pairs.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '/'), 10) << listed;
}

TEST_F(TuneTest, RefusedOptionsAreUsageErrorsNamingTheOptionAndRange) {
    const std::string iris = Example("iris.csv");
    // The first word is the subcommand and the rest its options. The expected text is a part of
    // the message, so wording after it may change. The grid case multiplies 1000 values of C by
    // 1000 of gamma.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"tune", "--C", "10:1:x2"}, "--C 10:1:x2 is refused: the range's start is above its end"},
        {{"tune", "--gamma", "0,1"}, "--gamma 0,1 is refused: 0 is not finite and > 0"},
        {{"tune", "--C", "1:1000:+1", "--gamma", "1:1000:+1"},
         "their grid of 1000000 points is larger than the accepted 100000"},
        {{"tune", "--folds", "1"}, "--folds 1 is refused: the accepted range is an integer >= 2"},
        {{"tune", "--folds", "51"}, "--folds 51 is refused: category \"setosa\" of species has only 50 usable records"},
        {{"tune", "--jobs", "0"}, "--jobs 0 is refused: the accepted range is an integer from 1 to 4096"},
        {{"tune", "--seed", "-1"}, "--seed -1 is refused: the accepted range is an integer >= 0"},
        {{"tune", "--epsilon", "0.5"}, "--epsilon is refused for a classifier"},
        {{"tune", "--kernel", "linear", "--gamma", "1"}, "--gamma is refused with --kernel linear"},
        {{"tune", "--metric", "log-loss", "--no-probability"}, "--no-probability is refused with --metric log-loss: the folds are scored"},
        {{"tune", "--metric", "log-loss", "--warm-start"}, "--warm-start is refused with --metric log-loss: the folds are then"},
        {{"tune", "--metric", "rmse"},
         "--metric rmse is refused for a classifier: its metrics are accuracy, balanced-accuracy, f1-macro, roc-auc "
         "and log-loss"},
        {{"tune", "--metric", "accuracy", "--type", "epsilon-svr"},
         "--metric accuracy is refused for a regressor: its metrics are rmse, mae and r2"},
        {{"tune", "--metric", "roc-auc"},
         "--metric roc-auc is refused: it needs a target of two categories, and species has 3"},
        {{"tune", "--metric", "auc"}, "--metric: auc not in {accuracy,balanced-accuracy,f1-macro,roc-auc,log-loss,"},
        {{"tune", "--class-weight", "virginica=-1"}, "--class-weight \"virginica=-1\" is refused: the accepted range"},
        {{"tune", "--calibration-folds", "1"}, "--calibration-folds 1 is refused"},
        {{"tune", "--plot", iris}, "--plot " + iris + " would overwrite the input file of --data"},
        {{"tune", "--pmml", "m.pmml"}, "--pmml"},
        {{"train", "--cv", "1"}, "--cv 1 is refused: the accepted range is an integer >= 2"},
        {{"train", "--seed", "3"}, "--seed requires --cv"},
    };
    for (const auto& [extra, message] : cases) {
        // The shared data options go right after the subcommand, and the options under test follow
        // them.
        std::vector<std::string> args{extra[0], "--data", iris, "--target", "species"};
        args.insert(args.end(), extra.begin() + 1, extra.end());
        RunOptions options;
        // The relative name m.pmml would be created in the working directory. Running in the
        // fixture's directory lets the final check on its entries notice such a file.
        options.workDir = dir.string();
        const RunResult r = RunTool(args, options);
        EXPECT_EQ(r.exitCode, 2) << extra[1] << "\n" << Describe(r);
        EXPECT_NE(r.err.find(message), std::string::npos) << extra[1] << "\n" << r.err;
        // A refusal has to come before any result is printed.
        EXPECT_EQ(r.out, "");
    }
    // The five default gammas count too.
    const RunResult grid = RunTool({"tune", "--data", Example("diabetes.csv"), "--target", "progression", "--type",
                                    "epsilon-svr", "--C", "1:1000:+1", "--epsilon", "1:100:+1"});
    EXPECT_EQ(grid.exitCode, 2) << Describe(grid);
    EXPECT_NE(grid.err.find("their grid of 500000 points is larger"), std::string::npos) << grid.err;
    // Covers all the refused runs above: none of them may leave a file behind.
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

TEST_F(TuneTest, InterruptCancelsTheRunningBuildsPrintsWhatWasDoneAndExits130) {
    // The message expected below says that no build was done, so the builds must outlast the
    // interrupt. 3000 records with random labels and large values of C and gamma make them slow.
    const std::string data = Write("slow.csv", tooltest::RandomLabelData(3000));
    RunOptions options;
    options.interruptWhen = "cross-validating";
    // Two values of C by one gamma and 5 folds give the 10 builds and 2 grid points of the
    // message.
    const RunResult r = RunTool({"tune", "--data", data, "--target", "label", "--C", "100,1000", "--gamma", "5",
                                 "--jobs", "2", "--plot", Path("map.svg"), "--progress", "lines"},
                                options);
    // Had the run ended before the interrupt was sent, the checks below would say nothing about
    // cancelling.
    ASSERT_TRUE(r.interrupted) << Describe(r);
    // 130 is the shell convention for a process ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(r.exitCode, 130) << Describe(r);
    EXPECT_NE(r.err.find("zansvm: cancelled after 0 of 10 builds (0 of 2 grid points done); no plot was written"),
              std::string::npos)
        << r.err;
    // The heading is already out when the interrupt arrives and is kept, while the summary line
    // must be missing.
    EXPECT_NE(r.out.find("Cross-validation: 5 folds of 3000 records"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Best:"), std::string::npos) << r.out;
    EXPECT_EQ(Entries(), std::set<std::string>{"slow.csv"});
}

TEST_F(TuneTest, OnATerminalProgressIsOneLiveLineWithShareAndTimeLeft) {
    const std::string data = Write("slow.csv", tooltest::RandomLabelData(400));
    RunOptions options;
    // With a pseudo-terminal the progress text is looked for in r.out, together with the results.
    options.pty = true;
    const RunResult r = RunTool({"tune", "--data", data, "--target", "label", "--jobs", "2"}, options);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The carriage return goes back to the start of the line and ESC [K erases to its end, so each
    // update replaces the one before. The 175 builds are the 35 default grid points times 5 folds.
    EXPECT_NE(r.out.find("\r\033[Kzansvm: cross-validating: 0 of 175 builds"), std::string::npos) << r.out;
    // The opening bracket selects an update that already shows a share. The next two searches
    // start from here, so the percentage and the time left must come after it.
    const std::size_t share = r.out.find(" of 175 builds (");
    ASSERT_NE(share, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("%), about ", share), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" left, ", share), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cross-validated:"), std::string::npos) << r.out;  // no per-stage lines
    EXPECT_NE(r.out.find("\r\033[KCross-validation: "), std::string::npos) << r.out;  // cleared before the table
}

}  // namespace
