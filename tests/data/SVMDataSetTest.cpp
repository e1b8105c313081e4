/*
 * Tests how a data set turns records into a target and a sparse row of design columns, and when it
 * refuses to. Most tests build settings and a variable list, read a few records through a harness
 * helper and compare the rows with worked values. Others call CreatePreparators and then FillRow
 * directly, to change settings in between or to look at a single record. Unusable records are
 * skipped and counted, while a read without any usable row, or a cancelled one, ends in an error
 * status. Counting sources and cancel flags check how often the host is asked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "data/SVMDataScale.h"
#include "data/SVMDataSet.h"
#include "interface/MemoryRecordSource.h"
#include "interface/PollCountCancel.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "support/TrainingHarness.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanMV.h"
#include "zancommonr/ZanVarList.h"

namespace {

using ZanCommon::Record;
using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// An ordinary finite double, so a test for NaN and infinity alone would let it through. It needs a
// comparison of its own.
constexpr double kMissing = ZanMV::gMissingValue;

// The range given here is what scaling maps onto the predictor bounds. It does not limit which
// values are accepted.
std::unique_ptr<IZanVariable> Cont(const char* name, int role, double min, double max) {
    return std::make_unique<ZanContVar>(name, role, min, max);
}
// Values of such a variable are category indices from 0 to n - 1.
std::unique_ptr<IZanVariable> Cat(const char* name, int role, int n) {
    return std::make_unique<ZanCatVar>(name, role, testdata::ClassNames(n), false);
}

// Target (2 classes), continuous predictor 10..20, categorical predictor with 3 categories.
ZanVarList BasicList() {
    // Records follow this order: target, x, c. The design has 4 columns: x takes column 0 and
    // category k of c takes column 1 + k, while the target takes none.
    ZanVarList list;
    list.Add(Cat("t", ZanRole::Target, 2));
    list.Add(Cont("x", ZanRole::Predictor, 10, 20));
    list.Add(Cat("c", ZanRole::Predictor, 3));
    return list;
}

struct Row {
    double target;
    std::vector<std::int32_t> indices;
    std::vector<double> values;
};

// The size assertion keeps the loop within both vectors. On failure it leaves only this function,
// and the calling test goes on.
void ExpectRow(const SVMDataRow& row, const Row& expected) {
    EXPECT_DOUBLE_EQ(row.target, expected.target);
    EXPECT_EQ(row.indices, expected.indices);
    ASSERT_EQ(row.values.size(), expected.values.size());
    for (std::size_t k = 0; k < row.values.size(); ++k) EXPECT_DOUBLE_EQ(row.values[k], expected.values[k]) << k;
}

// One record read under given bounds and scaling flag, with the row it must produce. The name
// becomes part of the test's name.
struct RowCase {
    const char* name;
    double lower, upper;
    bool scaling;
    Record record;
    Row expected;
};

class SVMDataSetRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(SVMDataSetRows, FillsRowFromRecord) {
    const RowCase& c = GetParam();
    SVMSettings settings;
    settings.SetLowerBoundOfPredictors(c.lower);
    settings.SetUpperBoundOfPredictors(c.upper);
    settings.SetVarScaling(c.scaling);
    ZanVarList list = BasicList();
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, list, {c.record}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetNumOfColumns(), 4);
    ASSERT_EQ(ds->GetNumOfRows(), 1u);
    ExpectRow(*ds->GetRow(0), c.expected);
}

// With bounds 0 and 1, x = 15 lies halfway in 10..20 and gives 0.5, and category 2 gives 1 in
// column 3; zeros get no entry. With bounds -1 and 1 the midpoint becomes 0 and vanishes instead,
// while the categories not chosen are coded -1 and need entries of their own. Without scaling, 15
// is stored as it is, but the category coding stays the same.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, SVMDataSetRows,
    ::testing::Values(RowCase{"Default", 0, 1, true, {1, 15, 2}, {1.0, {0, 3}, {0.5, 1.0}}},
                      RowCase{"MinGivesNoEntry", 0, 1, true, {1, 10, 2}, {1.0, {3}, {1.0}}},
                      RowCase{"SymmetricBounds", -1, 1, true, {1, 15, 2}, {1.0, {1, 2, 3}, {-1.0, -1.0, 1.0}}},
                      RowCase{"Unscaled", 0, 1, false, {0, 15, 0}, {0.0, {0, 1}, {15.0, 1.0}}},
                      RowCase{"UnscaledZero", 0, 1, false, {0, 0, 1}, {0.0, {2}, {1.0}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Position in the record and design column are separate numberings. Variable c is at position 3 of
// the record, counting the target, and also gets column 3, but only because b occupies columns 1
// and 2.
TEST(SVMDataSet, TargetInTheMiddleKeepsPredictorOrder) {
    SVMSettings settings;
    ZanVarList list;
    list.Add(Cont("a", ZanRole::Predictor, 0, 10));
    list.Add(Cont("t", ZanRole::Target, 0, 100));
    list.Add(Cat("b", ZanRole::Predictor, 2));
    list.Add(Cont("c", ZanRole::Predictor, 0, 4));
    auto ds = harness::ReadDataSet(settings, list, {{5, 42.5, 1, 1}});
    EXPECT_EQ(ds->GetNumOfColumns(), 4);
    ASSERT_EQ(ds->GetPreparators().size(), 3u);
    EXPECT_EQ(ds->GetPreparators()[2]->GetSourceIndex(), 3);
    ASSERT_EQ(ds->GetNumOfRows(), 1u);
    ExpectRow(*ds->GetRow(0), {42.5, {0, 2, 3}, {0.5, 1.0, 0.25}});
}

// The target index is -1 and each row keeps -1.0 as its target. In the second record a = 0 scales
// to 0 and leaves no entry, so only column 1 remains.
TEST(SVMDataSet, WithoutTargetEveryValueIsAPredictor) {
    SVMSettings settings;
    ZanVarList list;
    list.Add(Cont("a", ZanRole::Predictor, 0, 10));
    list.Add(Cont("b", ZanRole::Predictor, 0, 10));
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, list, {{5, 10}, {0, 2}}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetTargetIndex(), -1);
    ASSERT_EQ(ds->GetNumOfRows(), 2u);
    ExpectRow(*ds->GetRow(0), {-1.0, {0, 1}, {0.5, 1.0}});
    ExpectRow(*ds->GetRow(1), {-1.0, {1}, {0.2}});
}

// Variables of other roles sit between the predictors; each predictor must
// still take the value at its own position.
TEST(SVMDataSet, ValuesOfOtherRolesDoNotShiftPredictors) {
    SVMSettings settings;
    ZanVarList list;
    list.Add(Cont("none", ZanRole::None, 0, 1));
    list.Add(Cont("a", ZanRole::Predictor, 0, 10));
    list.Add(Cont("response", ZanRole::Response, 0, 1));
    list.Add(Cat("t", ZanRole::Target, 3));
    list.Add(Cont("input", ZanRole::Input, 0, 1));
    list.Add(Cat("b", ZanRole::Predictor, 2));
    list.Add(Cont("both", ZanRole::Both, 0, 1));
    list.Add(Cont("c", ZanRole::Predictor, 0, 100));
    ZanStatus status;
    // The 999s stand at positions that must not be read. Taken for a, one would scale to 99.9, and
    // taken for b or the target it would be no valid category, so a shift by one position cannot
    // go unnoticed.
    auto ds = harness::ReadDataSet(settings, list, {{999, 5, 999, 2, 999, 1, 999, 25}}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetNumOfColumns(), 4);
    ASSERT_EQ(ds->GetNumOfRows(), 1u);
    ExpectRow(*ds->GetRow(0), {2.0, {0, 2, 3}, {0.5, 1.0, 0.25}});
}

// Rows prepared later must use the same scale as those prepared earlier, so a host that changes
// the settings or a variable's range afterwards must not affect them.
TEST(SVMDataSet, PreparatorsTakeTheirRangesAndBoundsOnce) {
    SVMSettings settings;
    settings.SetLowerBoundOfPredictors(-1);
    ZanVarList list = BasicList();
    SVMDataSet ds(&settings, &list);
    ds.CreatePreparators();
    settings.SetLowerBoundOfPredictors(0);
    // The cast relies on BasicList placing the continuous variable at position 1.
    static_cast<ZanContVar*>(list.GetMutableVarAt(1))->SetRange(0, 1000);
    SVMDataRow row;
    ASSERT_TRUE(ds.FillRow(Record{0, 10, 0}, row));
    // The old range 10..20 and lower bound -1 still hold: x = 10 gives -1. The new range and bound
    // would give 0.01 and leave the categories not chosen without entries.
    ExpectRow(row, {0.0, {0, 1, 2, 3}, {-1.0, 1.0, -1.0, -1.0}});
    const auto* scale = dynamic_cast<const SVMDataScale*>(ds.GetPreparators()[0]);
    ASSERT_NE(scale, nullptr);
    EXPECT_DOUBLE_EQ(scale->GetMax(), 20);
}

// Design columns are 32-bit indices: category counts that add up beyond
// them are refused with a clear status instead of numbering columns by an
// overflowing sum; up to the last index they are numbered as usual.
TEST(SVMDataSet, MoreColumnsThanAnIndexCanNumberAreRefused) {
    // Sets the category count after construction, so billions of categories can be declared
    // without creating a name for each.
    const auto huge = [](int n) {
        auto var = std::make_unique<ZanCatVar>("c", ZanRole::Predictor, testdata::ClassNames(2), false);
        var->SetNumOfCategories(n);
        return var;
    };
    SVMSettings settings;
    ZanVarList tooMany;
    tooMany.Add(Cat("t", ZanRole::Target, 2));
    // Together the two need 3,000,000,000 columns, above the 32-bit limit of 2,147,483,647. Each
    // count alone would fit, so the sum has to be checked.
    tooMany.Add(huge(1500000000));
    tooMany.Add(huge(1500000000));
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, tooMany, {{0, 1, 2}, {1, 3, 4}}, &status);
    EXPECT_EQ(status, ZanStatus(Code::TooManyColumns, false));
    EXPECT_EQ(ds->GetNumOfRows(), 0u);
    EXPECT_TRUE(ds->GetPreparators().empty());
    SVMDataRow row;
    // After the refusal there are no preparators, and a single record must be turned away too, not
    // answered with an empty row.
    EXPECT_FALSE(ds->FillRow(Record{0, 1, 2}, row));
    EXPECT_TRUE(row.indices.empty());

    ZanVarList justFits;
    justFits.Add(Cat("t", ZanRole::Target, 2));
    // The categories take columns 0 to max - 2, which leaves index max - 1 for x and makes the
    // column count exactly max. The default lower bound of 0 matters here: only the chosen
    // category gets an entry, so the row stays at two entries instead of two billion.
    justFits.Add(huge(std::numeric_limits<std::int32_t>::max() - 1));
    justFits.Add(Cont("x", ZanRole::Predictor, 0, 1));
    ds = harness::ReadDataSet(settings, justFits, {{0, 5, 0.5}}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetNumOfColumns(), std::numeric_limits<std::int32_t>::max());
    ExpectRow(*ds->GetRow(0), {0.0, {5, std::numeric_limits<std::int32_t>::max() - 1}, {1.0, 0.5}});
}

// The scaling flag is read with the bounds: rows prepared after the host
// changed it match the rows the model was trained on.
TEST(SVMDataSet, ScalingIsReadOnceWithTheBounds) {
    for (bool scaling : {true, false}) {
        SVMSettings settings;
        settings.SetVarScaling(scaling);
        ZanVarList list = BasicList();
        SVMDataSet ds(&settings, &list);
        ds.CreatePreparators();
        // Flipped after the preparators exist, so the row must still follow the first setting: 15
        // becomes 0.5 if scaling was on, and stays 15 if it was off.
        settings.SetVarScaling(!scaling);
        SVMDataRow row;
        ASSERT_TRUE(ds.FillRow(Record{0, 15, 1}, row));
        ExpectRow(row, {0.0, {0, 2}, {scaling ? 0.5 : 15.0, 1.0}});
    }
}

// A range or bounds wider than the largest double: every record is kept,
// the one holding the maximum included, each value where the scale puts it.
TEST(SVMDataSet, RangesAndBoundsWiderThanTheLargestDoubleKeepEveryRecord) {
    struct Wide {
        double min, max, lower, upper;
    };
    for (const Wide& w : {Wide{-1e308, 1e308, 0, 1}, Wide{10, 20, -1e308, 1e308}, Wide{-1e308, 1e308, -1e308, 1e308}}) {
        SVMSettings settings;
        settings.SetLowerBoundOfPredictors(w.lower);
        settings.SetUpperBoundOfPredictors(w.upper);
        ZanVarList list;
        list.Add(Cat("t", ZanRole::Target, 2));
        list.Add(Cont("x", ZanRole::Predictor, w.min, w.max));
        SVMDataSet ds(&settings, &list);
        // Halving before adding keeps the sum finite for any two finite ends. The expected middle
        // of the bounds is computed in the same way.
        const double mid = w.min / 2 + w.max / 2;
        MemoryRecordSource source(std::vector<Record>{Record{0, w.min}, Record{1, mid}, Record{0, w.max}});
        ASSERT_TRUE(ds.ReadData(&source).IsOK()) << w.min << " " << w.upper;
        ASSERT_EQ(ds.GetNumOfRows(), 3u);
        // The minimum must land on the lower bound, the middle on the middle of the bounds and the
        // maximum on the upper bound.
        const double expected[] = {w.lower, w.lower / 2 + w.upper / 2, w.upper};
        for (std::size_t r = 0; r < 3; ++r) {
            const SVMDataRow* row = ds.GetRow(r);
            // A value prepared to zero has no entry, so an empty row stands for 0. This happens
            // for the minimum with bounds 0 and 1, and for the middle with symmetric bounds.
            const double value = row->values.empty() ? 0.0 : row->values[0];
            EXPECT_DOUBLE_EQ(value, expected[r]) << r;
        }
    }
}

// An empty source is noticed before anything is built: no record is requested and no preparator is
// created. The returned status is also the one the data set keeps.
TEST(SVMDataSet, EmptySourceIsAnError) {
    SVMSettings settings;
    ZanVarList list = BasicList();
    SVMDataSet ds(&settings, &list);
    MemoryRecordSource source;
    const ZanStatus status = ds.ReadData(&source);
    EXPECT_EQ(status.GetErrorCode(), Code::NoRecords);
    EXPECT_TRUE(status.IsError());
    EXPECT_EQ(ds.GetStatus(), status);
    EXPECT_EQ(ds.GetNumOfRows(), 0u);
    EXPECT_TRUE(ds.GetPreparators().empty());
    EXPECT_EQ(source.GetNextCalls(), 0u);
    EXPECT_EQ(ds.ReadData(nullptr).GetErrorCode(), Code::NoRecords);
}

TEST(SVMDataSet, AsksTheSourceOncePerRecordAndOnceMore) {
    SVMSettings settings;
    ZanVarList list = BasicList();
    SVMDataSet ds(&settings, &list);
    MemoryRecordSource source({{0, 11, 0}, {1, 12, 1}, {0, 13, 2}});
    EXPECT_TRUE(ds.ReadData(&source).IsOK());
    EXPECT_EQ(ds.GetNumOfRows(), 3u);
    EXPECT_EQ(source.GetNextCalls(), 3u);
    EXPECT_EQ(source.GetHasNextCalls(), 5u);  // once before the preparators, once before each record and the end
}

// Records that would corrupt a row or train on garbage are refused whole and counted.
struct BadRecord {
    const char* name;
    Record record;
};

class SVMDataSetRefuses : public ::testing::TestWithParam<BadRecord> {};

TEST_P(SVMDataSetRefuses, UnusableRecord) {
    SVMSettings settings;
    settings.SetLowerBoundOfPredictors(-1);  // all-columns form: out-of-range categories would write outside
    ZanVarList list = BasicList();
    ZanStatus status;
    // The bad record sits between two good ones, so the test shows both that the row before it
    // stays intact and that reading goes on after it. With bounds -1 and 1, x = 15 scales to 0 and
    // has no entry, while x = 20 gives 1 in column 0.
    auto ds = harness::ReadDataSet(settings, list, {{1, 15, 2}, GetParam().record, {0, 20, 0}}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetNumOfSkippedRecords(), 1u);
    ASSERT_EQ(ds->GetNumOfRows(), 2u);
    ExpectRow(*ds->GetRow(0), {1.0, {1, 2, 3}, {-1.0, -1.0, 1.0}});
    ExpectRow(*ds->GetRow(1), {0.0, {0, 1, 2, 3}, {1.0, 1.0, -1.0, -1.0}});
}

// A record must have exactly three values, so a surplus one is refused as well as a lacking one.
// Valid categories of c are 0 to 2 and valid classes are 0 and 1, which makes 3 and 2 the first
// values beyond each. Missing, NaN and infinite values are tried for the target as well as for x.
INSTANTIATE_TEST_SUITE_P(
    Table, SVMDataSetRefuses,
    ::testing::Values(BadRecord{"TooShort", {1, 15}}, BadRecord{"TooLong", {1, 15, 2, 0}},
                      BadRecord{"Empty", {}}, BadRecord{"MissingPredictor", {1, kMissing, 2}},
                      BadRecord{"NaNPredictor", {1, kNaN, 2}}, BadRecord{"InfinitePredictor", {1, kInf, 2}},
                      BadRecord{"CategoryTooHigh", {1, 15, 3}}, BadRecord{"CategoryNegative", {1, 15, -1}},
                      BadRecord{"CategoryMissing", {1, 15, kMissing}}, BadRecord{"TargetMissing", {kMissing, 15, 2}},
                      BadRecord{"TargetNaN", {kNaN, 15, 2}}, BadRecord{"TargetInfinite", {-kInf, 15, 2}},
                      BadRecord{"TargetNotACategory", {2, 15, 2}}, BadRecord{"TargetNegative", {-1, 15, 2}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The declared range 0..1 does not restrict the target: -7.5 and 1e9 are kept, and only the NaN
// record is skipped. The missing-value code is refused although it is finite.
TEST(SVMDataSet, ContinuousTargetNeedsOnlyAFiniteValue) {
    SVMSettings settings;
    ZanVarList list;
    list.Add(Cont("t", ZanRole::Target, 0, 1));
    list.Add(Cont("x", ZanRole::Predictor, 0, 1));
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, list, {{-7.5, 0.5}, {kNaN, 0.5}, {1e9, 1}}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetNumOfRows(), 2u);
    EXPECT_EQ(ds->GetNumOfSkippedRecords(), 1u);
    EXPECT_DOUBLE_EQ(ds->GetRow(0)->target, -7.5);
    EXPECT_TRUE(ds->IsUsableTarget(1e300));
    EXPECT_FALSE(ds->IsUsableTarget(kMissing));
}

// A target or predictor without categories has no class or category index:
// -0.5 (which truncates to 0) is refused like any other value.
TEST(SVMDataSet, NoCategoriesNoIndex) {
    SVMSettings settings;
    settings.SetLowerBoundOfPredictors(-1);
    ZanVarList empty;
    empty.Add(Cat("t", ZanRole::Target, 0));
    empty.Add(Cont("x", ZanRole::Predictor, 0, 1));
    ZanStatus status;
    // Even 0 is out of range when there are no classes, so both records are skipped and the read
    // ends with no rows.
    auto ds = harness::ReadDataSet(settings, empty, {{-0.5, 0.5}, {0, 0.5}}, &status);
    EXPECT_EQ(status, ZanStatus(ZanSvm::StatusCode::NoRecords, false));
    EXPECT_FALSE(ds->IsUsableTarget(-0.5));

    ZanVarList list;
    list.Add(Cat("t", ZanRole::Target, 2));
    list.Add(Cat("none", ZanRole::Predictor, 0));
    list.Add(Cont("x", ZanRole::Predictor, 0, 1));
    // The target value 1 is valid this time, so it is the predictor without categories that makes
    // both records unusable.
    ds = harness::ReadDataSet(settings, list, {{1, -0.5, 0.5}, {1, 0, 0.5}}, &status);
    EXPECT_EQ(status, ZanStatus(ZanSvm::StatusCode::NoRecords, false));
    EXPECT_EQ(ds->GetNumOfSkippedRecords(), 2u);
}

// Without scaling a value is used as it is: a range that would spoil the
// rescaled value (unknown, or too narrow for the value) refuses nothing.
TEST(SVMDataSet, UnscaledValuesDoNotDependOnTheRange) {
    // With scaling on, this record would be refused twice over: x has an unknown range, and 1e300
    // divided by a width of 1e-300 exceeds the largest double.
    SVMSettings settings;
    settings.SetVarScaling(false);
    ZanVarList list;
    list.Add(Cont("t", ZanRole::Target, 0, 1));
    list.Add(Cont("x", ZanRole::Predictor, kNaN, kNaN));
    list.Add(Cont("z", ZanRole::Predictor, 0, 1e-300));
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, list, {{1, 2.5, 1e300}}, &status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(ds->GetNumOfSkippedRecords(), 0u);
    ASSERT_EQ(ds->GetNumOfRows(), 1u);
    ExpectRow(*ds->GetRow(0), {1.0, {0, 1}, {2.5, 1e300}});
}

TEST(SVMDataSet, NoUsableRecordIsAnError) {
    SVMSettings settings;
    ZanVarList list = BasicList();
    ZanStatus status;
    // The first record fails on its predictor, the second on class 5 of a two-class target. The
    // status is the same as for an empty source; the skipped count tells the two apart.
    auto ds = harness::ReadDataSet(settings, list, {{1, kNaN, 0}, {5, 15, 0}}, &status);
    EXPECT_EQ(status.GetErrorCode(), Code::NoRecords);
    EXPECT_TRUE(status.IsError());
    EXPECT_EQ(ds->GetNumOfRows(), 0u);
    EXPECT_EQ(ds->GetNumOfSkippedRecords(), 2u);
}

TEST(SVMDataSet, FillRowRefusalLeavesRowUntouched) {
    SVMSettings settings;
    ZanVarList list = BasicList();
    SVMDataSet ds(&settings, &list);
    ds.CreatePreparators();
    SVMDataRow row;
    // Recognisable old content: a partial write, or a clear before the refusal, would show in the
    // comparison below.
    row.target = 7.0;
    row.indices = {9};
    row.values = {3.0};
    // The first predictor is sound, the second is not: nothing of the first may reach the row.
    EXPECT_FALSE(ds.FillRow(Record{1, 15, 3}, row));
    EXPECT_FALSE(ds.FillRow(Record{1, 15}, row));
    ExpectRow(row, {7.0, {9}, {3.0}});
    // Scoring records have no usable target; FillRow does not judge it.
    SVMDataRow scored;
    // The target is copied as it stands, missing-value code included. Callers that need a valid
    // one must ask IsUsableTarget, as training does by skipping such records.
    EXPECT_TRUE(ds.FillRow(Record{kMissing, 15, 1}, scored));
    ExpectRow(scored, {kMissing, {0, 2}, {0.5, 1.0}});
}

// Non-finite bounds of predictors code every category as NaN or infinity
// (the continuous predictor, unscaled, does not use them): such a record is
// refused like one whose rescaled value is not finite, and leaves no trace.
TEST(SVMDataSet, NonFiniteCategoryCodingIsRefused) {
    // The chosen category is coded with the upper bound and the others with the lower one, so a
    // bad value in either bound reaches some column of each record.
    for (const auto& [lower, upper] : {std::pair{kNaN, 1.0}, std::pair{0.0, kNaN}, std::pair{0.0, kInf},
                                       std::pair{-kInf, 1.0}}) {
        SCOPED_TRACE(testing::Message() << lower << " " << upper);
        SVMSettings settings;
        // With scaling off, x = 15 is accepted whatever the bounds are, so the refusal can come
        // only from the category coding.
        settings.SetVarScaling(false);
        settings.SetLowerBoundOfPredictors(lower);
        settings.SetUpperBoundOfPredictors(upper);
        ZanVarList list = BasicList();
        SVMDataSet ds(&settings, &list);
        ds.CreatePreparators();
        SVMDataRow row;
        row.indices = {9};
        row.values = {3.0};
        EXPECT_FALSE(ds.FillRow(Record{1, 15, 1}, row));
        // -1.0 is the target of a row that was never filled. The record's own target, 1, must not
        // have been stored.
        ExpectRow(row, {-1.0, {9}, {3.0}});
        ZanStatus status;
        // Reading applies the same rule: both records are skipped, and no usable row remains.
        auto read = harness::ReadDataSet(settings, list, {{1, 15, 1}, {0, 12, 2}}, &status);
        EXPECT_EQ(status.GetErrorCode(), Code::NoRecords);
        EXPECT_EQ(read->GetNumOfSkippedRecords(), 2u);
    }
}

// A successful read can be repeated: rows and the skipped count start afresh, and the preparators
// stay at two instead of being added again. A failure is permanent for the object, so a new
// attempt needs a new data set.
TEST(SVMDataSet, SecondReadReplacesRowsAndFailedReadStaysFailed) {
    SVMSettings settings;
    ZanVarList list = BasicList();
    SVMDataSet ds(&settings, &list);
    MemoryRecordSource first({{0, 11, 0}, {1, kNaN, 0}});
    EXPECT_TRUE(ds.ReadData(&first).IsOK());
    MemoryRecordSource second({{1, 15, 2}});
    EXPECT_TRUE(ds.ReadData(&second).IsOK());
    ASSERT_EQ(ds.GetNumOfRows(), 1u);
    EXPECT_EQ(ds.GetNumOfSkippedRecords(), 0u);
    ExpectRow(*ds.GetRow(0), {1.0, {0, 3}, {0.5, 1.0}});
    EXPECT_EQ(ds.GetPreparators().size(), 2u);

    SVMDataSet failed(&settings, &list);
    MemoryRecordSource empty;
    EXPECT_EQ(failed.ReadData(&empty).GetErrorCode(), Code::NoRecords);
    MemoryRecordSource good({{1, 15, 2}});
    // The earlier failure is returned again without taking a record from the new source, although
    // that source is usable.
    EXPECT_EQ(failed.ReadData(&good).GetErrorCode(), Code::NoRecords);
    EXPECT_EQ(good.GetNextCalls(), 0u);
}

// Poll points: 1 before reading, one per record, one after the loop.
struct CancelCase {
    // Number of the poll that answers true, counted from 1; 0 means that none does.
    std::size_t cancelAt;
    std::size_t rows;
    std::size_t polls;
};

class SVMDataSetCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(SVMDataSetCancel, StopsAtPollPoint) {
    const CancelCase& c = GetParam();
    PollCountCancel cancel(c.cancelAt);
    SVMSettings settings;
    // The settings receive the address of the flag, so it is declared first and outlives them.
    settings.SetCancelPointer(&cancel);
    ZanVarList list = BasicList();
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, list, {{0, 11, 0}, {1, 12, 1}, {0, 13, 2}}, &status);
    EXPECT_EQ(ds->GetNumOfRows(), c.rows);
    EXPECT_EQ(cancel.GetPolls(), c.polls);  // no poll after the first true answer
    if (c.cancelAt == 0) {
        EXPECT_TRUE(status.IsOK());
        return;
    }
    // Rows read before the stop are still there, so the row count does not reveal an incomplete
    // read. The status has to be checked.
    EXPECT_EQ(status, ZanStatus(Code::Cancelled, false));
    EXPECT_EQ(ds->GetStatus(), status);
}

// Cancelling at poll 3 passes the check before reading and the one for the first record, then
// stops at the second, leaving 1 row. At poll 5 all three rows have been read and the result is
// still a cancellation.
INSTANTIATE_TEST_SUITE_P(Table, SVMDataSetCancel,
                         ::testing::Values(CancelCase{1, 0, 1}, CancelCase{2, 0, 2}, CancelCase{3, 1, 3},
                                           CancelCase{4, 2, 4}, CancelCase{5, 3, 5},  // final check
                                           CancelCase{0, 3, 5}));                     // never

// The first poll comes before the source is even asked whether it has records, and before any
// preparator is created.
TEST(SVMDataSet, CancelledBeforeReadingDoesNotTouchSource) {
    PollCountCancel cancel(1);
    SVMSettings settings;
    settings.SetCancelPointer(&cancel);
    ZanVarList list = BasicList();
    SVMDataSet ds(&settings, &list);
    MemoryRecordSource source({{0, 11, 0}});
    EXPECT_EQ(ds.ReadData(&source).GetErrorCode(), Code::Cancelled);
    EXPECT_EQ(source.GetHasNextCalls(), 0u);
    EXPECT_TRUE(ds.GetPreparators().empty());
}

// The flag does not stay raised, so the data set has to remember the answer itself. Asking again
// after the second poll could get a false and let the read carry on as if nothing had happened.
TEST(SVMDataSet, CancellationStaysSetAfterHostForgetsIt) {
    harness::OneShotCancel cancel(2);
    SVMSettings settings;
    settings.SetCancelPointer(&cancel);
    ZanVarList list = BasicList();
    ZanStatus status;
    auto ds = harness::ReadDataSet(settings, list, {{0, 11, 0}, {1, 12, 1}}, &status);
    EXPECT_EQ(status.GetErrorCode(), Code::Cancelled);
    EXPECT_EQ(ds->GetNumOfRows(), 0u);
    EXPECT_EQ(cancel.GetPolls(), 2u);
}

}  // namespace
