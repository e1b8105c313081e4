// The one category lookup of training, `train --score` and `score`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/columns/CategoryLookup.h"

namespace {

TEST(CategoryLookupTest, NumbersCompareAsNumbersAndTextsWithoutBlanks) {
    struct Case {
        std::vector<std::string> categories;
        bool numeric;
        std::string cell;
        int index;
    };
    const std::vector<Case> cases = {
        {{"1", "2.5", "3"}, true, "2.50", 1},     // the same number in other digits
        {{"1", "2.5", "3"}, true, " 3 ", 2},      // blanks around
        {{"1", "2.5", "3"}, true, "2.5e0", 1},
        {{"-1", "0", "1"}, true, "-0", 1},         // minus zero is zero
        {{"1", "2.5", "3"}, true, "4", -1},
        {{"1", "2.5", "3"}, true, "two", -1},
        {{"1", "n/a"}, true, " n/a", 1},           // a text among numeric categories is found as text
        {{"a", "b", "c"}, false, " b\t", 1},
        {{"a", "b", "c"}, false, "B", -1},         // texts are case-sensitive
        {{"1", "2.5"}, false, "2.50", -1},         // text categories do not compare as numbers
        {{"1", "2.5"}, false, "2.5", 1},
        {{}, false, "a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CategoryLookup(c.categories, c.numeric).Find(c.cell), c.index)
            << "\"" << c.cell << "\"" << (c.numeric ? " numeric" : " text");
    }
}

}  // namespace
