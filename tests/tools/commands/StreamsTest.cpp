// The tool in pipelines: `-` for standard input and output, the --json
// summary read back, and LIBSVM-format files, which train the same model
// as the same data in a CSV file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "ToolRunner.h"

using nlohmann::json;
using tooltest::Describe;
using tooltest::Example;
using tooltest::NumberAfter;
using tooltest::ReadFile;
using tooltest::RunOptions;
using tooltest::RunResult;
using tooltest::RunTool;

namespace {

// Runs the tool as a child process and checks that a result does not depend on the route its data
// took: file or stream, CSV or LIBSVM, printed text or JSON. The usual path is one run that writes
// files, a second run with one thing changed, and a comparison of the two results. RunTool hands
// back exit code, standard output and standard error; Stdin turns one run's output into the next
// run's input, and WithoutTimestamp removes the part of a model that differs between runs. Scoring
// runs come after the training run whose model they read. The files of a test live under the
// fixture's Path and Write.
std::string WithoutTimestamp(std::string pmml) {
    const std::size_t from = pmml.find("<Timestamp>");
    const std::size_t to = pmml.find("</Timestamp>");
    // The closing tag stays: "<Timestamp>T</Timestamp>" becomes "</Timestamp>". That is enough for
    // comparing two documents treated alike. A document lacking either tag comes back unchanged,
    // and the opening tag has to come first, since the count is a difference of unsigned
    // positions.
    if (from != std::string::npos && to != std::string::npos) pmml.erase(from, to - from);
    return pmml;
}

// Makes the receiving end of a pipeline: given the out of one RunResult, the next run reads it as
// its standard input. The remaining options keep their defaults.
RunOptions Stdin(const std::string& text) {
    RunOptions options;
    options.withStdin = true;
    options.stdinText = text;
    return options;
}

// Adds nothing to the fixture; the class exists because TEST_F takes the suite name from it.
class StreamsTest : public tooltest::ToolFixture {};

TEST_F(StreamsTest, DashReadsStandardInputAndWritesStandardOutputAlone) {
    const std::string iris = Example("iris.csv");
    // Both training runs start from these arguments and differ in the value of --pmml alone, so a
    // difference between the two documents can come only from the destination.
    const std::vector<std::string> train = {"train", "--data", iris, "--target", "species", "-q"};
    std::vector<std::string> toFile = train;
    toFile.insert(toFile.end(), {"--pmml", Path("m.pmml")});
    // Fatal on failure, because the comparisons and the second scoring run below read m.pmml.
    ASSERT_EQ(RunTool(toFile).exitCode, 0);
    std::vector<std::string> toStdout = train;
    toStdout.insert(toStdout.end(), {"--pmml", "-"});
    const RunResult pmml = RunTool(toStdout);
    ASSERT_EQ(pmml.exitCode, 0) << Describe(pmml);
    // Standard output holds the document alone; the summary is on standard error.
    EXPECT_EQ(WithoutTimestamp(pmml.out), WithoutTimestamp(ReadFile(Path("m.pmml"))));
    // The summary has moved to standard error because the document occupies standard output. The
    // piped training run further down writes its model to a file, and there the summary is looked
    // for in out.
    EXPECT_NE(pmml.err.find("Model: C-SVC"), std::string::npos) << pmml.err;
    EXPECT_NE(pmml.err.find("PMML: standard output"), std::string::npos) << pmml.err;

    // train --pmml - | score --model - --predictions -
    const RunResult scored =
        RunTool({"score", "--model", "-", "--data", iris, "--predictions", "-"}, Stdin(pmml.out));
    ASSERT_EQ(scored.exitCode, 0) << Describe(scored);
    // The same scoring with named files gives the reference. The predictions are then compared
    // byte for byte, as they carry no time stamp.
    ASSERT_EQ(RunTool({"score", "--model", Path("m.pmml"), "--data", iris, "--predictions", Path("p.csv")}).exitCode, 0);
    EXPECT_EQ(scored.out, ReadFile(Path("p.csv")));
    EXPECT_NE(scored.err.find("Model: standard input"), std::string::npos) << scored.err;
    EXPECT_NE(scored.err.find("Accuracy: "), std::string::npos) << scored.err;

    // The training data from a pipe makes the same model.
    const RunResult piped = RunTool({"train", "--data", "-", "--target", "species", "-q", "--pmml", Path("piped.pmml")},
                                    Stdin(ReadFile(iris)));
    ASSERT_EQ(piped.exitCode, 0) << Describe(piped);
    EXPECT_NE(piped.out.find("records of standard input"), std::string::npos) << piped.out;
    EXPECT_EQ(WithoutTimestamp(ReadFile(Path("piped.pmml"))), WithoutTimestamp(ReadFile(Path("m.pmml"))));
}

// Gives two options of one command the same standard stream and expects the refusal to name both.
// Input and output are each covered: three cases read twice, two write twice.
TEST_F(StreamsTest, SecondDashIsRefusedNamingBothOptions) {
    const std::string iris = Example("iris.csv");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The message is searched for within standard error, so a case may hold just its beginning.
    // The reason after the colon is spelled out once for reading and once for writing.
    const std::vector<Case> cases = {
        {{"train", "--data", "-", "--target", "species", "--score", "-"},
         "--data - and --score - are refused together: only one file can be read from standard input"},
        {{"train", "--data", iris, "--target", "species", "--probability-data", "-", "--score", "-"},
         "--probability-data - and --score - are refused together"},
        {{"train", "--data", iris, "--target", "species", "--score", iris, "--predictions", "-", "--json", "-"},
         "--predictions - and --json - are refused together: only one file can be written to standard output"},
        {{"score", "--model", "-", "--data", "-"}, "--model - and --data - are refused together"},
        {{"tune", "--data", iris, "--target", "species", "--plot", "-", "--json", "-"},
         "--plot - and --json - are refused together"},
    };
    for (const Case& c : cases) {
        // No input text is supplied, so the refusal has to follow from the arguments.
        const RunResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Describe(r);
        // A program further down the pipe must not receive half a document before the refusal.
        EXPECT_TRUE(r.out.empty()) << Describe(r);
    }
}

// Compares fields of the JSON document with fixed counts and with numbers that NumberAfter picks
// out of the printed summary. train writes the JSON to a file, so its summary is read from out;
// score and tune write it to standard output, so theirs is read from err.
TEST_F(StreamsTest, JsonSummaryReadsBackAsWhatThePrintedSummarySays) {
    // One record with an empty cell is left out of the training and not scored.
    const std::string data = Write("iris.csv", ReadFile(Example("iris.csv")) + "5.0,,1.5,0.2,setosa\n");
    // The two files swap roles. First the 151 records are trained on and the 150 complete ones
    // scored; later the complete ones are trained on and the 151 scored, so the same record shows
    // up under left_out and then under not_scored.
    const std::string clean = Example("iris.csv");
    const RunResult train = RunTool({"train", "--data", data, "--target", "species", "--cv", "3", "--score", clean,
                                     "--json", Path("train.json"), "-q"});
    ASSERT_EQ(train.exitCode, 0) << Describe(train);
    const json t = json::parse(ReadFile(Path("train.json")));
    EXPECT_EQ(t["command"], "train");
    EXPECT_EQ(t["model"]["type"], "csvc");
    EXPECT_EQ(t["model"]["kernel"], "rbf");
    // No --gamma is passed, so this is the value the tool picks for the four predictors of iris.
    EXPECT_DOUBLE_EQ(t["model"]["gamma"].get<double>(), 0.25);
    EXPECT_EQ(t["columns"]["target"]["name"], "species");
    EXPECT_EQ(t["columns"]["predictors"].size(), 4u);
    EXPECT_EQ(t["training"]["total"], 151);
    EXPECT_EQ(t["training"]["used"], 150);
    EXPECT_EQ(t["training"]["left_out"], 1);
    EXPECT_EQ(t["training"]["reasons"][0]["count"], 1);
    EXPECT_EQ(t["training"]["format"], "csv");
    EXPECT_EQ(t["cross_validation"]["folds"].size(), 3u);
    // The tolerance 5e-5 is half a unit of the fourth decimal, the largest rounding error of a
    // number printed with four decimals.
    EXPECT_NEAR(t["cross_validation"]["mean"].get<double>(), NumberAfter(train.out, "Cross-validation: accuracy "), 5e-5);
    const json& metrics = t["scoring"]["metrics"];
    EXPECT_EQ(t["scoring"]["scored"], 150);
    EXPECT_NEAR(metrics["accuracy"].get<double>(), NumberAfter(train.out, "Accuracy: "), 5e-5);
    // The counts are indexed by actual, then predicted class. All nine cells must add up to the
    // records measured, and the three cells with equal indices to the correct ones.
    int sum = 0, diagonal = 0;
    for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t p = 0; p < 3; ++p) sum += metrics["confusion_matrix"]["counts"][a][p].get<int>();
        diagonal += metrics["confusion_matrix"]["counts"][a][a].get<int>();
    }
    EXPECT_EQ(sum, metrics["records"].get<int>());
    EXPECT_EQ(diagonal, metrics["correct"].get<int>());
    EXPECT_GE(t["timings"]["total"].get<double>(), t["timings"]["build"].get<double>());

    // score --json - writes the document alone on standard output.
    ASSERT_EQ(RunTool({"train", "--data", clean, "--target", "species", "--pmml", Path("m.pmml"), "-q"}).exitCode, 0);
    const RunResult score = RunTool({"score", "--model", Path("m.pmml"), "--data", data, "--json", "-"});
    ASSERT_EQ(score.exitCode, 0) << Describe(score);
    // Parsing doubles as the check that the document stands alone: json::parse throws when other
    // text precedes or follows it.
    const json s = json::parse(score.out);
    EXPECT_EQ(s["model"]["support_vectors"].get<double>(), NumberAfter(score.err, "kernel, "));
    EXPECT_EQ(s["scoring"]["not_scored"], 1);
    ASSERT_EQ(s["scoring"]["reasons"].size(), 1u);
    EXPECT_EQ(s["scoring"]["reasons"][0]["count"], 1);
    EXPECT_EQ(s["scoring"]["reasons"][0]["first"].get<std::string>().rfind("line 152", 0), 0u) << s.dump();

    const RunResult tune = RunTool({"tune", "--data", clean, "--target", "species", "--C", "1,4", "--gamma", "0.1,1",
                                    "--folds", "3", "--json", "-", "-q"});
    ASSERT_EQ(tune.exitCode, 0) << Describe(tune);
    const json g = json::parse(tune.out);
    EXPECT_EQ(g["tune"]["metric"], "accuracy");
    // Two values of C times two of gamma make four grid points.
    EXPECT_EQ(g["tune"]["points"].size(), 4u);
    EXPECT_EQ(g["tune"]["best"]["C"].get<double>(), NumberAfter(tune.err, "Best: C "));
    EXPECT_NE(tune.err.find(g["tune"]["train_command"].get<std::string>()), std::string::npos) << tune.err;
}

