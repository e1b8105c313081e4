/*
 * Pins down ZanStatus as a plain value and then the two helpers that work on lists of it. The
 * first cases establish severity, equality and copying; the AddWarning and ResolveOutcome cases
 * judge their results with ==, so they rely on that equality being exact. Each case builds its own
 * statuses and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "interface/StatusCodes.h"
#include "interface/ZanStatus.h"

using ZanSvm::ZanStatus;

TEST(ZanStatus, DefaultAndConstructedStatuses) {
    ZanStatus ok;
    EXPECT_TRUE(ok.IsOK());
    EXPECT_FALSE(ok.IsError());
    EXPECT_FALSE(ok.IsWarning());
    EXPECT_EQ(ok.GetErrorCode(), 0);

    // The flag alone decides the severity here: true gives 1, false gives -1, whatever the code.
    // Exactly one of the three predicates holds for each status.
    ZanStatus warning(ZanSvm::StatusCode::ClassMissingInProbabilityData, true);
    EXPECT_TRUE(warning.IsWarning());
    EXPECT_FALSE(warning.IsOK());
    EXPECT_FALSE(warning.IsError());
    EXPECT_EQ(warning.GetErrorCode(), 150007);
    EXPECT_EQ(warning.fSeverity, 1);

    ZanStatus error(ZanSvm::StatusCode::NoRecords, false);
    EXPECT_TRUE(error.IsError());
    EXPECT_EQ(error.fSeverity, -1);
    EXPECT_EQ(error.GetErrorCode(), 150001);
    for (const ZanStatus& s : {ok, warning, error}) {
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(s.GetDiscreteDatum(i), 0);
            EXPECT_EQ(s.GetScaleDatum(i), 0.0);
        }
    }
}

TEST(ZanStatus, EqualityComparesEveryField) {
    const ZanStatus base(150008, false);
    ZanStatus same = base;
    EXPECT_TRUE(same == base);
    EXPECT_FALSE(same != base);

    // One changed field at a time must make the statuses unequal.
    std::vector<ZanStatus> changed;
    changed.emplace_back(150009, false);
    // Same code as base, so only the severity differs: 1 against -1.
    changed.emplace_back(150008, true);
    for (unsigned i = 0; i < 3; ++i) {
        // Starting again from base in each round keeps the difference to a single datum.
        ZanStatus d = base;
        d.SetDiscreteDatum(i, 5);
        changed.push_back(d);
        ZanStatus r = base;
        r.SetScaleDatum(i, 0.5);
        changed.push_back(r);
    }
    ZanStatus severity = base;
    severity.fSeverity = -2;  // same sign, different value
    changed.push_back(severity);
    for (const ZanStatus& c : changed) EXPECT_FALSE(c == base);

    ZanStatus nan1 = base;
    ZanStatus nan2 = base;
    nan1.SetScaleDatum(0, std::numeric_limits<double>::quiet_NaN());
    nan2.SetScaleDatum(0, std::numeric_limits<double>::quiet_NaN());
    // NaN is unequal to itself, so a status carrying one does not even equal itself. An identity
    // shortcut or a bytewise comparison in operator== would break this.
    EXPECT_FALSE(nan1 == nan2);
    EXPECT_FALSE(nan1 == nan1);
}

TEST(ZanStatus, AccessorsAndCopy) {
    ZanStatus s(3, false);
    s.SetDiscreteDatum(0, -7);
    s.SetDiscreteDatum(2, 123456);
    s.SetScaleDatum(1, 2.5);
    s.SetScaleDatum(2, -1e300);
    ZanStatus copy(s);
    ZanStatus assigned;
    EXPECT_EQ(&(assigned = s), &assigned);
    for (const ZanStatus& c : {copy, assigned}) {
        EXPECT_EQ(c.GetErrorCode(), 3);
        EXPECT_EQ(c.GetDiscreteDatum(0), -7);
        EXPECT_EQ(c.GetDiscreteDatum(1), 0);
        EXPECT_EQ(c.GetDiscreteDatum(2), 123456);
        EXPECT_EQ(c.GetScaleDatum(1), 2.5);
        EXPECT_EQ(c.GetScaleDatum(2), -1e300);
        EXPECT_TRUE(c == s);
    }
}

TEST(ZanStatus, AddWarning) {
    std::vector<ZanStatus> list;
    // Only warnings may enter the list: an OK status and an error are both refused and leave it
    // empty.
    EXPECT_FALSE(ZanSvm::AddWarning(list, ZanStatus()));
    EXPECT_FALSE(ZanSvm::AddWarning(list, ZanStatus(150001, false)));
    EXPECT_TRUE(list.empty());

    EXPECT_TRUE(ZanSvm::AddWarning(list, ZanStatus(150007, true)));
    EXPECT_FALSE(ZanSvm::AddWarning(list, ZanStatus(150007, true))) << "an equal warning is present";
    // Duplicates are judged by the whole status, not by its code, so 150007 may appear twice when
    // a datum differs.
    ZanStatus withDatum(150007, true);
    withDatum.SetDiscreteDatum(1, 2);
    EXPECT_TRUE(ZanSvm::AddWarning(list, withDatum)) << "differs in a datum";
    EXPECT_TRUE(ZanSvm::AddWarning(list, ZanStatus(42, true)));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[1] == withDatum);
    EXPECT_EQ(list.back().GetErrorCode(), 42);
}

TEST(ZanStatus, OutcomeOfAnOperation) {
    const std::vector<ZanStatus> none;
    const std::vector<ZanStatus> warnings = {ZanStatus(150007, true), ZanStatus(77, true)};
    const ZanStatus ok;
    const ZanStatus error(150008, false);
    EXPECT_TRUE(ZanSvm::ResolveOutcome(ok, none) == ok);
    EXPECT_TRUE(ZanSvm::ResolveOutcome(error, none) == error);
    EXPECT_TRUE(ZanSvm::ResolveOutcome(error, warnings) == error) << "an error stands";
    EXPECT_TRUE(ZanSvm::ResolveOutcome(ok, warnings) == warnings.back()) << "the last warning wins";
    // A warning passed as the outcome gives way to the list as well: code 5 replaces 150007.
    EXPECT_TRUE(ZanSvm::ResolveOutcome(ZanStatus(150007, true), {ZanStatus(5, true)}) == ZanStatus(5, true));
}
