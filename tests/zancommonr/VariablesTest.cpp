/*
 * Checks the data model from single values up to whole lists: records, continuous and categorical
 * variables, the value information attached to them, and the variable list that owns them. Indexes
 * out of range give a neutral result such as the missing value, an empty string or a null pointer.
 * Clones and copied lists must be independent of their source, which the tests show by changing
 * one side and reading the other.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "zancommonr/Record.h"
#include "zancommonr/VariableValueInfo.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanMV.h"
#include "zancommonr/ZanVarList.h"

TEST(Record, ValuesInOrderAndMissingOutside) {
    EXPECT_EQ(ZanMV::gMissingValue, -DBL_MAX);
    ZanCommon::Record r{1.0, 2.5, -3.0};
    EXPECT_EQ(r.Size(), 3);
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[2], -3.0);
    EXPECT_EQ(r[-1], ZanMV::gMissingValue);
    EXPECT_EQ(r[3], ZanMV::gMissingValue);
    r.Set(1, 7.0);
    // Writes outside the record are ignored and do not make it grow; only Append adds a value, so
    // the record ends with four.
    r.Set(3, 9.0);
    r.Set(-1, 9.0);
    r.Append(4.0);
    EXPECT_EQ(r.Values(), (std::vector<double>{1.0, 7.0, -3.0, 4.0}));
    EXPECT_EQ(ZanCommon::Record().Size(), 0);
}

TEST(Variables, ContinuousAndCategorical) {
    ZanContVar x("x", ZanRole::Predictor, -1.0, 4.0);
    // The type codes checked in this test are 1 for continuous, 2 for categorical with numeric
    // values and 3 for categorical with string values.
    EXPECT_EQ(x.GetVarType(), 1);
    EXPECT_EQ(x.GetNumOfCategories(), 0);
    EXPECT_EQ(x.GetMin(), -1.0);
    EXPECT_EQ(x.GetMax(), 4.0);
    EXPECT_EQ(x.GetRole(), 4);
    EXPECT_EQ(x.GetCheckCode(), 0);
    EXPECT_EQ(x.GetLabel(), "");
    EXPECT_EQ(x.GetValueInfo()->GetNumValues(), 0);

    ZanCatVar num("n", ZanRole::Target, {"1", "2", "5"}, true);
    ZanCatVar str("s", ZanRole::Predictor, {"a", "b"}, false);
    EXPECT_EQ(num.GetVarType(), 2);
    EXPECT_EQ(str.GetVarType(), 3);
    EXPECT_EQ(num.GetNumOfCategories(), 3);
    EXPECT_EQ(num.GetValueInfo()->GetNumValues(), 3);
    EXPECT_EQ(num.GetValueInfo()->GetValueAt(2), "5");
    EXPECT_EQ(num.GetValueInfo()->GetValueAt(3), "");
    EXPECT_EQ(num.GetValueInfo()->GetValueAt(-1), "");
    // The category count is stored apart from the value list, so lowering it to 2 leaves all three
    // values readable.
    num.SetNumOfCategories(2);
    EXPECT_EQ(num.GetNumOfCategories(), 2);
    EXPECT_EQ(num.GetValueInfo()->GetNumValues(), 3) << "the values stay";

    // The clone takes over the changed count of 2, not the number of values, and has a value
    // information object of its own.
    std::unique_ptr<IZanVariable> clone = num.Clone();
    EXPECT_EQ(clone->GetVarType(), 2);
    EXPECT_EQ(clone->GetNumOfCategories(), 2);
    EXPECT_NE(clone->GetValueInfo(), num.GetValueInfo());
}

TEST(Variables, ValueInformation) {
    VariableValueInfo info;
    // Start values that no range below uses, so an unwanted write to them would show.
    double lo = 5.0, hi = 6.0;
    EXPECT_EQ(info.GetNumMissingValues(), nullptr);
    EXPECT_EQ(info.GetStrMissingValues(), nullptr);
    ASSERT_NE(info.GetValueLabels(), nullptr);
    ASSERT_NE(info.GetMissingValueLabels(), nullptr);
    EXPECT_FALSE(info.GetInvalidRange(lo, hi));
    EXPECT_EQ(lo, 5.0) << "untouched without a range";

    info.SetValues({"a", "b", "c"}, {"A"});
    EXPECT_EQ(info.GetValueLabels()->size(), 1u) << "value labels are kept as given";

    // The labels are filled up with empty strings to one per missing value: two values and one
    // label give unknown and an empty label.
    info.SetNumMissingValues({99.0, -9.0}, {"unknown"});
    ASSERT_NE(info.GetNumMissingValues(), nullptr);
    EXPECT_EQ(*info.GetNumMissingValues(), (std::vector<double>{99.0, -9.0}));
    EXPECT_EQ(*info.GetMissingValueLabels(), (std::vector<std::string>{"unknown", ""}));

    // Numeric and string missing values share one label list, which now has three entries for the
    // three strings, while the numeric values stay.
    info.SetStrMissingValues({"x", "y", "z"});
    ASSERT_NE(info.GetStrMissingValues(), nullptr);
    EXPECT_EQ(info.GetMissingValueLabels()->size(), 3u);
    ASSERT_NE(info.GetNumMissingValues(), nullptr) << "both kinds may be present";

    VariableValueInfo empty;
    // Setting an empty list differs from never setting one: the pointer is no longer null, but the
    // list has no entries.
    empty.SetNumMissingValues({});
    ASSERT_NE(empty.GetNumMissingValues(), nullptr);
    EXPECT_TRUE(empty.GetNumMissingValues()->empty());

    info.SetInvalidRange(-DBL_MAX, 0.0);
    EXPECT_TRUE(info.GetInvalidRange(lo, hi));
    EXPECT_EQ(lo, -DBL_MAX);
    EXPECT_EQ(hi, 0.0);
    info.ClearInvalidRange();
    EXPECT_FALSE(info.GetInvalidRange(lo, hi));
}

TEST(VarList, IndexingAndTarget) {
    ZanVarList list;
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(list.GetTargetIndex(), -1);
    EXPECT_EQ(list.GetTargetRespVariable(), nullptr);
    EXPECT_EQ(list.GetVarAt(0), nullptr);
    // A null variable is refused and takes no index, so the next Add still returns 0.
    EXPECT_EQ(list.Add(nullptr), -1);

    EXPECT_EQ(list.Add(std::make_unique<ZanContVar>("x0", ZanRole::Predictor, 0.0, 1.0)), 0);
    EXPECT_EQ(list.Add(std::make_unique<ZanContVar>("resp", ZanRole::Response, 0.0, 1.0)), 1);
    EXPECT_EQ(list.GetTargetIndex(), -1) << "only the target role counts";
    EXPECT_EQ(list.Add(std::make_unique<ZanCatVar>("y", ZanRole::Target, std::vector<std::string>{"a", "b"}, false)),
              2);
    // A second target is accepted as an ordinary entry but does not displace the first as the
    // target.
    EXPECT_EQ(list.Add(std::make_unique<ZanCatVar>("y2", ZanRole::Target, std::vector<std::string>{"c"}, false)), 3);
    EXPECT_EQ(list.Size(), 4u);
    EXPECT_EQ(list.GetTargetIndex(), 2) << "the first target";
    EXPECT_EQ(list.GetTargetRespVariable(), list.GetVarAt(2));
    EXPECT_EQ(list.GetVarAt(-1), nullptr);
    EXPECT_EQ(list.GetVarAt(4), nullptr);
    EXPECT_EQ(list.GetMutableVarAt(4), nullptr);
    EXPECT_EQ(list.GetVarAt(0)->GetName(), "x0");
}

TEST(VarList, CopiesOwnTheirVariables) {
    ZanVarList list;
    list.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, 0.0, 1.0));
    list.Add(std::make_unique<ZanCatVar>("y", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));

    ZanVarList copy(list);
    ASSERT_EQ(copy.Size(), 2u);
    EXPECT_NE(copy.GetVarAt(0), list.GetVarAt(0));
    // The casts rely on the order of the Add calls above: index 0 is the continuous variable,
    // index 1 the categorical one.
    static_cast<ZanContVar*>(copy.GetMutableVarAt(0))->SetRange(5.0, 6.0);
    static_cast<ZanVariable*>(copy.GetMutableVarAt(1))->SetName("renamed");
    EXPECT_EQ(static_cast<const ZanContVar*>(list.GetVarAt(0))->GetMax(), 1.0);
    EXPECT_EQ(list.GetVarAt(1)->GetName(), "y");
    EXPECT_EQ(copy.GetTargetIndex(), 1);

    ZanVarList assigned;
    // This variable must be gone after the assignment, which replaces the content and does not
    // append to it: the size is 2, not 3.
    assigned.Add(std::make_unique<ZanContVar>("old", ZanRole::Predictor, 0.0, 1.0));
    assigned = copy;
    ASSERT_EQ(assigned.Size(), 2u);
    EXPECT_EQ(assigned.GetVarAt(1)->GetName(), "renamed");
    EXPECT_EQ(static_cast<const ZanContVar*>(assigned.GetVarAt(0))->GetMin(), 5.0);
    const ZanVarList& self = assigned;
    // Assigning a list to itself must keep its variables; clearing the target before copying would
    // lose them.
    assigned = self;
    EXPECT_EQ(assigned.Size(), 2u);
}