// Rows of four features, many of them zero, and a label from them.
struct SparseData {
    // Starts with a header line; zeros are written out as 0.
    std::string csv;
    // Has no header. Each row is the label and then index:value pairs for the non-zero features,
    // so a row of zeros is a label alone.
    std::string libsvm;
};

// Builds both texts in one pass from the same strings, so that any difference in the trained
// models comes from reading the formats and not from rounding. The fixed seed repeats the same
// rows on each call for a given argument.
SparseData MakeSparse(bool regression) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    SparseData d{"label,f1,f2,f3,f4\n", ""};
    for (int r = 0; r < 80; ++r) {
        double x[4];
        // A feature is set to zero with probability 0.4, otherwise to a value from 0 to 10 with
        // two decimals: a draw of 0.73456 gives 734.56, rounded 735, stored 7.35. The six decimals
        // of std::to_string lose nothing of that.
        for (double& v : x) v = uniform(rng) < 0.4 ? 0.0 : std::round(uniform(rng) * 1000.0) / 100.0;
        // The fourth feature has no influence on the label, and the last term adds noise between 0
        // and 1.
        const double s = x[0] - x[1] + 0.5 * x[2] + uniform(rng);
        const std::string label = regression ? std::to_string(s) : (s > 1.5 ? "1" : "-1");
        d.csv += label;
        d.libsvm += label;
        for (int k = 0; k < 4; ++k) {
            const std::string value = x[k] == 0.0 ? "0" : std::to_string(x[k]);
            d.csv += "," + value;
            // LIBSVM indices count from 1, hence k + 1. The values 0, 2.5, 0, 0 become
            // ",0,2.500000,0,0" in the CSV row but just " 2:2.500000" here.
            if (x[k] != 0.0) d.libsvm += " " + std::to_string(k + 1) + ":" + value;
        }
        d.csv += "\n";
        d.libsvm += "\n";
    }
    return d;
}

