// The tool's search axes and cross-validation folds, tested as classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/runtime/ToolError.h"
#include "tools/search/Folds.h"
#include "tools/search/ValueList.h"

namespace {

TEST(ValueListTest, ListsAndRangesGiveTheirValuesWithExactEnds) {
    struct Case {
        std::string text;
        std::vector<double> values;
    };
    // A range of powers steps its exponent: 2^-5:2^15:2 goes through -5, -3 and so on up to 15,
    // which gives 11 values. In 1:5:x2 the value after 4 would be 8, past the end, so the list
    // stops at 4 and 5 is not added.
    const std::vector<Case> cases = {
        {"0.1,1,10", {0.1, 1, 10}},
        {"2^3", {8}},
        {"2^-1,3", {0.5, 3}},
        {"2^-5:2^15:2", {1.0 / 32, 1.0 / 8, 0.5, 2, 8, 32, 128, 512, 2048, 8192, 32768}},
        {"1e-3:1e3:x10", {1e-3, 1e-2, 1e-1, 1, 10, 100, 1000}},
        {"1:5:x2", {1, 2, 4}},
        {"0.05:0.5:+0.05", {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5}},
        {"3:3:x2", {3}},
    };
    for (const Case& c : cases) {
        const std::vector<double> values = ValueList::Parse("--C", c.text);
        ASSERT_EQ(values.size(), c.values.size()) << c.text;
        // The tolerance grows with the expected value, since the values reach from 0.001 to 32768.
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.values[i], 1e-12 * c.values[i]) << c.text;
        // The last value is compared exactly: repeated steps such as 0.05 collect rounding errors,
        // and these must neither shift the end nor drop it from the list.
        EXPECT_EQ(values.back(), c.values.back()) << c.text;  // the end as written
    }
}

TEST(ValueListTest, LabelsAreTheValuesAsWritten) {
    // Items of a list keep their own spelling without the spaces around them, so 1e1 does not
    // become 10. Ranges of powers are labelled as powers, and other ranges as plain numbers, so
    // 1e-3 becomes 0.001.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {" 0.1, 1e1 ,2^3", {"0.1", "1e1", "2^3"}},
        {"2^-2:2^4:2", {"2^-2", "2^0", "2^2", "2^4"}},
        {"10^-1:10^0:0.5", {"10^-1", "10^-0.5", "10^0"}},
        {"1e-3:1e-1:x10", {"0.001", "0.01", "0.1"}},
        {"0.05:0.2:+0.05", {"0.05", "0.1", "0.15", "0.2"}},
    };
    for (const auto& [text, labels] : cases) {
        std::vector<std::string> written;
        // The labels are an optional third result, one for each value and in the same order.
        const std::vector<double> values = ValueList::Parse("--C", text, &written);
        EXPECT_EQ(written, labels) << text;
        EXPECT_EQ(written.size(), values.size()) << text;
    }
}

TEST(ValueListTest, RefusalsNameTheOptionTheTextAndWhy) {
    // The second text is a piece of the message, so some rows give the whole opening and others
    // just the reason. 2^2000 is refused because it is beyond the range of a double and so becomes
    // infinite.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "--gamma \"\" is refused: an empty value"},
        {"0", "--gamma 0 is refused: 0 is not finite and > 0"},
        {"-1,1", "-1 is not finite and > 0"},
        {"1,abc", "\"abc\" is no number"},
        {"1,,2", "an empty value"},
        {"1,1", "1 is listed twice"},
        {"inf", "\"inf\" is no number"},
        {"2^2000", "2^2000 is not finite and > 0"},
        {"10:1:x2", "the range's start is above its end"},
        {"1:10:x1", "the factor of a range LO:HI:xF must be > 1"},
        {"1:10:+0", "the step of a range LO:HI:+S must be > 0"},
        {"1:10:2", "needs both ends as powers of one base"},
        {"2^1:3^4:1", "needs both ends as powers of one base"},
        {"2^1:2^4:-1", "the exponent step of a range B^E1:B^E2:S must be > 0"},
        {"1:2", "a range has three parts LO:HI:STEP"},
        {"1e-300:1e300:x1.01", "more than 1000 values"},
        {"1:1e9:+1", "more than 1000 values"},
        {"1:2:xq", "the step \"xq\" is no number"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ValueList::Parse("--gamma", text);
            // Reached only if Parse did not throw. It records a failure and lets the remaining
            // texts run.
            ADD_FAILURE() << text << " was accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.GetExitStatus(), 2);
            const std::string what = e.what();
            EXPECT_NE(what.find(message), std::string::npos) << text << ": " << what;
            // The accepted syntax is repeated in each refusal, whatever the reason.
            EXPECT_NE(what.find("the accepted syntax is a list V1,V2,..."), std::string::npos) << what;
        }
    }
}

