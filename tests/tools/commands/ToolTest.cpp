// The zansvm tool end to end: it is run as a user would run it, on the
// example data and on generated and malformed files.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolFixture.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;
using tooltest::Describe;
using tooltest::Example;
using tooltest::Lines;
using tooltest::NumberAfter;
using tooltest::ReadFile;
using tooltest::RunOptions;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::Split;
using tooltest::ValidPmml;

namespace {

// MemAvailable of /proc/meminfo in bytes; 0 when unknown.
double AvailableMemory() {
    // Reads the file as a key followed by the rest of its line. If the file cannot be opened, the
    // key is not there or its number does not parse, the stream runs out or fails and the result
    // is 0.
    std::ifstream in("/proc/meminfo");
    for (std::string key; in >> key;) {
        double kilobytes = 0.0;
        // The file gives kilobytes, hence the factor 1024.
        if (key == "MemAvailable:" && in >> kilobytes) return kilobytes * 1024.0;
        // Drops the number and unit of a line that is not wanted, so the next extraction starts at
        // a key again.
        in.ignore(1 << 10, '\n');
    }
    return 0.0;
}

// Records of a two-class file whose kernel matrix needs four times the available memory.
std::string TooManyRecords() {
    // With M bytes available, 2 * sqrt(M / 4) is sqrt(M), so the matrix has a little over M
    // entries, and four bytes an entry make the fourfold. For M = 16e9 that is 126491 + 1000 =
    // 127491 records. When the memory is unknown, just the 1000 remain. The addition also leaves a
    // margin if memory is freed before the tool measures it.
    const auto n = static_cast<std::size_t>(2.0 * std::sqrt(AvailableMemory() / 4.0)) + 1000;
    std::string text = "a,y\n";
    // The labels alternate so that both classes are present, and the predictor repeats after 97
    // values, which keeps the text short however many records there are.
    for (std::size_t i = 0; i < n; ++i) text += std::to_string(i % 97) + (i % 2 ? ",p\n" : ",q\n");
    return text;
}

// A quoted field of 65 lines of 1 MB each, on the third line.
std::string LongQuotedField() {
    std::string text = "a,y\n1,p\n2,\"";
    // Each line is 1048577 bytes with its line break, well below the limit of 67108864. The 65
    // together are 68157505, so it is the field as a whole that is too long, not a line.
    for (int i = 0; i < 65; ++i) text += std::string(std::size_t{1} << 20, 'x') + "\n";
    // The quote is closed and the record has its two fields, which leaves the length as the one
    // thing to complain about.
    return text + "\"\n";
}

using ToolTest = tooltest::ToolFixture;

// Trains and scores on the same file, then works the accuracy out again from the predictions file
// and compares it with the printed one. This ties the summary, the predictions and the class order
// together.
TEST_F(ToolTest, ClassifierOnIrisScoresExportsAndReportsProgressPerStage) {
    const RunResult r = RunTool({"train", "--data", Example("iris.csv"), "--target", "species", "--score",
                                 Example("iris.csv"), "--predictions", Path("pred.csv"), "--pmml", Path("iris.pmml")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const double accuracy = NumberAfter(r.out, "Accuracy: ");
    EXPECT_GE(accuracy, 0.9) << r.out;
    EXPECT_NE(r.out.find("Confusion matrix (rows: actual species, columns: predicted):"), std::string::npos);
    // Comparing the whole directory, not just looking for the two files, also catches a temporary
    // file left behind.
    EXPECT_EQ(Entries(), (std::set<std::string>{"iris.pmml", "pred.csv"}));

    const std::vector<std::string> lines = Lines(ReadFile(dir / "pred.csv"));
    // The header and 150 records.
    ASSERT_EQ(lines.size(), 151u);
    EXPECT_EQ(lines[0],
              "sepal_length,sepal_width,petal_length,petal_width,species,predicted,probability_setosa,"
              "probability_versicolor,probability_virginica");
    // Has to be in the order of the three probability columns, because the index of the largest
    // probability is used to look up the name here.
    const std::vector<std::string> species{"setosa", "versicolor", "virginica"};
    int correct = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i]);
        // Fatal, since the fields up to index 8 are read next: 4 is the actual species, 5 the
        // predicted one, 6 to 8 the probabilities.
        ASSERT_EQ(f.size(), 9u) << lines[i];
        const double p[3] = {std::stod(f[6]), std::stod(f[7]), std::stod(f[8])};
        EXPECT_NEAR(p[0] + p[1] + p[2], 1.0, 1e-9) << lines[i];
        // The predicted class is the most probable one: the columns are in category order.
        const auto best = std::max_element(p, p + 3) - p;
        EXPECT_EQ(f[5], species[static_cast<std::size_t>(best)]) << lines[i];
        if (f[5] == f[4]) ++correct;
    }
    // The printed accuracy is rounded, so it is compared within 1e-4: 147 correct records, for
    // instance, would be 0.98.
    EXPECT_NEAR(accuracy, correct / 150.0, 1e-4);

    EXPECT_TRUE(ValidPmml(dir / "iris.pmml"));
    EXPECT_NE(ReadFile(dir / "iris.pmml").find("SupportVectorMachineModel"), std::string::npos);

