/*
 * Checks the exact text the display routines write, by pointing their shared output stream at a
 * string. The stream is global state: the fixture sets it before each of its tests and resets it
 * afterwards, and a null stream means standard output.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "zancommonr/ZanComponentDisplay.h"

namespace ZD = ZanComponentDisplay;

namespace {

// Sends the display routines to a string for the life of the fixture.
class Display : public ::testing::Test {
protected:
    void SetUp() override { ZD::SetStream(&fOut); }
    // Without the reset the routines would keep a pointer to the destroyed fOut.
    void TearDown() override { ZD::SetStream(nullptr); }
    std::string Text() const { return fOut.str(); }
    std::ostringstream fOut;
};

}  // namespace

TEST_F(Display, TextIsIndentedByLevel) {
    ZD::DisplayText(0, "zero");
    ZD::DisplayText(1, "ZanSymMatrixData display start");
    ZD::DisplayText(2, "two");
    ZD::DisplayText(-3, "negative");
    EXPECT_EQ(Text(), "zero\n  ZanSymMatrixData display start\n    two\nnegative\n");
}

TEST_F(Display, IntegersAndArrays) {
    ZD::DisplayI("The number of rows", 3);
    ZD::DisplayI("Count:", -1);
    const double row[] = {1.5, 0.0, -2.0};
    // A label ending in a colon and blank is used as is, while a plain one such as Values gets
    // them added. A null array or a negative count leaves just the label.
    ZD::DisplayDA("row  0: ", row, 3, false);
    ZD::DisplayDA("Values", row, 2, false);
    ZD::DisplayDA("Column", row, 3, true);
    ZD::DisplayDA("row  1: ", nullptr, 3, false);
    ZD::DisplayDA("Empty", row, -2, true);
    EXPECT_EQ(Text(),
              "The number of rows: 3\n"
              "Count: -1\n"
              "row  0: 1.5 0 -2\n"
              "Values: 1.5 0\n"
              "Column\n  1.5\n  0\n  -2\n"
              "row  1: \n"
              "Empty\n");
}

TEST_F(Display, PackedLowerTriangle) {
    ZD::DisplayDVTR("Lower triangular", {1, 2, 3, 4, 5, 6}, 3);
    // Values that run out end the triangle early: with two of six, row two stops after its first
    // number.
    ZD::DisplayDVTR("Short", {1, 2}, 3);
    ZD::DisplayDVTR("None", {}, 0);
    EXPECT_EQ(Text(),
              "Lower triangular\n  1\n  2 3\n  4 5 6\n"
              "Short\n  1\n  2\n"
              "None\n");
}

TEST_F(Display, NumbersUseTheStreamFormat) {
    // Only sets format flags; no text is written yet.
    fOut << std::fixed << std::setprecision(2);
    const double v[] = {1.0 / 3.0};
    ZD::DisplayDA("v", v, 1, false);
    EXPECT_EQ(Text(), "v: 0.33\n");
}

TEST(DisplayStream, DefaultsToStandardOutput) {
    ZD::SetStream(nullptr);
    EXPECT_EQ(&ZD::GetStream(), &std::cout);
    std::ostringstream s;
    ZD::SetStream(&s);
    EXPECT_EQ(&ZD::GetStream(), &s);
    ZD::SetStream(nullptr);
}