TEST_F(StreamsTest, JsonSummaryOfANameThatIsNotUtf8ShowsTheReplacementCharacter) {
    // File names are bytes; the document must still be UTF-8 and the run must not end.
    const std::string iris = Example("iris.csv");
    // 0xB6 is a UTF-8 continuation byte without a lead byte, which makes the name invalid as
    // UTF-8.
    const std::string predictions = Path("p\xb6.csv");
    const RunResult train = RunTool({"train", "--data", iris, "--target", "species", "--score", iris, "--predictions",
                                     predictions, "--json", "-", "-q"});
    ASSERT_EQ(train.exitCode, 0) << Describe(train);
    const json t = json::parse(train.out);
    // EF BF BD is the UTF-8 form of U+FFFD. Only the JSON text is altered; the predictions are
    // still found under the original bytes.
    EXPECT_NE(t.dump().find("p\xef\xbf\xbd.csv"), std::string::npos) << train.out;
    EXPECT_FALSE(ReadFile(predictions).empty());
}

TEST_F(StreamsTest, LibsvmFileTrainsTheSameModelAsTheSameDataInCsv) {
    // The second pass overwrites the files of the first, so each comparison has to stay inside the
    // pass that wrote them.
    for (const bool regression : {false, true}) {
        const SparseData d = MakeSparse(regression);
        const std::string csv = Write("d.csv", d.csv);
        const std::string libsvm = Write("d.svm", d.libsvm);
        const std::vector<std::string> type = {"--type", regression ? "epsilon-svr" : "csvc"};
        // The tag names the output files, which keeps the CSV run and the LIBSVM run of one pass
        // apart. The training data is scored as well.
        const auto train = [&](const std::string& data, const std::string& tag, std::vector<std::string> extra) {
            std::vector<std::string> args = {"train", "--data", data, "--score", data, "--pmml", Path(tag + ".pmml"),
                                              "--predictions", Path(tag + ".csv"), "-q"};
            args.insert(args.end(), type.begin(), type.end());
            args.insert(args.end(), extra.begin(), extra.end());
            return RunTool(args);
        };
        // A CSV file needs its target named. The LIBSVM run passes none, and the header label, f1
        // to f4 makes the names in the two models agree.
        const RunResult fromCsv = train(csv, "csv", {"--target", "label"});
        ASSERT_EQ(fromCsv.exitCode, 0) << Describe(fromCsv);
        const RunResult fromLibsvm = train(libsvm, "libsvm", {"--json", Path("libsvm.json")});
        ASSERT_EQ(fromLibsvm.exitCode, 0) << Describe(fromLibsvm);
        const json summary = json::parse(ReadFile(Path("libsvm.json")));
        const json& metrics = summary["scoring"]["metrics"];
        if (regression) {
            EXPECT_NEAR(metrics["rmse"].get<double>(), NumberAfter(fromLibsvm.out, "RMSE: "), 5e-5);
            EXPECT_NEAR(metrics["mae"].get<double>(), NumberAfter(fromLibsvm.out, "MAE: "), 5e-5);
            EXPECT_NEAR(metrics["inside_interval"].get<double>(), NumberAfter(fromLibsvm.out, "interval: "), 5e-5);
        } else {
            EXPECT_NEAR(metrics["accuracy"].get<double>(), NumberAfter(fromLibsvm.out, "Accuracy: "), 5e-5);
        }
        EXPECT_EQ(WithoutTimestamp(ReadFile(Path("csv.pmml"))), WithoutTimestamp(ReadFile(Path("libsvm.pmml"))));
        // Absent entries are written as the 0 they stand for.
        EXPECT_EQ(ReadFile(Path("csv.csv")), ReadFile(Path("libsvm.csv")));
        // The stored model scores the LIBSVM file as train --score did, also read from a pipe.
        const RunResult scored = RunTool({"score", "--model", Path("libsvm.pmml"), "--data", "-", "--format", "libsvm",
                                          "--predictions", "-"},
                                         Stdin(d.libsvm));
        ASSERT_EQ(scored.exitCode, 0) << Describe(scored);
        // This run scores with the model read back from its file, the other straight after
        // training, so values may differ by 1e-12 instead of having to be equal.
        EXPECT_EQ(tooltest::CsvDifference(scored.out, ReadFile(Path("libsvm.csv")), 1e-12), "");
    }
}

