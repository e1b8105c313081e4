// The LIBSVM reader: the dense table it makes of sparse lines, and every
// malformed line refused with its file, line and column.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/csv/LibsvmReader.h"
#include "tools/runtime/ToolError.h"

namespace {

// Gives the refusal's message, or "accepted" when Parse returns normally, which equals no expected
// message. A line wrongly let through thus shows as a text mismatch, and an exception of another
// type escapes and fails the test.
std::string Refusal(const std::string& text, const LibsvmReader::Limits& limits = {}) {
    try {
        LibsvmReader::Parse(text, "d.svm", limits);
    } catch (const ToolError& e) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_EQ(e.GetExitStatus(), ExitStatus::UsageError);
        return e.what();
    }
    return "accepted";
}

TEST(LibsvmReader, SparseLinesBecomeDenseRecordsWithZerosForAbsentEntries) {
    const std::string text =
        "\xEF\xBB\xBF# a comment line\n"
        "+1 1:0.5 3:-2  # the rest is a comment\r\n"
        "\n"
        "-1\t2:1e-3\r"
        "2 1:7 3:0\n";
    const CsvTable table = LibsvmReader::Parse(text, "d.svm", {});
    EXPECT_EQ(table.path, "d.svm");
    // The largest index, 3, sets the width. Cells keep the file's spelling, such as "+1" and
    // "1e-3", and an absent entry becomes "0".
    EXPECT_EQ(table.header, (std::vector<std::string>{"label", "f1", "f2", "f3"}));
    ASSERT_EQ(table.records.size(), 3u);
    EXPECT_EQ(table.records[0].line, 2u);
    EXPECT_EQ(table.records[0].cells, (std::vector<std::string>{"+1", "0.5", "0", "-2"}));
    EXPECT_EQ(table.records[1].line, 4u);
    EXPECT_EQ(table.records[1].cells, (std::vector<std::string>{"-1", "0", "1e-3", "0"}));
    EXPECT_EQ(table.records[2].line, 5u);
    EXPECT_EQ(table.records[2].cells, (std::vector<std::string>{"2", "7", "0", "0"}));
}

TEST(LibsvmReader, LimitsWidenTheTableAndRefuseUnknownFeatures) {
    // A scored file gets at least the model's columns.
    const CsvTable wide = LibsvmReader::Parse("1 1:2\n", "d.svm", {5, 0, ""});
    // The first limit is a least number of features: 5 plus the label make 6 columns, though the
    // file stops at index 1.
    EXPECT_EQ(wide.header.size(), 6u);
    EXPECT_EQ(wide.records[0].cells.back(), "0");
    // The model's width is not the file's: its zeros are not bounded by the file's bytes.
    std::string lines;
    // 200 bytes give 100 records of 20001 cells, 2000100 in total. At 1000001 cells plus 1000 a
    // byte the bound would be 1200001, so counting the widened columns against the file would
    // refuse this.
    for (int i = 0; i < 100; ++i) lines += "1\n";
    EXPECT_EQ(LibsvmReader::Parse(lines, "d.svm", {20000, 0, ""}).records.size(), 100u);
    // A probability file: a zero above the largest index is an absent entry, any other value is refused.
    const CsvTable narrow = LibsvmReader::Parse("1 1:2 4:0\n", "d.svm", {2, 2, "the training file"});
    // Label, f1 and f2: the entry 4:0 is dropped and does not widen the table.
    EXPECT_EQ(narrow.header.size(), 3u);
    EXPECT_EQ(Refusal("1 1:2\n1 4:0.5\n", {2, 2, "the training file"}),
              "d.svm:2:3: the index 4 is above the largest index of the training file, 2");
}

