// The tool's use of the library's additions, end to end: tune's folds on
// one kernel matrix against separate builds of each fold, class weights
// and the calibration line.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "ToolRunner.h"
#include "tools/search/Folds.h"

using tooltest::Describe;
using tooltest::Example;
using tooltest::Lines;
using tooltest::NumberAfter;
using tooltest::ReadFile;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::Split;

namespace {

using BuildExtrasTest = tooltest::ToolFixture;

// Runs the built tool as a user would and checks its printed reports and files against figures
// worked out here or against a second run that must agree. The fold test deals the folds itself
// with the seed given to the tool, trains and scores each fold through separate runs, and expects
// tune and train --cv to print the same mean and deviation. The other tests compare models trained
// with and without class weights, look for the calibration line, and provoke a falling probability
// sigmoid. Inputs and outputs live in the fixture's folder, where later runs reuse names such as
// p.csv and s.json, so a result has to be read before the next run.
std::string Fixed4(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

// "mean (std dev sd)" of the fold figures, as tune and train --cv print them.
std::string Summary(const std::vector<double>& folds) {
    // Two passes: the mean has to be complete before the squared deviations are summed. The
    // divisor is the number of folds less one, so at least two folds are needed. Folds of 0.9, 1,
    // 1 and 0.9 have mean 0.95 and squares 0.01; the root of 0.01 / 3 is 0.0577, which gives
    // "0.9500 (std dev 0.0577)".
    double mean = 0.0, squares = 0.0;
    for (double f : folds) mean += f;
    mean /= static_cast<double>(folds.size());
    for (double f : folds) squares += (f - mean) * (f - mean);
    return Fixed4(mean) + " (std dev " + Fixed4(std::sqrt(squares / static_cast<double>(folds.size() - 1))) + ")";
}

// The records of `lines` (header first) in fold `fold` or outside it.
std::string FoldFile(const std::vector<std::string>& lines, const Folds& folds, std::size_t fold, bool inFold) {
    // The header is copied in both cases, so the training and the test part are each a complete
    // CSV file.
    std::string text = lines[0] + "\n";
    // Record r stands in lines[r + 1], because the header takes lines[0], while the fold numbers
    // count records from 0.
    for (std::size_t r = 0; r + 1 < lines.size(); ++r) {
        // Comparing the membership with inFold serves both halves: true keeps the records of the
        // fold, false keeps all the others. The two files of a fold therefore share no record and
        // together hold them all.
        if ((folds.GetFoldOf()[r] == fold) == inFold) text += lines[r + 1] + "\n";
    }
    return text;
}

// Computes each fold's figure by training on the other three folds and scoring the fold left out,
// then looks for the summary of the four in the output of tune and of train --cv. The texts are
// compared at four decimals, so the figures have to agree to that precision, and both sides must
// deal the same folds.
TEST_F(BuildExtrasTest, FoldsOnOneKernelMatrixScoreAsSeparateBuildsOfEachFold) {
    struct Case {
        std::string data, target;
        std::vector<std::string> model;  // one grid point
        bool regression;
    };
    // Each model is a single grid point, so tune's best line can only be about that point and its
    // figure can be compared directly. The second case also sends a class weight through both
    // paths.
    const std::vector<Case> cases = {
        {Example("iris.csv"), "species", {"--C", "0.5", "--gamma", "0.1", "--no-scaling"}, false},
        {Example("iris.csv"), "species", {"--C", "8", "--gamma", "1", "--class-weight", "virginica=3", "--no-scaling"}, false},
        {Example("diabetes.csv"), "progression", {"--type", "epsilon-svr", "--C", "16", "--gamma", "0.1", "--epsilon",
                                                  "5", "--no-scaling"}, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = Lines(ReadFile(c.data));
        // The folds tune deals: iris's species come in category order. Unscaled,
        // since a fold's file alone has other ranges than the whole file.
        std::vector<int> classes;
        for (std::size_t r = 1; r < lines.size(); ++r) classes.push_back(static_cast<int>((r - 1) / 50));
        // The 4 and the 7 have to match --folds 4 and --seed 7 in the tune and train --cv runs
        // below, or the records are dealt differently and the figures drift apart. A classifier's
        // folds are dealt from the classes, a regressor's from the number of records alone.
        const Folds folds = c.regression ? Folds(4, lines.size() - 1, 7) : Folds(4, classes, 7);
        std::vector<double> figures;
        for (std::size_t f = 0; f < 4; ++f) {
            // Both files are written anew for each fold under the same names, which works because
            // the run below finishes before the next fold begins.
            const std::string train = Write("train.csv", FoldFile(lines, folds, f, false));
            const std::string test = Write("test.csv", FoldFile(lines, folds, f, true));
            // Probabilities are switched off because only the accuracy or the error of the
            // predictions is compared.
            std::vector<std::string> args{"train", "--data", train, "--target", c.target, "--no-probability", "-q",
                                          "--score", test, "--predictions", Path("p.csv")};
            args.insert(args.end(), c.model.begin(), c.model.end());
            const RunResult r = RunTool(args);
            ASSERT_EQ(r.exitCode, 0) << Describe(r);
            if (!c.regression) {
                // This entry is a placeholder, replaced a few lines down by the exact ratio.
                figures.push_back(NumberAfter(r.out, "Accuracy: "));
                // The printed share has 4 decimals: count the hits instead.
                const std::size_t of = r.out.find(" of ", r.out.find("Accuracy: "));
                // The number after the first bracket that follows "Accuracy: " is the count of
                // hits, and the one after " of " is the count of scored records. For "(37 of 38"
                // they give 37 / 38 = 0.97368..., where a printed 0.9737 would carry its rounding
                // into the mean. std::stod stops at the first character that is not part of the
                // number.
                const double hits = std::stod(r.out.substr(r.out.find('(', r.out.find("Accuracy: ")) + 1));
                figures.back() = hits / std::stod(r.out.substr(of + 4));
                continue;
            }
            // A regressor's error is worked out from the predictions file, which keeps more than
            // the printed summary does.
            const std::vector<std::string> rows = Lines(ReadFile(dir / "p.csv"));
            double squares = 0.0;
            // Starts at 1 to pass over the header row.
            for (std::size_t i = 1; i < rows.size(); ++i) {
                const std::vector<std::string> cells = Split(rows[i]);
                // The actual and the predicted value are found by counting from the end of the
                // row, so the number of input columns does not matter. A change to the result
                // columns of a regressor moves these positions. The difference is squared, so its
                // sign plays no part.
                const double e = std::stod(cells[cells.size() - 4]) - std::stod(cells[cells.size() - 5]);
                squares += e * e;
            }
            // The header is not a record, hence the size less one. The root is taken per fold, and
            // the summary then averages the four roots rather than pooling the squares of all
            // records.
            figures.push_back(std::sqrt(squares / static_cast<double>(rows.size() - 1)));
        }
        std::vector<std::string> tune{"tune", "--data", c.data, "--target", c.target, "--folds", "4", "--seed", "7",
                                      "-q"};
        tune.insert(tune.end(), c.model.begin(), c.model.end());
        const RunResult tuned = RunTool(tune);
        ASSERT_EQ(tuned.exitCode, 0) << Describe(tuned);
        // The same text is searched for in both outputs: tune shows it with its best grid point,
        // and train --cv puts "Cross-validation: " before it.
        const std::string figure = std::string(c.regression ? "RMSE " : "accuracy ") + Summary(figures);
        EXPECT_NE(tuned.out.find("Best: "), std::string::npos) << tuned.out;
        EXPECT_NE(tuned.out.find(figure), std::string::npos) << figure << "\n" << tuned.out;
        // train --cv takes the same path.
        std::vector<std::string> cv{"train", "--data", c.data, "--target", c.target, "--cv", "4", "--seed", "7", "-q"};
        cv.insert(cv.end(), c.model.begin(), c.model.end());
        const RunResult validated = RunTool(cv);
        ASSERT_EQ(validated.exitCode, 0) << Describe(validated);
        EXPECT_NE(validated.out.find("Cross-validation: " + figure), std::string::npos) << figure << "\n"
                                                                                        << validated.out;
    }
}

// Drops the lines with a timestamp, which differ between two runs, so that the rest of two PMML
// documents can be compared as text.
std::string WithoutTimestamp(const std::string& pmml) {
    std::string kept;
    for (const std::string& line : Lines(pmml)) {
        if (line.find("<Timestamp>") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// 60 records of a and 20 of b, overlapping in x.
std::string Imbalanced() {
    std::string text = "x,y,label\n";
    for (int i = 0; i < 80; ++i) {
        // Every fourth record, from 0 to 76, is b, which makes 20 of b and 60 of a.
        const bool b = i % 4 == 0;
        // The sine moves x by up to 0.35 around 0.6 for b and 0.4 for a, so b can lie in 0.25 to
        // 0.95 and a in 0.05 to 0.75, with 0.25 to 0.75 in common. No random numbers are used, so
        // each call gives the same text.
        const double x = (b ? 0.6 : 0.4) + 0.35 * std::sin(1.7 * i);
        text += std::to_string(x) + "," + std::to_string(std::cos(0.9 * i)) + "," + (b ? "b" : "a") + "\n";
    }
    return text;
}

// Counts the rows whose fourth cell is the category. The input has the columns x, y and label, so
// the prediction comes fourth. The header is read too, but its cell there is the column name and
// matches neither a nor b.
std::size_t Predicted(const std::string& predictions, const std::string& category) {
    std::size_t n = 0;
    for (const std::string& line : Lines(predictions)) n += Split(line)[3] == category ? 1u : 0u;
    return n;
}

// Trains on the same 80 records under different weights and compares the written files: weights of
// 1 must change nothing, and "balanced" must equal the same weights given as numbers.
TEST_F(BuildExtrasTest, ClassWeightsMultiplyCAndBalancedWeighsByTheClassSizes) {
    const std::string data = Write("imbalanced.csv", Imbalanced());
    // Writes the model and its predictions under the given name, so the files of earlier runs stay
    // available for comparison. The checks inside use EXPECT because a gtest ASSERT cannot stand
    // in a function that returns a value.
    const auto train = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{"train", "--data", data, "--target", "label", "-q", "--C", "4", "--pmml",
                                      Path(name + ".pmml"), "--score", data, "--predictions", Path(name + ".csv")};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(r);
        return r;
    };
    const RunResult plain = train("plain", {});
    EXPECT_EQ(plain.out.find("Class weights"), std::string::npos) << plain.out;
    // Every weight 1 is the unweighted model, bit for bit.
    const RunResult ones = train("ones", {"--class-weight", " a = 1 ,b=1"});
    // The option is given with blanks around the names and the numbers, and the report shows them
    // trimmed.
    EXPECT_NE(ones.out.find("Class weights: a 1, b 1\n"), std::string::npos) << ones.out;
    EXPECT_EQ(WithoutTimestamp(ReadFile(dir / "ones.pmml")), WithoutTimestamp(ReadFile(dir / "plain.pmml")));
    EXPECT_EQ(ReadFile(dir / "ones.csv"), ReadFile(dir / "plain.csv"));
    // n / (K n_k): 80 / (2 60) and 80 / (2 20); the same as giving them.
    const RunResult balanced = train("balanced", {"--class-weight", "balanced"});
    // With these weights both classes carry the same total: 60 records at 2/3 and 20 records at 2
    // each make 40.
    EXPECT_NE(balanced.out.find("Class weights (balanced): a 0.6666666666666666, b 2\n"), std::string::npos) << balanced.out;
    // The weights come in the other order and with one more digit. 0.66666666666666663 and the
    // printed 0.6666666666666666 read back as the same double, so the predictions can be compared
    // exactly.
    train("given", {"--class-weight", "b=2,a=0.66666666666666663"});
    EXPECT_EQ(ReadFile(dir / "given.csv"), ReadFile(dir / "balanced.csv"));
    // The heavier minority class is predicted more often.
    EXPECT_GT(Predicted(ReadFile(dir / "balanced.csv"), "b"), Predicted(ReadFile(dir / "plain.csv"), "b"));

    // tune weighs its folds alike and hands the weights on.
    const RunResult tuned = RunTool({"tune", "--data", data, "--target", "label", "--C", "1,4", "--gamma", "0.5",
                                     "--class-weight", "balanced", "--folds", "4", "-q"});
    ASSERT_EQ(tuned.exitCode, 0) << Describe(tuned);
    EXPECT_NE(tuned.out.find("Class weights (balanced): a 0.6666666666666666, b 2\n"), std::string::npos) << tuned.out;
    // The word "balanced" is passed on as it was given, not the two numbers it stood for here.
    EXPECT_NE(tuned.out.find(" --class-weight balanced"), std::string::npos) << tuned.out;
}

// Runs train once per way of calibrating and looks for the matching sentence in the summary: the
// default folds, another number of folds, in-sample, a separate file, and the regressor's error
// scale with and without probabilities.
TEST_F(BuildExtrasTest, TheSummarySaysWhatTheProbabilitiesWereFittedTo) {
    const std::string iris = Example("iris.csv");
    const std::string dia = Example("diabetes.csv");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--data", iris, "--target", "species"},
         "Calibration: the probabilities fitted to out-of-fold decision values of 5 folds (--calibration-folds)"},
        {{"--data", iris, "--target", "species", "--calibration-folds", "3"}, "out-of-fold decision values of 3 folds (--calibration-folds)"},
        {{"--data", iris, "--target", "species", "--calibration-folds", "0"},
         "Calibration: the probabilities fitted in-sample, to the training records' own decision values "
         "(--calibration-folds 0)"},
        {{"--data", iris, "--target", "species", "--probability-data", iris},
         "Calibration: the probabilities fitted to the records of " + iris},
        {{"--data", dia, "--target", "progression", "--type", "epsilon-svr"},
         "Calibration: the error scale fitted to out-of-fold residuals of 5 folds (--calibration-folds)"},
        {{"--data", dia, "--target", "progression", "--type", "epsilon-svr", "--no-probability"},
         "Calibration: none (--no-probability: no error scale)"},
    };
    for (const auto& [extra, line] : cases) {
        std::vector<std::string> args{"train", "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        // The line break added to the expected text makes it match only at the end of a line, so
        // wording that follows "(--calibration-folds)" would fail the test. The start is left
        // free, which is why one case can omit the "Calibration:" prefix.
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
    }
}

// Covers both sides of the warning: three runs whose sigmoid falls and three on the same
// alternating data that must stay silent, because the sigmoid is fitted to the training records
// themselves or not at all.
TEST_F(BuildExtrasTest, ASigmoidThatFallsAsTheDecisionValueRisesIsWarnedAboutByItsPair) {
    // Classes a and b alternate along x, so a held-out record's nearest
    // training records are of the other class: out-of-fold decision values
    // point the wrong way and the sigmoid fitted to them falls. The c block
    // stands apart and its pairs stay the right way round.
    std::string alternating = "x,y\n";
    for (int i = 0; i < 40; ++i) alternating += std::to_string(i) + (i % 2 == 0 ? ",a\n" : ",b\n");
    std::string withBlock = alternating;
    // The c records lie at x = 100 to 119, far from the alternating records at 0 to 39.
    for (int i = 0; i < 20; ++i) withBlock += std::to_string(100 + i) + ",c\n";
    std::string flipped = "x,y\n";
    // The same x values with the two labels exchanged. Used as probability data, each record
    // contradicts what the model learned at that point, so the fitted sigmoid falls without any
    // folds.
    for (int i = 0; i < 40; ++i) flipped += std::to_string(i) + (i % 2 == 0 ? ",b\n" : ",a\n");
    const std::string two = Write("alt2.csv", alternating);
    const std::string contrary = Write("flipped.csv", flipped);
    const std::string three = Write("alt3.csv", withBlock);
    const std::string warning = "zansvm: warning: the probability sigmoid of the pair \"a\" / \"b\" of y falls as the "
                                "decision value rises: the probabilities contradict the votes";
    struct Case {
        std::vector<std::string> args;
        bool warned;
        std::string advice;
    };
    // Adding the c block widens the range of x from 39 to 119, which brings neighbours closer once
    // x is scaled. The RBF kernel depends on gamma times the squared distance, and (119 / 39)
    // squared is about 9.3, so a gamma of about 9.3 x 500 = 4650 keeps the same reach; the case
    // uses 4600. With --probability-data the advice begins right after the full stop, so no
    // --calibration-folds hint can come before it.
    const std::vector<Case> cases = {
        {{"--data", two, "--gamma", "500"}, true, "Try --calibration-folds 0, or another --C or --gamma"},
        {{"--data", three, "--gamma", "4600"}, true, "Try --calibration-folds 0, or another --C or --gamma"},
        {{"--data", two, "--gamma", "500", "--probability-data", contrary}, true, ". Try another --C or --gamma"},
        {{"--data", two, "--gamma", "500", "--probability-data", two}, false, ""},
        {{"--data", two, "--gamma", "500", "--calibration-folds", "0"}, false, ""},
        {{"--data", two, "--gamma", "500", "--no-probability"}, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"train", "--target", "y", "--C", "100", "-q", "--json", Path("s.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        const std::string json = ReadFile(Path("s.json"));
        // One comparison checks both directions: a missing warning fails the first three cases,
        // and an unexpected one fails the last three.
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << c.args[1] << "\n" << r.err;
        // The JSON summary has the key only when there is something to warn about, so its mere
        // presence is compared.
        EXPECT_EQ(json.find("\"warnings\"") != std::string::npos, c.warned) << json;
        if (c.warned) {
            EXPECT_NE(r.err.find(c.advice), std::string::npos) << r.err;
        }
        // Only the inverted pair is named.
        EXPECT_EQ(r.err.find("\"c\""), std::string::npos) << r.err;
    }
}

}  // namespace