TEST(FoldsTest, EveryRecordIsInOneFoldStratifiedAndTheSameForTheSameSeed) {
    // Classes of unequal sizes, in runs, and one class smaller than k.
    std::vector<int> classes;
    // Together with the alternating records at the end this gives 63 records of class 0, 41 of
    // class 2 and 3 of class 1, 107 in all. Class 1 is too small to reach each fold when k is 5 or
    // 10.
    for (int i = 0; i < 53; ++i) classes.push_back(0);
    for (int i = 0; i < 31; ++i) classes.push_back(2);
    for (int i = 0; i < 3; ++i) classes.push_back(1);
    for (int i = 0; i < 20; ++i) classes.push_back(i % 2 == 0 ? 0 : 2);
    for (std::size_t k : {2u, 5u, 10u}) {
        const Folds folds(k, classes, 7);
        const std::vector<std::size_t>& foldOf = folds.GetFoldOf();
        ASSERT_EQ(foldOf.size(), classes.size());
        std::vector<std::size_t> sizes(k, 0);
        std::map<int, std::vector<std::size_t>> perClass;
        for (std::size_t r = 0; r < foldOf.size(); ++r) {
            ASSERT_LT(foldOf[r], k);
            ++sizes[foldOf[r]];
            // Makes room for all k folds on the first record of a class and changes nothing after
            // that. Folds without a record of the class thus count as 0 in the spread.
            perClass[classes[r]].resize(k, 0);
            ++perClass[classes[r]][foldOf[r]];
        }
        const auto spread = [](const std::vector<std::size_t>& v) {
            return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
        };
        // Sizes may differ by at most one, both over all records and within each class. Dealing
        // each class from the first fold on would pass the check per class but could pile the
        // extra records up in the same folds.
        EXPECT_LE(spread(sizes), 1u) << k;
        for (const auto& [c, counts] : perClass) EXPECT_LE(spread(counts), 1u) << "class " << c << ", k " << k;
        // The largest training set is the one that leaves out the smallest fold: with k = 10 the
        // 107 records make folds of 10 or 11, so it has 107 - 10 = 97.
        EXPECT_EQ(folds.GetLargestTrainingSize(), classes.size() - *std::min_element(sizes.begin(), sizes.end()));

        EXPECT_EQ(Folds(k, classes, 7).GetFoldOf(), foldOf);
        EXPECT_NE(Folds(k, classes, 8).GetFoldOf(), foldOf);
    }
    // Without classes: shuffled, balanced, seeded.
    const Folds plain(4, 103, 1);
    std::vector<std::size_t> sizes(4, 0);
    for (std::size_t f : plain.GetFoldOf()) ++sizes[f];
    // 103 records in 4 folds make three of 26 and one of 25, so the difference is exactly 1.
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 1u);
    EXPECT_EQ(Folds(4, 103, 1).GetFoldOf(), plain.GetFoldOf());
    std::vector<std::size_t> dealtInOrder(103);
    for (std::size_t r = 0; r < 103; ++r) dealtInOrder[r] = r % 4;
    // Dealing the records out in order would also be balanced and repeatable, so this is the check
    // that shows they were shuffled.
    EXPECT_NE(plain.GetFoldOf(), dealtInOrder);
}

}  // namespace
