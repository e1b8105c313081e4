// `zansvm score` end to end: a model trained once and stored as PMML scores
// later exactly as `train --score` did, and a document it cannot evaluate is
// refused with its file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;
using tooltest::CsvDifference;
using tooltest::Describe;
using tooltest::Example;
using tooltest::Lines;
using tooltest::ReadFile;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::Split;

namespace {

// The lines of the tool's report from the first one starting with `from`.
std::string ReportFrom(const std::string& out, const std::string& from) {
    // The line break in the search text ties the match to the start of a line; the + 1 then leaves
    // it out of the result. The very first line of the output has no break before it and is not
    // found. The result runs to the end of the output and is empty if no line matches.
    const std::size_t at = out.find("\n" + from);
    return at == std::string::npos ? std::string() : out.substr(at + 1);
}

// Adds to the shared fixture a data set with categorical inputs, which the plain iris file lacks.
class ScoreToolTest : public tooltest::ToolFixture {
protected:
    // iris with a string categorical and a numeric categorical column.
    std::string IrisWithCategories() const {
        const std::vector<std::string> lines = Lines(ReadFile(Example("iris.csv")));
        // The two new columns come after species, so the target is no longer the last column.
        std::string text = lines[0] + ",size,batch\n";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> f = Split(lines[i]);
            // Size depends on whether the third column exceeds 4.5 and is text. Batch runs through
            // 2, 3, 1 and holds numbers, so it is treated as categories only because the test
            // names it with --categorical.
            text += lines[i] + "," + (std::stod(f[2]) > 4.5 ? "big" : "small") + "," + std::to_string(i % 3 + 1) + "\n";
        }
        return Write("iris_cat.csv", text);
    }
};

// One round of training and scoring. The name becomes the name of the stored model, and
// reportStart marks where the reports of train and score should begin to agree.
struct Workflow {
    const char* name;
    std::string data;  // empty: iris with categories
    std::vector<std::string> trainArgs;
    std::string reportStart;  // the first metrics line
};