    // Not a terminal: one line per finished stage, in build order.
    std::size_t at = 0;
    // Each search begins where the previous stage was found, so a line that is present but out of
    // order fails too.
    for (const char* stage : {"training data read (stage 0, ", "kernel matrix computed (stage 2, ",
                              "classifier trained (stage 4, ", "PMML document written (stage 6, "}) {
        const std::size_t next = r.err.find(stage, at);
        ASSERT_NE(next, std::string::npos) << stage << "\n" << r.err;
        at = next;
    }
    // The live progress line is redrawn with carriage returns; none may reach a log or a pipe.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

// Checks the regressor in the same way as the classifier: the root mean square error is computed
// again from the predictions file, and each record's interval must contain its own prediction.
TEST_F(ToolTest, RegressorOnDiabetesWritesIntervalsAndUtf8Pmml) {
    const RunResult r = RunTool({"train", "--data", Example("diabetes.csv"), "--target", "progression", "--type",
                                 "epsilon-svr", "--C", "100", "--gamma", "0.5", "--score", Example("diabetes.csv"),
                                 "--predictions", Path("pred.csv"), "--pmml", Path("d.pmml"), "--utf8", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(r.err, "");  // --quiet
    const double rmse = NumberAfter(r.out, "RMSE: ");
    const double mae = NumberAfter(r.out, "MAE: ");
    EXPECT_LT(rmse, 60.0) << r.out;  // the target's own spread is about 77
    // Holds for any set of errors: the mean of absolute values cannot exceed the root of the mean
    // square.
    EXPECT_LE(mae, rmse);
    // The number is a fraction, not a percentage. The bound is far below 0.95, so small changes in
    // the fit do not fail the test.
    EXPECT_GE(NumberAfter(r.out, "Inside the 95% interval: "), 0.8) << r.out;

    const std::vector<std::string> lines = Lines(ReadFile(dir / "pred.csv"));
    // The header and 442 records, the same 442 that divides the sum of squares below.
    ASSERT_EQ(lines.size(), 443u);
    EXPECT_EQ(lines[0], "age,sex,bmi,bp,s1,s2,s3,s4,s5,s6,progression,predicted,std_dev,ci_lower,ci_upper");
    double squares = 0.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i]);
        ASSERT_EQ(f.size(), 15u) << lines[i];
        // Ten predictors fill the fields 0 to 9. The target is 10, then come prediction, standard
        // deviation and the two ends of the interval at 13 and 14.
        const double y = std::stod(f[10]), pred = std::stod(f[11]), sd = std::stod(f[12]);
        EXPECT_GT(sd, 0.0);
        EXPECT_LE(std::stod(f[13]), pred);
        EXPECT_GE(std::stod(f[14]), pred);
        squares += (pred - y) * (pred - y);
    }
    EXPECT_NEAR(rmse, std::sqrt(squares / 442.0), 1e-3);

    const std::string pmml = ReadFile(dir / "d.pmml");
    EXPECT_NE(pmml.find("encoding=\"UTF-8\""), std::string::npos) << pmml.substr(0, 100);
    EXPECT_TRUE(ValidPmml(dir / "d.pmml"));
}

