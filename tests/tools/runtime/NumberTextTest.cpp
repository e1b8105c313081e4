/*
 * Runs a table of cell texts through the parser and checks acceptance, the value with its sign,
 * and that a refusal leaves the output untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/runtime/NumberText.h"

namespace {

// Lone digits take a shortcut; every cell must still read as before.
TEST(NumberTextTest, ParsesCellsWithAndWithoutTheShortcut) {
    // The characters / and : sit directly before 0 and after 9 in ASCII, so they catch a digit
    // range one too wide.
    const struct {
        const char* cell;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0.0},   {"7", true, 7.0},     {"9", true, 9.0},   {" 3 ", true, 3.0}, {"+4", true, 4.0},
        {"-0", true, -0.0}, {"0.5", true, 0.5},   {"12", true, 12.0}, {"a", false, 0.0},  {"+", false, 0.0},
        {"-", false, 0.0},  {" ", false, 0.0},    {"", false, 0.0},   {".", false, 0.0},  {"/", false, 0.0},
        {":", false, 0.0},  {"1e999", false, 0.0},
    };
    for (const auto& c : cases) {
        double v = -1.0;
        EXPECT_EQ(NumberText::Parse(c.cell, v), c.ok) << '"' << c.cell << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.cell << '"';
            // Needed because -0.0 == 0.0 holds, so the comparison above cannot see a lost sign.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << '"' << c.cell << '"';
        } else {
            EXPECT_EQ(v, -1.0) << "a refused cell leaves the value";
        }
    }
}

}  // namespace