// Trains, stores and scores each model in one run, then scores the same data from the stored
// document in a second run and compares predictions and metrics. The cases vary the target type,
// the kernel, the scaling and the probabilities.
TEST_F(ScoreToolTest, StoredModelScoresAsTrainingDid) {
    const std::vector<Workflow> cases = {
        {"iris", Example("iris.csv"), {"--target", "species"}, "Accuracy: "},
        {"categorical",
         "",
         {"--target", "species", "--categorical", "batch", "--kernel", "polynomial", "--gamma", "1", "--utf8"},
         "Accuracy: "},
        {"regressor",
         Example("diabetes.csv"),
         {"--target", "progression", "--type", "epsilon-svr", "--C", "100", "--gamma", "0.5", "--kernel", "sigmoid"},
         "RMSE: "},
        {"regressor_unscaled",
         Example("diabetes.csv"),
         {"--target", "progression", "--type", "epsilon-svr", "--no-scaling", "--no-probability", "--utf8"},
         "RMSE: "},
    };
    for (const Workflow& c : cases) {
        const std::string data = c.data.empty() ? IrisWithCategories() : c.data;
        const std::string pmml = Path(std::string(c.name) + ".pmml");
        // Both prediction files are overwritten in each round. The stored models have names of
        // their own, and the one named iris is used again after the loop.
        std::vector<std::string> args{"train", "--data",  data, "--quiet",       "--pmml",
                                      pmml,    "--score", data, "--predictions", Path("trained.csv")};
        args.insert(args.end(), c.trainArgs.begin(), c.trainArgs.end());
        const RunResult trained = RunTool(args);
        ASSERT_EQ(trained.exitCode, 0) << c.name << "\n" << Describe(trained);

        // Quiet like the training run: standard error then holds warnings only.
        const RunResult scored =
            RunTool({"score", "--model", pmml, "--data", data, "--predictions", Path("scored.csv"), "--quiet"});
        ASSERT_EQ(scored.exitCode, 0) << c.name << "\n" << Describe(scored);
        // The helper returns a description of the difference, empty when there is none. The
        // numbers may differ by 1e-9, since the stored document is evaluated by a separate run.
        EXPECT_EQ(CsvDifference(ReadFile(dir / "scored.csv"), ReadFile(dir / "trained.csv"), 1e-9), "") << c.name;
        // Without this check, two reports that both lack the metrics would yield two empty texts
        // and pass as equal.
        EXPECT_FALSE(ReportFrom(scored.out, c.reportStart).empty()) << c.name << "\n" << scored.out;
        EXPECT_EQ(ReportFrom(scored.out, c.reportStart), ReportFrom(trained.out, c.reportStart)) << c.name;
        EXPECT_EQ(scored.err, "") << c.name;
    }

    // Records it cannot score keep empty result cells; no target, no metrics.
    const std::string partial = Write("partial.csv",
                                      "petal_width,sepal_length,sepal_width,petal_length\n"
                                      "0.2,5.1,3.5,1.4\n"
                                      "0.2,,3.5,1.4\n"
                                      "0.2,5.1,wide,1.4\n");
    // The records have their columns in another order than the training file and no species, so
    // the inputs have to be matched by name.
    const RunResult r =
        RunTool({"score", "--model", Path("iris.pmml"), "--data", partial, "--predictions", Path("p.csv")});
    // Records that cannot be scored do not make the run fail; they are counted and explained in
    // the output instead.
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const std::vector<std::string> lines = Lines(ReadFile(dir / "p.csv"));
    // The header and all three records: the two that could not be scored keep their rows, so the
    // output still lines up with the input.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "petal_width,sepal_length,sepal_width,petal_length,predicted,probability_setosa,"
              "probability_versicolor,probability_virginica");
    // Index 4 is the first result cell, after the four input columns.
    EXPECT_EQ(Split(lines[1])[4], "setosa");
    // The four commas at the end are the empty prediction and the three empty probabilities. The
    // input cells are repeated unchanged, even the empty one.
    EXPECT_EQ(lines[2], "0.2,,3.5,1.4,,,,");
    EXPECT_EQ(lines[3], "0.2,5.1,wide,1.4,,,,");
    EXPECT_NE(r.out.find("Scored: 1 of 3 records"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Accuracy"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("2 of 3 records of " + partial + " were not scored"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the value of \"sepal_length\" is missing (first: line 3)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text in the continuous column \"sepal_width\" (first: line 4: \"wide\")"), std::string::npos)
        << r.err;
}

// One faulty document and the message it must cause. It is either a stored model with one piece of
// text exchanged or a whole document written out in the table.
struct BadDocument {
    const char* name;
    std::string from;  // replaced in a stored iris model; empty: `to` is the whole document
    std::string to;
    std::string lineOf;  // the fault's line is this text's in the stored model (empty: the replaced text's)
    int line;            // otherwise: the fault's line; 0: none, -1: some line
    std::string message;
};