// Rewrites iris with harder CSV syntax but the same numbers, then uses it for training and
// scoring. The accuracy shows that the values survived, the predictions file that the cells are
// quoted again on output.
TEST_F(ToolTest, ReadsByteOrderMarkCrlfAndQuotedFields) {
    // iris with a BOM, CRLF line ends, quoted names holding commas, doubled
    // quotes and line breaks in an ignored column.
    const std::vector<std::string> lines = Lines(ReadFile(Example("iris.csv")));
    // The byte order mark sits directly before a quoted name. If it were not skipped, the quote
    // would fall inside an unquoted field, which is an input error.
    std::string text = "\xEF\xBB\xBF\"sepal length\",sepal_width,petal_length,petal_width,species,note\r\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f = Split(lines[i]);
        // Odd records get the note a "big", a line break and one; even records get an empty note.
        // The species turns into "Iris setosa, wild", so its comma has to be read as text and not
        // as a separator.
        text += "\"" + f[0] + "\"," + f[1] + "," + f[2] + "," + f[3] + ",\"Iris " + f[4] + ", wild\"," +
                (i % 2 ? "\"a \"\"big\"\"\r\none\"" : "") + "\r\n";
    }
    const std::string data = Write("quoted.csv", text);
    const RunResult r = RunTool({"train", "--data", data, "--target", "species", "--ignore", "note", "--score", data,
                                 "--predictions", Path("pred.csv")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_GE(NumberAfter(r.out, "Accuracy: "), 0.9) << r.out;
    EXPECT_NE(r.out.find("Predictors: sepal length, sepal_width, petal_length, petal_width"), std::string::npos) << r.out;
    const std::string pred = ReadFile(dir / "pred.csv");
    // The byte order mark is not copied to the output. "sepal length" loses its quotes because a
    // space does not need them, while the probability column keeps them for its comma.
    EXPECT_EQ(pred.rfind("sepal length,sepal_width,petal_length,petal_width,species,note,predicted,"
                         "\"probability_Iris setosa, wild\",",
                         0),
              0u)
        << pred.substr(0, 200);
    // The first record comes back with its cells quoted as needed.
    EXPECT_NE(pred.find("\n5.1,3.5,1.4,0.2,\"Iris setosa, wild\",\"a \"\"big\"\"\r\none\",\"Iris setosa, wild\","),
              std::string::npos)
        << pred.substr(0, 400);
}

struct BadInput {
    // The name of a file to create, or an absolute path to be read in place.
    const char* file;
    // A std::string and not a C string, because some contents hold NUL bytes.
    std::string content;
    std::vector<std::string> extra;
    std::string message;  // expected after "zansvm: " + the file's path
};

TEST_F(ToolTest, MalformedInputIsAnInputErrorNamingFileLineAndColumn) {
    // Positions are line and then column, both counted from 1: in 1,"2"x,p the x is the sixth
    // byte, hence :2:6. Texts with a NUL carry an explicit length, 8 for the UTF-16 ones and 14
    // for nul.csv, as the conversion from a literal would stop at the NUL. The UTF-16 literals are
    // split after \xFE because the following a would be taken as another hex digit.
    const std::vector<BadInput> cases = {
        {"empty.csv", "", {}, ": the file is empty"},
        {"bom-only.csv", "\xEF\xBB\xBF", {}, ": the file is empty"},
        {"blank-lines.csv", "\n\r\n\n", {}, ": the file is empty"},
        {"header-only.csv", "a,b,y\r\n", {}, ": the file holds a header but no record"},
        {"ragged.csv", "a,b,y\n1,2,p\n3,4\n", {}, ":3: the record has 2 fields, the header has 3"},
        {"long-row.csv", "a,b,y\n1,2,p,9\n", {}, ":2: the record has 4 fields, the header has 3"},
        {"unclosed.csv", "a,b,y\n1,\"2,p\n3,4,q\n", {}, ":2:3: the quoted field opened here is never closed"},
        {"after-quote.csv", "a,b,y\n1,\"2\"x,p\n", {}, ":2:6: text after the closing quote of a field"},
        {"stray-quote.csv", "a,b,y\n1,2\"3,p\n", {}, ":2:4: a quote inside an unquoted field"},
        {"utf16.csv", std::string("\xFF\xFE" "a\0,\0y\0", 8), {}, ": the file is UTF-16 text"},
        {"utf16-latin1.csv", std::string("\xFF\xFE" "a\0,\0y\0", 8), {"--encoding", "latin1"}, ": the file is UTF-16 text"},
        {"duplicate.csv", "a,a,y\n1,2,p\n", {}, ":1: column 2: the name \"a\" is also the name of column 1"},
        {"unnamed.csv", "a,,y\n1,2,p\n", {}, ":1: column 2 of the header has no name"},
        {"text.csv", "a,b,y\n1,2,p\n3,x,q\n", {"--continuous", "b"}, ":3: column 2 \"b\": \"x\" is not a number"},
        {"svr-text.csv", "a,y\n1,2\n3,high\n", {"--type", "epsilon-svr"}, ":3: column 2 \"y\": \"high\" is not a number"},
        {"empty-target.csv", "a,y\n1,\n2, \n", {}, ": the target column \"y\" is empty"},
        {"one-class.csv", "a,y\n1,p\n2,p\n", {}, ": the target \"y\" has only one value (\"p\")"},
        // Text no PMML document can hold, refused before the build.
        {"latin1-name.csv", "a,caf\xE9,y\n1,2,p\n", {}, ":1:6: column 2 of the header: the byte 0xE9 is not UTF-8 text "
                                                       "(for an ISO-8859-1 file, use --encoding latin1)"},
        {"latin1-category.csv", "a,b,y\n1,2,p\n3,4,\"bl\xE9\"\n", {}, ":3:8: column 3 \"y\": the byte 0xE9 is not UTF-8"},
        {"nul.csv", std::string("a,b,y\n1,x\0z,p\n", 14), {}, ":2:4: column 2 \"b\": a NUL byte"},
        {"control.csv", "a,b,y\n1,x\x01,p\n", {}, ":2:4: column 2 \"b\": the control character 0x01"},
        {"noncharacter.csv", "a,b,y\n1,\xEF\xBF\xBF,p\n", {}, ":2:3: column 2 \"b\": the non-character U+FFFE or U+FFFF"},
        {"overlong.csv", "a,b,y\n1,\xC0\xAF,p\n", {}, ":2:3: column 2 \"b\": the byte 0xC0 is not UTF-8"},
        {"surrogate.csv", "a,b,y\n1,\xED\xA0\x80,p\n", {}, ":2:3: column 2 \"b\": the byte 0xED is not UTF-8"},
        {"truncated.csv", "a,b,y\n1,2,p\xE2\x82\n", {}, ":2:6: column 3 \"y\": the byte 0xE2 is not UTF-8"},
        {"quoted-lines.csv", "a,b,y\n1,\"one\r\ntwo\xFF\",p\n", {}, ":3:4: column 2 \"b\": the byte 0xFF is not UTF-8"},
        {"extra-field.csv", "a,y\n1,p,\xFF\n", {}, ":2:5: column 3: the byte 0xFF is not UTF-8"},
        // Sources without an end, or without line breaks.
        {"/dev/zero", "", {}, ":1: the line is longer than 64 MB (67108864 bytes)"},
        {"long-cell.csv", LongQuotedField(), {}, ":3: the quoted field that starts on this line is longer than 64 MB"},
        // Limits said before the work.
        {"too-many.csv", TooManyRecords(), {}, ": the kernel matrix of "},
    };
    for (const BadInput& c : cases) {
        // A path names a special file that is read as it is.
        const std::string data = c.file[0] == '/' ? std::string(c.file) : Write(c.file, c.content);
        // The same output is requested in each case, so one look at the directory after the loop
        // covers them all.
        std::vector<std::string> args{"train", "--data", data, "--target", "y", "--pmml", Path("out.pmml")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2) << c.file << "\n" << Describe(r);
        // The message must follow the path directly, which pins the position as well as the
        // wording.
        EXPECT_NE(r.err.find("zansvm: " + data + c.message), std::string::npos) << c.file << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.file;
    }
    const RunResult missing = RunTool({"train", "--data", Path("missing.csv"), "--target", "y"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find(Path("missing.csv") + ": cannot open"), std::string::npos) << missing.err;
    // Checked after all the runs: no refused input may have produced a model.
    EXPECT_EQ(Entries().count("out.pmml"), 0u);
}

// A score file is used after training, yet its errors have to be reported first, before time is
// spent on the model. Two kinds are tried: a record of the wrong length and a predictor that is
// not there.
TEST_F(ToolTest, MalformedScoreFileStopsBeforeTrainingAndWritesNothing) {
    const std::string score = Write("score.csv", "sepal_length,sepal_width,petal_length,petal_width\n5,3,1\n");
    const RunResult r = RunTool({"train", "--data", Example("iris.csv"), "--target", "species", "--score", score,
                                 "--predictions", Path("pred.csv"), "--pmml", Path("iris.pmml")});
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_NE(r.err.find(score + ":2: the record has 3 fields, the header has 4"), std::string::npos) << r.err;
    // Progress is not silenced in this run, so the missing stage text shows that the build had not
    // got that far.
    EXPECT_EQ(r.err.find("kernel matrix"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), std::set<std::string>{"score.csv"});

    const std::string noColumn = Write("partial.csv", "sepal_length,species\n5,setosa\n");
    const RunResult r2 = RunTool({"train", "--data", Example("iris.csv"), "--target", "species", "--score", noColumn});
    EXPECT_EQ(r2.exitCode, 2);
    // The file has sepal_length but none of the other three predictors; the first one missing is
    // named.
    EXPECT_NE(r2.err.find(noColumn + ": the predictor column \"sepal_width\" of the model is missing"), std::string::npos)
        << r2.err;
}

// Adds one group of bad options at a time to a command line that is otherwise complete, so the
// expected message can only be caused by that group.
TEST_F(ToolTest, RefusedOptionsAreUsageErrorsNamingTheOptionAndRange) {
    const std::string iris = Example("iris.csv");
    // The second member is a part of the expected error text. The numeric cases try the excluded
    // end of a range, a negative, infinity, text and an integer too large for 32 bits. 0x10 is
    // there because the C library's number parsing would accept it as 16. A trailing comma in
    // --class-weight yields an empty last item, which is why that message quotes "".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--C", "0"}, "--C 0 is refused: the accepted range is C > 0"},
        {{"--C", "-1"}, "--C -1 is refused: the accepted range is C > 0"},
        {{"--C", "inf"}, "--C inf is refused: the accepted range is C > 0, finite"},
        {{"--C", "nan"}, "--C nan is refused"},
        {{"--C", "abc"}, "--C abc is refused: the accepted range is C > 0, finite"},
        {{"--C", "0x10"}, "--C 0x10 is refused: the accepted range is C > 0, finite"},
        {{"--gamma", "0"}, "--gamma 0 is refused: the accepted range is gamma > 0"},
        {{"--degree", "0"}, "--degree 0 is refused: the accepted range is an integer degree >= 1"},
        {{"--degree", "2.5"}, "--degree 2.5 is refused: the accepted range is an integer degree >= 1"},
        {{"--degree", "99999999999"}, "--degree 99999999999 is refused: the accepted range is an integer degree >= 1"},
        {{"--epsilon", "-0.5"}, "--epsilon -0.5 is refused: the accepted range is epsilon > 0"},
        {{"--tolerance", "0"}, "--tolerance 0 is refused: the accepted range is tolerance > 0"},
        {{"--tau", "0"}, "--tau 0 is refused: the accepted range is tau > 0"},
        {{"--coef0", "inf"}, "--coef0 inf is refused: the accepted range is any finite number"},
        {{"--coef0", "x"}, "--coef0 x is refused: the accepted range is any finite number"},
        {{"--upper", " "}, "--upper \" \" is refused: the accepted range is a finite number above --lower"},
        {{"--lower", "1", "--upper", "1"}, "the accepted range is --lower < --upper"},
        {{"--kernel", "cubic"}, "--kernel: cubic not in {linear,polynomial,rbf,sigmoid}"},
        {{"--type", "nu-svc"}, "--type: nu-svc not in {csvc,epsilon-svr}"},
        {{"--predictions", "p.csv"}, "--predictions requires --score"},
        {{"--utf8"}, "--utf8 requires --pmml"},
        {{"--no-probability", "--probability-data", iris}, "--probability-data excludes --no-probability"},
        {{"--class-weight", "setosa=2,rose=1"},
         "--class-weight \"rose=1\" is refused: \"rose\" is no category of species (setosa, versicolor, virginica)"},
        {{"--class-weight", "setosa=0"}, "--class-weight \"setosa=0\" is refused: the accepted range is W > 0, finite"},
        {{"--class-weight", "setosa=inf"}, "--class-weight \"setosa=inf\" is refused: the accepted range is W > 0"},
        {{"--class-weight", "setosa=2, setosa =3"}, "category \"setosa\" is named twice"},
        {{"--class-weight", "setosa"}, "--class-weight \"setosa\" is refused: the accepted forms are NAME=W,... and "
                                       "balanced"},
        {{"--class-weight", "setosa=2,"}, "--class-weight \"\" is refused: the accepted forms are NAME=W,..."},
        {{"--type", "epsilon-svr", "--class-weight", "balanced"}, "--class-weight is refused for a regressor"},
        {{"--calibration-folds", "1"}, "--calibration-folds 1 is refused: the accepted values are 0"},
        {{"--calibration-folds", "-2"}, "--calibration-folds -2 is refused: the accepted range is an integer >= 0"},
        {{"--calibration-folds", "x"}, "--calibration-folds x is refused"},
        {{"--categorical", "colour"}, "--categorical: \"colour\" is not a column of " + iris},
        {{"--ignore", "species"}, "--ignore: the target \"species\" cannot be ignored"},
        {{"--continuous", "species"}, "--continuous: the target \"species\" of a classifier is categorical"},
        {{"--continuous", "petal_width", "--ignore", "petal_width"}, "named by both --continuous and --ignore"},
        {{"--pmml", iris}, "would overwrite the input file of --data"},
        {{"--bogus"}, "--bogus"},
    };
    for (const auto& [extra, message] : cases) {
        std::vector<std::string> args{"train", "--data", iris, "--target", "species"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunOptions options;
        // One case names p.csv without a directory. Running inside the test directory means that a
        // file written by mistake would show up in Entries.
        options.workDir = dir.string();
        const RunResult r = RunTool(args, options);
        EXPECT_EQ(r.exitCode, 2) << extra[0] << "\n" << Describe(r);
        EXPECT_NE(r.err.find(message), std::string::npos) << extra[0] << "\n" << r.err;
        EXPECT_EQ(r.out, "");
    }
    const RunResult noTarget = RunTool({"train", "--data", iris, "--target", "colour"});
    EXPECT_EQ(noTarget.exitCode, 2);
    EXPECT_NE(noTarget.err.find("--target: \"colour\" is not a column of " + iris), std::string::npos) << noTarget.err;
    // The remaining two usage errors: no --target for a CSV file, and no command at all.
    EXPECT_EQ(RunTool({"train", "--data", iris}).exitCode, 2);
    EXPECT_EQ(RunTool({}).exitCode, 2);
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

// Every option of every command that takes a value, as its help lists it,
// refuses an empty one: it is never taken as "not given".
TEST_F(ToolTest, EveryOptionRefusesAnEmptyValue) {
    const std::string iris = Example("iris.csv");
    // The required arguments must stay in pairs of option and value, since the loop below steps
    // through them by two. The model file is empty: it has to exist, but the empty option value is
    // refused before its content matters.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"train", {"--data", iris, "--target", "species"}},
        {"tune", {"--data", iris, "--target", "species"}},
        {"score", {"--model", Write("m.pmml", ""), "--data", iris}},
    };
    // Records what was really tested. Without it, a change in the help layout could make the loop
    // skip all lines and the test would still pass.
    std::set<std::string> seen;
    for (const auto& [command, required] : commands) {
        const RunResult help = RunTool({command, "--help"});
        ASSERT_EQ(help.exitCode, 0) << Describe(help);
        for (const std::string& line : Lines(help.out)) {
            // "  --name TYPE  help": a value; "  --name  help" or "  --name Needs: ...": a flag.
            const std::size_t start = line.find("--");
            // Skips prose that mentions an option further along the line. Spaces and a short form
            // such as "-q," may stand before the name.
            if (start == std::string::npos || line.find_first_not_of(" -q,") < start) continue;
            const std::size_t end = line.find(' ', start);
            // A name at the end of the line, or followed by two spaces, takes no value.
            if (end == std::string::npos || end + 1 >= line.size() || line[end + 1] == ' ') continue;
            const std::string next = line.substr(end + 1, line.find(' ', end + 1) - end - 1);
            if (next == "Needs:" || next == "Excludes:") continue;
            const std::string option = line.substr(start, end - start);
            std::vector<std::string> args{command};
            // Leaves out the required pair that is under test, so that the option is given once,
            // with the empty value, and not twice.
            for (std::size_t i = 0; i < required.size(); i += 2) {
                if (required[i] != option) args.insert(args.end(), {required[i], required[i + 1]});
            }
            // An output that needs another option gets it; an empty --score once wrote an empty predictions file.
            if (option == "--predictions" && command == "train") args.insert(args.end(), {"--score", iris});
            // The relative name goes to the working directory set below, where a file created by
            // mistake would be noticed.
            if (option == "--score" && command == "train") args.insert(args.end(), {"--predictions", "p.csv"});
            args.insert(args.end(), {option, ""});
            RunOptions options;
            options.workDir = dir.string();
            const RunResult r = RunTool(args, options);
            EXPECT_EQ(r.exitCode, 2) << command << " " << option << "\n" << Describe(r);
            EXPECT_NE(r.err.find(option + ": an empty value is refused"), std::string::npos)
                << command << " " << option << "\n" << r.err;
            seen.insert(command + " " + option);
        }
    }
    // A sample from each command, with required and optional ones among them, that the help parser
    // must have found.
    for (const char* option : {"train --pmml", "train --predictions", "train --score", "train --probability-data",
                               "train --data", "train --C", "train --categorical", "tune --plot", "tune --jobs",
                               "tune --C", "score --predictions", "score --model"}) {
        EXPECT_EQ(seen.count(option), 1u) << option;
    }
    // The model file written at the start is all there is after the runs.
    EXPECT_EQ(Entries(), std::set<std::string>{"m.pmml"});
}

// Follows the two limits that can be passed. A matrix beyond memory is refused without --force and
// attempted with it; a large number of categories brings a warning, but the model is still
// trained.
TEST_F(ToolTest, ForceTriesAKernelMatrixBeyondTheAvailableMemoryAndWarnsOfManyCategories) {
    const std::string data = Write("too-many.csv", TooManyRecords());
    const RunResult refused = RunTool({"train", "--data", data, "--target", "y"});
    // Exit code 2 marks a refusal before any work. The forced run below ends with 1, the code for
    // a failure inside the library.
    EXPECT_EQ(refused.exitCode, 2) << Describe(refused);
    EXPECT_NE(refused.err.find("more than the "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" of memory available; train on fewer records, or use --force to try anyway"),
              std::string::npos)
        << refused.err;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs an unlimited address space
    // With --force the library tries, and an address-space limit makes its allocation fail at once.
    RunOptions options;
    // 2 GiB of address space. Linux may grant an allocation far larger than memory and run into
    // trouble later, when the pages are touched; the limit turns that into an immediate error.
    options.addressSpaceLimit = 2ull << 30;
    const RunResult forced = RunTool({"train", "--data", data, "--target", "y", "--force"}, options);
    EXPECT_EQ(forced.exitCode, 1) << Describe(forced);
    EXPECT_NE(forced.err.find("; trying anyway (--force)"), std::string::npos) << forced.err;
    EXPECT_NE(forced.err.find("building the model failed: status 3"), std::string::npos) << forced.err;
#endif

    // 101 categories are 5050 pairs.
    std::string text = "a,y\n";
    // 202 records give each of the 101 categories exactly two, and 101 * 100 / 2 is 5050.
    for (int i = 0; i < 202; ++i) text += std::to_string(i) + ",c" + std::to_string(i % 101) + "\n";
    const RunResult many = RunTool({"train", "--data", Write("many.csv", text), "--target", "y", "--no-probability", "-q"});
    EXPECT_EQ(many.exitCode, 0) << Describe(many);
    EXPECT_NE(many.err.find("zansvm: warning: the target \"y\" has 101 categories: one-against-one trains a model "
                            "for each of their 5050 pairs"),
              std::string::npos)
        << many.err;
    // Cuts the text before the record with a = 100, leaving records 0 to 99 with one category
    // each. One hundred categories stay below the warning, which places its threshold between the
    // two runs. The file also ends without a line break.
    const RunResult hundred = RunTool({"train", "--data", Write("hundred.csv", text.substr(0, text.find("\n100,"))),
                                       "--target", "y", "--no-probability", "-q"});
    EXPECT_EQ(hundred.exitCode, 0) << Describe(hundred);
    EXPECT_EQ(hundred.err.find("categories"), std::string::npos) << hundred.err;
}

// Trains on mixed column types, then scores six records, four of which have one defect each. Each
// defect must be counted under its own reason, and the good records must still be predicted.
TEST_F(ToolTest, TypesColumnsAndRefusesRecordsWithUnseenValues) {
    // label (numbers, so numeric categories) depends on colour and x; size is
    // numeric but named categorical; note is ignored.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unif(0.0, 10.0);
    const char* colours[] = {"red", "green", "blue"};
    std::string text = "colour,size,x,note,label\n";
    for (int i = 0; i < 90; ++i) {
        const int c = i % 3;
        const double x = unif(rng);
        // An exclusive or: red with x up to 5 is 1 and red above 5 is 0, with the other two
        // colours the other way round. Neither column is enough to tell the label.
        const int label = (c == 0) != (x > 5.0) ? 1 : 0;
        // The size is 1 for even i and 3 for odd i, so 2 lies between the known sizes and is still
        // an unknown category.
        text += std::string(colours[c]) + "," + std::to_string(1 + i % 2 * 2) + "," + std::to_string(x) + ",n" +
                std::to_string(i) + "," + std::to_string(label) + "\n";
    }
    const std::string data = Write("train.csv", text);
    const std::string score = Write("score.csv",
                                    "x,colour,size\n"
                                    "2.5,red,1\n"
                                    "2.5,purple,1\n"
                                    "abc,red,1\n"
                                    ",red,3\n"
                                    "2.5,blue,2\n"
                                    "7,green,3\n");
    const RunResult r = RunTool({"train", "--data", data, "--target", "label", "--categorical", "size", "--ignore",
                                 "note", "--C", "10", "--gamma", "1", "--display", "--score", score, "--predictions",
                                 Path("pred.csv")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("Target: label (2 categories: 0, 1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Predictors: colour, size, x (1 continuous, 2 categorical)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Start of SVMAlgorithm display"), std::string::npos);
    EXPECT_EQ(r.out.find("Accuracy"), std::string::npos);  // the scored file has no target
    EXPECT_NE(r.out.find("Scored: 2 of 6 records"), std::string::npos) << r.out;
    // The four single counts add up to the 4 of 6. The empty x is the record reported by library
    // status.
    for (const char* reason : {"4 of 6 records of ", "1 with a value of column \"colour\" that is no training category "
                                                     "(first: line 3: \"purple\")",
                               "1 with text in the continuous column \"x\" (first: line 4: \"abc\")",
                               "1 with library status 150013", "1 with a value of column \"size\" that is no training "
                                                               "category (first: line 6: \"2\")"}) {
        EXPECT_NE(r.err.find(reason), std::string::npos) << reason << "\n" << r.err;
    }
    const std::vector<std::string> lines = Lines(ReadFile(dir / "pred.csv"));
    // Refused records keep their place in the output, so there are still six lines after the
    // header.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "x,colour,size,predicted,probability_0,probability_1");
    EXPECT_EQ(lines[1].substr(0, 12), "2.5,red,1,1,") << lines[1];  // red with x below 5 is label 1
    // The predicted class and both probabilities are empty cells, which leaves three commas at the
    // end of the line.
    for (std::size_t i = 2; i <= 5; ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 3), ",,,") << lines[i];
    // Green with x = 7, above 5, is label 1.
    EXPECT_EQ(lines[6].substr(0, 12), "7,green,3,1,") << lines[6];
}

// The PMML document without its time stamp.
std::string Untimed(const std::string& pmml) {
    // Both tags must be found, otherwise the document is returned whole. The text from the opening
    // tag up to the closing one is dropped and the closing tag kept, which does not disturb a
    // comparison of two documents treated alike.
    const std::size_t from = pmml.find("<Timestamp>");
    const std::size_t to = pmml.find("</Timestamp>");
    return from == std::string::npos || to == std::string::npos ? pmml : pmml.substr(0, from) + pmml.substr(to);
}

// Appends rows to iris and checks two things: the sentence that accounts for them, and, where they
// are left out, that the model equals the one from plain iris.
TEST_F(ToolTest, SummaryCountsTheRecordsTrainedOnAndWhySomeWereNot) {
    struct Case {
        const char* name;
        std::string rows;  // appended to iris
        bool sameModel;    // the model is iris's own: the rows are not trained on
        // FILE stands for the path of the data file, which is known only once the file is written.
        std::string used;
    };
    // In the wide case the range is 1e308 - (-1e308) = 2e308, beyond the largest double of about
    // 1.8e308. The last case has one row without a species and one without a petal width; both
    // fall under the same reason, hence a count of 2.
    const std::vector<Case> cases = {
        {"empty", "5,,1,1,setosa\n", true,
         "trained on 150 of 151 records of FILE (1 not used: 1 with an empty cell in a model column)"},
        {"missing-code", "-1.7976931348623157e308,3,1,1,setosa\n", true,
         "trained on 150 of 151 records of FILE (1 not used: 1 with the value -1.7976931348623157e+308 in column "
         "\"sepal_length\", the library's code for a missing value)"},
        // A range wider than the largest double still scales: every record is used.
        {"wide-range", "1e308,3,1,1,setosa\n-1e308,3,1,1,setosa\n", false,
         "trained on 152 records of FILE"},
        {"empty-target", "5,3,1,1,\n5,3,1,,setosa\n", true,
         "trained on 150 of 152 records of FILE (2 not used: 2 with an empty cell in a model column)"},
    };
    const std::string iris = ReadFile(Example("iris.csv"));
    // The reference for the model comparison. With no record left out, the sentence has the short
    // form "150 records" and not "150 of 150".
    const RunResult reference = RunTool({"train", "--data", Example("iris.csv"), "--target", "species", "--pmml",
                                         Path("iris.pmml"), "-q"});
    ASSERT_EQ(reference.exitCode, 0) << Describe(reference);
    EXPECT_NE(reference.out.find("trained on 150 records of "), std::string::npos) << reference.out;
    for (const Case& c : cases) {
        // Relies on the iris text ending in a line break; otherwise the first added row would join
        // the last record.
        const std::string data = Write(std::string(c.name) + ".csv", iris + c.rows);
        const std::string pmml = Path(std::string(c.name) + ".pmml");
        const RunResult r = RunTool({"train", "--data", data, "--target", "species", "--pmml", pmml, "-q"});
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << Describe(r);
        std::string used = c.used;
        // Each expected text has to contain FILE: replace throws when given the position of a
        // failed search.
        used.replace(used.find("FILE"), 4, data);
        EXPECT_NE(r.out.find(used), std::string::npos) << c.name << "\n" << r.out;
        if (c.sameModel) {
            // Equality of the whole document means that a record left out has no effect on the
            // scaling of the columns either.
            EXPECT_EQ(Untimed(ReadFile(pmml)), Untimed(ReadFile(dir / "iris.pmml"))) << c.name;
        }
    }
}

// Uses probability data that cannot serve any pair of classes and expects a warning with its
// status and meaning. The run still succeeds.
TEST_F(ToolTest, WarningsArePrintedWithTheirCodes) {
    // Probability data of one class only: every pair with the other class lacks rows.
    std::string text = "sepal_length,sepal_width,petal_length,petal_width,species\n";
    const std::vector<std::string> iris = Lines(ReadFile(Example("iris.csv")));
    // Index 0 is the header, which is already in the text, so the first fifty records are 1 to 50.
    for (std::size_t i = 1; i <= 50; ++i) text += iris[i] + "\n";
    const std::string probability = Write("setosa.csv", text);
    const RunResult r = RunTool({"train", "--data", Example("iris.csv"), "--target", "species", "--probability-data",
                                 probability, "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The run is given --quiet, which silences progress but must not hide a warning.
    EXPECT_NE(r.err.find("zansvm: warning: status 150007 (the probability data holds no row of one class of a pair)"),
              std::string::npos)
        << r.err;
}

// The options are valid and the data is readable, so this failure comes from building the model:
// exit code 1, where refused input or options give 2.
TEST_F(ToolTest, LibraryErrorExitsWithOneAndTheStatusMeaning) {
    // A tube wider than the target's range leaves no support vector.
    const RunResult r = RunTool({"train", "--data", Example("diabetes.csv"), "--target", "progression", "--type",
                                 "epsilon-svr", "--epsilon", "1000", "--pmml", Path("d.pmml")});
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("zansvm: error: building the model failed: status 150008 (fewer than two support vectors "
                         "were found; no model is built)"),
              std::string::npos)
        << r.err;
    // --pmml was given, but a failed build must not leave an empty or partial document.
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

// Sends an interrupt after the kernel matrix is done and expects the tool to stop within the next
// stage, with its own message and without output files.
TEST_F(ToolTest, InterruptWhileTrainingExitsWith130AndLeavesNoFile) {
    // The number of records and the settings below have to keep the training stage busy long
    // enough for the signal to find it still running. With a smaller problem the classifier could
    // finish first.
    const std::string data = Write("big.csv", tooltest::RandomLabelData(5000));
    RunOptions options;
    // The text to wait for in the output before the signal is sent. It belongs to the per-stage
    // lines, which --progress lines asks for.
    options.interruptWhen = "kernel matrix computed";
    const RunResult r = RunTool({"train", "--data", data, "--target", "label", "--C", "100", "--gamma", "5",
                                 "--progress", "lines", "--pmml", Path("big.pmml"), "--score", data, "--predictions",
                                 Path("pred.csv")},
                                options);
    // Fatal: if the tool ended before the signal was sent, the checks below would say nothing
    // about cancelling.
    ASSERT_TRUE(r.interrupted) << Describe(r);
    // 128 plus the number of SIGINT, 2, as shells report it.
    EXPECT_EQ(r.exitCode, 130) << Describe(r);
    EXPECT_NE(r.err.find("zansvm: cancelled; no output file was written"), std::string::npos) << r.err;
    // The line of the finished stage must be absent, which shows that the stage was broken off and
    // not just the steps after it.
    EXPECT_EQ(r.err.find("classifier trained"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), std::set<std::string>{"big.csv"});
}

// Blocks the tool in a system call before it has any data, once while opening and once while
// reading, and checks that a signal ends the wait instead of being noticed only when input
// arrives.
TEST_F(ToolTest, SignalWhileWaitingForAPipeEndsTheToolAtOnce) {
    // One pipe has no writer (the open waits), the other a writer that sent
    // the header and stays silent (the read waits).
    struct Case {
        bool writer;
        int signal;
        int exitCode;
    };
    // The exit codes are 128 plus the signal number: 130 for SIGINT (2) and 143 for SIGTERM (15).
    for (const Case& c : {Case{false, SIGINT, 130}, Case{true, SIGTERM, 143}}) {
        const std::string fifo = Path("pipe.csv");
        // The second case uses the same name, and mkfifo fails if the file exists.
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int writer = -1;
        if (c.writer) {
            // Holding a write end open lets the tool's open succeed and makes its read wait for
            // more. Without a writer the read would report the end of the file.
            writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // Linux: opening both ends never waits
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, "a,y\n", 4), 4);
        }
        RunOptions options;
        // The signal is sent once the tool is waiting, so no output text is needed as a trigger.
        options.interruptWhenBlocked = true;
        options.signal = c.signal;
        // Bounds the test if the signal does not end the wait.
        options.timeoutSeconds = 30;
        const RunResult r = RunTool({"train", "--data", fifo, "--target", "y", "--pmml", Path("out.pmml"), "--score",
                                     fifo, "--predictions", Path("pred.csv")},
                                    options);
        // Closed before the checks, because a failing ASSERT returns from the test. It must stay
        // open until the run is over.
        if (writer >= 0) close(writer);
        ASSERT_TRUE(r.interrupted) << Describe(r);
        EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
        EXPECT_NE(r.err.find("zansvm: cancelled; no output file was written"), std::string::npos) << r.err;
        // The pipe is the test's own; neither output has been created.
        EXPECT_EQ(Entries(), std::set<std::string>{"pipe.csv"});
    }
}

// Trains on a Latin-1 file and expects UTF-8 in the summary, the predictions and the model. score
// and tune then read the same file, so all three commands must convert it alike.
TEST_F(ToolTest, ReadsIso88591FilesWithTheEncodingOption) {
    // iris with Latin-1 categories and column name, as training and scored file.
    std::string text = ReadFile(Example("iris.csv"));
    // Replaces the first column name, up to the comma, by one that holds the byte 0xE9.
    text.replace(0, text.find(','), "s\xE9pale");
    for (const std::string from : {"setosa", "versicolor", "virginica"}) {
        // Adds 0xE9 after each occurrence of the class name. The search resumes behind the name
        // just handled, so it moves forward and ends.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
            text.insert(at + from.size(), "\xE9");
        }
    }
    const std::string data = Write("latin1.csv", text);
    const RunResult r = RunTool({"train", "--data", data, "--target", "species", "--encoding", "latin1", "--score",
                                 data, "--predictions", Path("pred.csv"), "--pmml", Path("m.pmml"), "--utf8", "-q"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The single byte 0xE9 has become the two bytes C3 A9.
    EXPECT_NE(r.out.find("Target: species (3 categories: setosa\xC3\xA9, versicolor\xC3\xA9, virginica\xC3\xA9)"),
              std::string::npos)
        << r.out;
    EXPECT_GE(NumberAfter(r.out, "Accuracy: "), 0.9) << r.out;
    const std::vector<std::string> lines = Lines(ReadFile(dir / "pred.csv"));
    ASSERT_EQ(lines.size(), 151u);
    EXPECT_EQ(lines[0].rfind("s\xC3\xA9pale,", 0), 0u) << lines[0];
    // The actual and the predicted species stand next to each other and both have to be converted.
    EXPECT_NE(lines[1].find(",setosa\xC3\xA9,setosa\xC3\xA9,"), std::string::npos) << lines[1];
    EXPECT_TRUE(ValidPmml(dir / "m.pmml"));
    EXPECT_NE(ReadFile(dir / "m.pmml").find("\"s\xC3\xA9pale\""), std::string::npos);

    // score and tune read the same file with the same option.
    const RunResult scored = RunTool({"score", "--model", Path("m.pmml"), "--data", data, "--encoding", "latin1",
                                      "--predictions", Path("scored.csv")});
    ASSERT_EQ(scored.exitCode, 0) << Describe(scored);
    // The stored model holds UTF-8 names and categories. Scoring matches them only if the data is
    // converted first, and the result must then equal that of the training run byte for byte.
    EXPECT_EQ(ReadFile(dir / "scored.csv"), ReadFile(dir / "pred.csv"));
    // One value of C and one of gamma, a grid of a single point: the reading is tested here, not
    // the search.
    const RunResult tuned = RunTool({"tune", "--data", data, "--target", "species", "--encoding", "latin1", "--folds",
                                     "2", "--C", "1", "--gamma", "0.25", "-q"});
    EXPECT_EQ(tuned.exitCode, 0) << Describe(tuned);
}

TEST_F(ToolTest, OnATerminalProgressIsOneLiveLineWithPercentage) {
    RunOptions options;
    // Runs the tool on a pseudo-terminal. Progress and summary are then both looked for in out.
    options.pty = true;
    const RunResult r = RunTool({"train", "--data", Example("iris.csv"), "--target", "species"}, options);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The carriage return goes back to the start of the line and ESC [ K erases to its end, so
    // each drawing replaces the one before.
    EXPECT_NE(r.out.find("\r\033[Kzansvm: computing the kernel matrix 50%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kzansvm: computing the kernel matrix 100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kzansvm: training the classifier"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("(stage "), std::string::npos) << r.out;  // no per-stage lines
    // The live line is cleared before the summary.
    EXPECT_NE(r.out.find("\r\033[KModel: C-SVC"), std::string::npos) << r.out;
}

// 2000 rows of 40 dense columns: the kernel matrix takes the SIMD blocks (five
// of 408 rows), which poll the cancel object once per row of each block.
TEST_F(ToolTest, TheLivePercentageFollowsTheWorkOfTheStage) {
    // A fixed seed, so the rows and with them the amount of work repeat from run to run.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::ostringstream text;
    for (int f = 0; f < 40; ++f) text << 'x' << f << ',';
    text << "y\n";
    // 2000 rows fill four blocks of 408, 1632 rows, and leave 368 for the fifth.
    for (int r = 0; r < 2000; ++r) {
        const int label = r % 2;
        // The label shifts the mean of each column by 1, which gives the two classes something to
        // be told apart by.
        for (int f = 0; f < 40; ++f) text << noise(rng) + label << ',';
        text << (label == 0 ? "a" : "b") << '\n';
    }
    RunOptions options;
    options.pty = true;
    const RunResult r = RunTool({"train", "--data", Write("dense.csv", text.str()), "--target", "y"}, options);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);

    // Every drawing of the kernel matrix's line, in order.
    const std::string label = "\r\033[Kzansvm: computing the kernel matrix ";
    std::vector<int> percents;
    std::size_t lastKernelLine = 0;
    // Collects each redraw of the line for this stage and remembers where the last one begins,
    // which the check on the following stage needs.
    for (std::size_t at = r.out.find(label); at != std::string::npos; at = r.out.find(label, at + 1)) {
        // std::stoi stops at the percent sign, so "37%" and all that follows reads as 37.
        percents.push_back(std::stoi(r.out.substr(at + label.size())));
        lastKernelLine = at;
    }
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(percents.empty()) << r.out;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << r.out;
    EXPECT_EQ(percents.back(), 100) << r.out;
    // Sorted with 100 at the end would still allow a line that sits at 100 while work goes on, so
    // 100 has to be drawn exactly once.
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1) << "100 % before the end of the stage";
    // Nearly every percent is shown on the way, not a jump from the first rows to the end.
    EXPECT_GE(std::set<int>(percents.begin(), percents.end()).size(), 90u) << r.out;
    // The matrix's last line is followed by the next stage's.
    EXPECT_EQ(r.out.find("\r\033[Kzansvm: training the classifier", lastKernelLine),
              r.out.find("\r\033[K", lastKernelLine + 1))
        << r.out;
    // One pair solved of one pair and the probability fit.
    EXPECT_NE(r.out.find("\r\033[Kzansvm: training the classifier 50%"), std::string::npos) << r.out;
}

}  // namespace