TEST_F(StreamsTest, LibsvmTargetIsTheLabelAndUnknownFeaturesAreCounted) {
    const SparseData d = MakeSparse(false);
    const std::string libsvm = Write("d.libsvm", d.libsvm);
    // f1 is a feature, not the label, and so is refused. The later run names "label" explicitly,
    // which is accepted.
    const RunResult wrongTarget = RunTool({"train", "--data", libsvm, "--target", "f1", "-q"});
    EXPECT_EQ(wrongTarget.exitCode, 2);
    EXPECT_NE(wrongTarget.err.find("--target f1 is refused: the target of a LIBSVM file is its label"),
              std::string::npos)
        << wrongTarget.err;
    const RunResult noTarget = RunTool({"train", "--data", Write("d.csv", d.csv), "-q"});
    EXPECT_EQ(noTarget.exitCode, 2);
    EXPECT_NE(noTarget.err.find("--target is required"), std::string::npos) << noTarget.err;

    // A feature above the model's largest index: refused when non-zero, an absent entry when zero.
    const std::string scored = Write("s.svmlight", "1 1:2 6:0.5\n-1 2:1 6:0\n1 1:1 2:2\n");
    const RunResult r = RunTool({"train", "--data", libsvm, "--target", "label", "--score", scored, "--json",
                                 Path("s.json"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("Scored: 2 of 3 records of " + scored), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 with a value at an index above the model's largest, 4 (a feature the model does not "
                         "know) (first: line 1: index 6)"),
              std::string::npos)
        << r.err;
    const json s = json::parse(ReadFile(Path("s.json")));
    EXPECT_EQ(s["training"]["format"], "libsvm");
    EXPECT_EQ(s["scoring"]["reasons"][0]["count"], 1);
}

}  // namespace