// Feeds score a series of damaged, foreign or hostile documents and checks that each is refused
// with exit code 2, the path, the line where there is one, and the reason.
TEST_F(ScoreToolTest, RefusedDocumentsNameFileLineAndFault) {
    const std::string data = Example("iris.csv");
    const std::string good = Path("good.pmml");
    ASSERT_EQ(RunTool({"train", "--data", data, "--target", "species", "--quiet", "--pmml", good}).exitCode, 0);
    // Kept in memory as the source of the altered documents, and used at the end to show that the
    // file was not changed.
    const std::string document = ReadFile(good);
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML [\n <!ENTITY a \"aaaaaaaaaa\">\n <!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">\n <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n<PMML>&d;</PMML>\n";
    // Some faults concern the model as a whole, and their message carries the line of this opening
    // tag instead of the line that was altered.
    const std::string model = "<SupportVectorMachineModel ";
    // Where a piece is replaced, the line in the table is ignored and looked up in the stored
    // model. The replacements contain no line breaks, so the line numbers of the stored model also
    // hold for the altered one.
    const std::vector<BadDocument> cases = {
        {"tree.pmml", "",
         "<?xml version=\"1.0\"?>\n<PMML version=\"3.1\" xmlns=\"http://www.dmg.org/PMML-3_1\">\n<DataDictionary/>\n"
         "<TreeModel functionName=\"classification\"/>\n</PMML>\n",
         "", 4, "the document holds a TreeModel, not a SupportVectorMachineModel"},
        {"missing-field.pmml", "<DataField name=\"petal_width\" optype=\"continuous\" dataType=\"double\"/>", "",
         "<MiningField name=\"petal_width\"", 0, "MiningField \"petal_width\" names no DataField"},
        {"mistyped-field.pmml", "<DataField name=\"sepal_width\" optype=\"continuous\"",
         "<DataField name=\"sepal_width\" optype=\"categorical\"", "<NormContinuous field=\"sepal_width\">", 0,
         "field \"sepal_width\" has optype \"categorical\"; it is used as a continuous field"},
        {"no-kernel.pmml", "<RadialBasisKernelType ", "<Extension ", model, 0,
         "SupportVectorMachineModel has no kernel element"},
        {"some-probabilities.pmml", "<ProbabilityParameter ", "<Extension ", model, 0,
         "only some SupportVectorMachine elements have probability parameters"},
        {"bad-number.pmml", "<LinearNorm orig=\"2\" norm=\"0\"/>", "<LinearNorm orig=\"two\" norm=\"0\"/>", "", 0,
         "LinearNorm attribute orig = \"two\" is not a finite number"},
        {"dangling-vector.pmml", "<SupportVector vectorId=\"vec1\"/>", "<SupportVector vectorId=\"vec0\"/>", "", 0,
         "vectorId \"vec0\" names no VectorInstance"},
        {"undeclared-entity.pmml", "<Header ", "<Header note=\"&xxe;\" ", "", 0, "not well-formed XML: Entity 'xxe'"},
        {"truncated.pmml", "", document.substr(0, document.size() / 2), "", -1, "not well-formed XML"},
        {"broken.pmml", "", "<?xml version=\"1.0\"?>\n<PMML>\n<Header>\n</Data>\n</PMML>\n", "", 4,
         "not well-formed XML: Opening and ending tag mismatch"},
        {"not-pmml.pmml", "", "<html>\n<body/>\n</html>\n", "", 1, "the root element \"html\" is not PMML"},
        {"empty.pmml", "", "", "", 0, "the document is empty"},
        {"billion-laughs.pmml", "", laughs, "", 2, "a document type declaration (DOCTYPE) is not accepted"},
        {"external-entity.pmml", "",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML SYSTEM \"file:///etc/passwd\">\n<PMML>&x;</PMML>\n", "", 2,
         "a document type declaration (DOCTYPE) is not accepted"},
    };
    auto lineOf = [&](const std::string& text) {
        const std::size_t at = document.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return 1 + static_cast<int>(std::count(document.begin(), document.begin() + static_cast<long>(at), '\n'));
    };
    for (const BadDocument& c : cases) {
        std::string text = c.to;
        int line = c.line;
        if (!c.from.empty()) {
            const std::size_t at = document.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.name;
            text = document;
            // Only the first occurrence is exchanged. For the probability parameters this leaves
            // those of the other pairs in place, which is the very fault that case needs.
            text.replace(at, c.from.size(), c.to);
            line = lineOf(c.lineOf.empty() ? c.from : c.lineOf);
        }
        const std::string path = Write(c.name, text);
        const RunResult r = RunTool({"score", "--model", path, "--data", data, "--predictions", Path("out.csv")});
        EXPECT_EQ(r.exitCode, 2) << c.name << "\n" << Describe(r);
        // The expected start takes one of three forms: "path:4: " for a known line, "path: " when
        // the message has no line, and "path:" alone when some line is expected but its number is
        // not fixed.
        std::string where = "zansvm: " + path + ":";
        if (line > 0) where += std::to_string(line) + ": ";
        if (line == 0) where.back() = ':', where += ' ';
        const std::size_t at = r.err.find(where);
        EXPECT_NE(at, std::string::npos) << c.name << " expects " << where << "\n" << r.err;
        if (line < 0 && at != std::string::npos) {
            // For the truncated document the position of the fault depends on the length of the
            // model, so the test only asks that a digit follows the colon.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(r.err[at + where.size()]))) << r.err;
        }
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        // The refusal comes before any predictions are written, so no output file is left behind.
        EXPECT_FALSE(fs::exists(dir / "out.csv")) << c.name;
    }
    // A path that does not exist is refused with the same exit code, and the message has no line
    // number.
    const RunResult missing = RunTool({"score", "--model", Path("missing.pmml"), "--data", data});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find(Path("missing.pmml") + ": cannot open the file"), std::string::npos) << missing.err;

    // The predictions never overwrite the model.
    const RunResult over = RunTool({"score", "--model", good, "--data", data, "--predictions", good});
    EXPECT_EQ(over.exitCode, 2);
    EXPECT_NE(over.err.find("--predictions " + good + " would overwrite the input file"), std::string::npos) << over.err;
    // The model is still byte for byte what it was after training, so the refusal came before the
    // file was opened for writing.
    EXPECT_EQ(ReadFile(good), document);

}