TEST(LibsvmReader, MalformedLinesAreRefusedWithFileLineAndColumn) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Columns count from 1 and point at the faulty part: in "1 12:-inf" the value starts at column
    // 6, not at the entry's column 3. A control byte appears as "?" in the message.
    const std::vector<Case> cases = {
        {"", "d.svm: the file holds no record (label index:value ...)"},
        {"# only a comment\n\n", "d.svm: the file holds no record (label index:value ...)"},
        {"1 1:2\nyes 1:2\n", "d.svm:2:1: the label \"yes\" is no decimal number"},
        {"1:2 3:4\n", "d.svm:1:1: the line starts with the entry \"1:2\" where its label is expected"},
        {"nan 1:2\n", "d.svm:1:1: the label \"nan\" is not finite"},
        {"1 x:2\n", "d.svm:1:3: the index \"x\" is no integer >= 1 (up to 999999999)"},
        {"1 -1:2\n", "d.svm:1:3: the index \"-1\" is no integer >= 1 (up to 999999999)"},
        {"1 :2\n", "d.svm:1:3: the index \"\" is no integer >= 1 (up to 999999999)"},
        {"1 0:2\n", "d.svm:1:3: the index 0 is refused: indices start at 1"},
        {"1 2:1 2:3\n", "d.svm:1:7: the index 2 does not follow the index 2 before it (indices increase)"},
        {"1 3:1  2:3\n", "d.svm:1:8: the index 2 does not follow the index 3 before it (indices increase)"},
        {"1 1:2 5\n", "d.svm:1:7: the entry \"5\" has no colon (index:value is expected)"},
        {"1 1:abc\n", "d.svm:1:5: the value of index 1 \"abc\" is no decimal number"},
        {"1 1:\n", "d.svm:1:5: the value of index 1 \"\" is no decimal number"},
        {"1 1:0x10\n", "d.svm:1:5: the value of index 1 \"0x10\" is no decimal number"},
        {"1 1:2\r\n1 12:-inf\n", "d.svm:2:6: the value of index 12 \"-inf\" is not finite"},
        {"1 1:1e999\n", "d.svm:1:5: the value of index 1 \"1e999\" is no decimal number"},
        {"1 qid:3 1:2\n", "d.svm:1:3: the index \"qid\" is no integer >= 1 (up to 999999999)"},
        {"1 1:2\x01\n", "d.svm:1:5: the value of index 1 \"2?\" is no decimal number"},
        // A few bytes may name millions of dense columns.
        {"1 25150200:1\n", "d.svm: 25150200 features are more columns than the tool holds (1000000): its records are dense"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.text), c.message) << c.text;
    // Short lines and one large index may imply millions of zeros: bounded by the file's bytes.
    std::string lines;
    // With index 10000, 2010 bytes allow 1000001 + 2010000 = 3011001 cells, fewer than the
    // 10011001 needed. With index 2000 the same lines need 1001 * 2001 = 2003001 cells, which
    // fits.
    for (int i = 0; i < 1000; ++i) lines += "1\n";
    EXPECT_EQ(Refusal(lines + "1 10000:1\n"),
              "d.svm: 1001 records up to index 10000 are 10011001 dense cells, more than the tool makes of 2010 bytes "
              "(1000001 and 1000 a byte): its records are dense");
    EXPECT_EQ(LibsvmReader::Parse(lines + "1 2000:1\n", "d.svm", {}).header.size(), 2001u);
}

TEST(LibsvmReader, FormatFollowsTheExtensionAndFeatureNamesReadBack) {
    // What counts is the end of the file name: "dir.svm/a" has its dot in the folder, and
    // "a.svm.csv" ends in another extension.
    for (const char* name : {"a.libsvm", "dir.x/a.svm", "a.svmlight"}) EXPECT_TRUE(LibsvmReader::HasLibsvmExtension(name));
    for (const char* name : {"a.csv", "a.svm.csv", "dir.svm/a", "-", "svm"}) {
        EXPECT_FALSE(LibsvmReader::HasLibsvmExtension(name)) << name;
    }
    EXPECT_EQ(LibsvmReader::FeatureIndex(LibsvmReader::FeatureName(42)), 42u);
    // 0 means "not a feature name"; it is free for that because indices start at 1. "f01" is
    // refused because index 1 is spelled "f1".
    for (const char* name : {"f", "f0", "f01", "x1", "label", "f1a"}) EXPECT_EQ(LibsvmReader::FeatureIndex(name), 0u);
}

}  // namespace