// Without probabilities the winner is decided by the votes of the class pairs, so training and the
// evaluation of the stored document have to count them, and settle ties, in the same way.
TEST_F(ScoreToolTest, WithoutProbabilitiesTheLibraryAndTheEvaluatorPredictTheSameVoteWinners) {
    // Overlapping classes, so that pairs disagree and the votes decide.
    const std::string data = Example("iris.csv");
    // Two widths of the kernel give two different sets of decision values to vote with. The files
    // are written anew for each.
    for (const char* gamma : {"0.25", "4"}) {
        const std::string plain = Path("plain.pmml");
        const RunResult trained = RunTool({"train", "--data", data, "--target", "species", "--quiet", "--gamma", gamma,
                                           "--no-probability", "--pmml", plain, "--score", data, "--predictions",
                                           Path("trained.csv")});
        ASSERT_EQ(trained.exitCode, 0) << Describe(trained);
        EXPECT_NE(trained.out.find("Calibration: none (--no-probability: the classifier predicts by the votes of its "
                                   "pairs)"),
                  std::string::npos)
            << trained.out;
        const RunResult scored = RunTool({"score", "--model", plain, "--data", data, "--predictions", Path("scored.csv")});
        ASSERT_EQ(scored.exitCode, 0) << Describe(scored);
        EXPECT_NE(scored.out.find("no probabilities: predicted by the votes of its pairs"), std::string::npos)
            << scored.out;
        const std::string predictions = ReadFile(dir / "trained.csv");
        // The result is a single column; no probability columns appear, not even empty ones.
        EXPECT_EQ(Lines(predictions)[0], "sepal_length,sepal_width,petal_length,petal_width,species,predicted");
        // Compared as exact text, without a tolerance, because the predictions are category names
        // and the other cells are copied from the input.
        EXPECT_EQ(ReadFile(dir / "scored.csv"), predictions) << gamma;
        // The two reports differ in what comes before the metrics, so they are compared from the
        // accuracy to the end.
        EXPECT_EQ(trained.out.substr(trained.out.find("Accuracy: ")), scored.out.substr(scored.out.find("Accuracy: ")));
    }
}

}  // namespace
