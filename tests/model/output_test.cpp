/*
 * These tests pin a result object that has two forms: constructed with a count it holds
 * classification results, and constructed without one it holds a regression prediction. The form
 * decides what Display prints, while the setters and getters can be called on both. Setters store
 * what they are given without relating it to the unit count, so indexed reads are limited by the
 * length of the stored array. Values not yet set read as the missing value, as -1 for the winner
 * indices, or as zero for the deviation and the interval ends. Most Display tests compare the
 * whole text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/SVMOutput.h"
#include "zancommonr/ZanMV.h"

namespace {

// A new stream is used for each call, so the text has the default precision of six significant
// digits and two dumps can be compared directly.
std::string Dump(const SVMOutput& o) {
    std::ostringstream out;
    o.Display(out);
    return out.str();
}

TEST(SVMOutput, ClassificationResultStartsMissingAndUndefined) {
    const SVMOutput o(3);
    EXPECT_FALSE(o.IsRegression());
    EXPECT_EQ(o.GetNumOfUnits(), 3);
    // Both arrays already have one element per unit, filled with the missing value, so an indexed
    // read works before a setter is called.
    EXPECT_EQ(o.GetOutProbabilities(), std::vector<double>(3, ZanMV::gMissingValue));
    EXPECT_EQ(o.GetOutConfidences(), std::vector<double>(3, ZanMV::gMissingValue));
    EXPECT_EQ(o.GetOutProbabilities(2), ZanMV::gMissingValue);
    EXPECT_EQ(o.GetWinningIndex(), -1);
    EXPECT_EQ(o.GetConfWinningIndex(), -1);
    EXPECT_EQ(o.GetMaxProbability(), ZanMV::gMissingValue);
    EXPECT_TRUE(o.GetStatus().IsOK());
    EXPECT_EQ(o.GetStatus().GetErrorCode(), 0);
    EXPECT_EQ(o.GetPredMean(), ZanMV::gMissingValue);
    EXPECT_EQ(o.GetStdDev(), 0.0);
    // The variables start at 1.0 so that reading 0.0 afterwards proves GetCI wrote to both of
    // them.
    double lo = 1.0, hi = 1.0;
    o.GetCI(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
}

TEST(SVMOutput, RegressionResultStartsEmpty) {
    // No argument selects regression. This differs from a count of 0, which gives a classification
    // result with no units.
    const SVMOutput o;
    EXPECT_TRUE(o.IsRegression());
    EXPECT_EQ(o.GetNumOfUnits(), 0);
    EXPECT_TRUE(o.GetOutProbabilities().empty());
    EXPECT_TRUE(o.GetOutConfidences().empty());
    EXPECT_EQ(o.GetWinningIndex(), -1);
    EXPECT_EQ(o.GetConfWinningIndex(), -1);
    EXPECT_EQ(o.GetMaxProbability(), ZanMV::gMissingValue);
    EXPECT_EQ(o.GetPredMean(), ZanMV::gMissingValue);
    EXPECT_TRUE(o.GetStatus().IsOK());
}

TEST(SVMOutput, NegativeCountGivesAnEmptyClassificationResult) {
    // The last value is the smallest int. It is written as a subtraction because 2147483648 does
    // not fit an int before the minus sign is applied.
    for (int n : {-1, -1000, -2147483647 - 1}) {
        const SVMOutput o(n);
        EXPECT_FALSE(o.IsRegression()) << n;
        EXPECT_EQ(o.GetNumOfUnits(), 0) << n;
        EXPECT_TRUE(o.GetOutProbabilities().empty()) << n;
        EXPECT_TRUE(o.GetOutConfidences().empty()) << n;
        // A negative count must print exactly like a count of 0, so the negative number does not
        // show in the text.
        EXPECT_EQ(Dump(o), Dump(SVMOutput(0))) << n;
    }
}

TEST(SVMOutput, IndexedGettersAreRangeTested) {
    SVMOutput o(2);
    EXPECT_THROW(o.GetOutProbabilities(2), std::out_of_range);
    EXPECT_THROW(o.GetOutConfidences(2), std::out_of_range);
    // One value replaces two, while the unit count stays 2. Index 1 was valid before this call and
    // throws after it.
    o.SetOutProbabilities({0.25});
    EXPECT_EQ(o.GetOutProbabilities(0), 0.25);
    EXPECT_THROW(o.GetOutProbabilities(1), std::out_of_range);
    EXPECT_THROW(SVMOutput().GetOutProbabilities(0), std::out_of_range);
    EXPECT_THROW(SVMOutput(-3).GetOutConfidences(0), std::out_of_range);
}

TEST(SVMOutput, SettersReplaceWithoutComparingLengths) {
    SVMOutput o(2);
    // Three probabilities and one confidence are stored for two units, and both lists come back at
    // their own length with GetNumOfUnits still 2.
    o.SetOutProbabilities({0.1, 0.2, 0.7});
    o.SetOutConfidences({0.9});
    o.SetWinningIndex(2);
    o.SetConfWinningIndex(0);
    o.SetPredMean(4.5);
    o.SetStdDev(0.5);
    o.SetCI(1.0, 3.0);
    EXPECT_EQ(o.GetNumOfUnits(), 2);
    EXPECT_EQ(o.GetOutProbabilities(), (std::vector<double>{0.1, 0.2, 0.7}));
    EXPECT_EQ(o.GetOutConfidences(), (std::vector<double>{0.9}));
    EXPECT_EQ(o.GetWinningIndex(), 2);
    EXPECT_EQ(o.GetConfWinningIndex(), 0);
    EXPECT_EQ(o.GetPredMean(), 4.5);
    EXPECT_EQ(o.GetStdDev(), 0.5);
    double lo = 0.0, hi = 0.0;
    o.GetCI(lo, hi);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 3.0);
    // Setting probabilities and a winner does not derive the maximum, which still reads as
    // missing.
    EXPECT_EQ(o.GetMaxProbability(), ZanMV::gMissingValue);
}

TEST(SVMOutput, CopyKeepsEveryField) {
    SVMOutput o(3);
    o.SetOutProbabilities({0.2, 0.3, 0.5});
    o.SetOutConfidences({0.6, 0.3, 0.1});
    o.SetWinningIndex(2);
    o.SetConfWinningIndex(0);
    o.SetPredMean(1.5);
    o.SetStdDev(2.5);
    o.SetCI(-1.0, 4.0);
    const SVMOutput c(o);
    // Clearing the source after the copy was taken shows that the copy has its own probability
    // array.
    o.SetOutProbabilities({});
    EXPECT_FALSE(c.IsRegression());
    EXPECT_EQ(c.GetNumOfUnits(), 3);
    EXPECT_EQ(c.GetOutProbabilities(), (std::vector<double>{0.2, 0.3, 0.5}));
    EXPECT_EQ(c.GetOutConfidences(), (std::vector<double>{0.6, 0.3, 0.1}));
    EXPECT_EQ(c.GetWinningIndex(), 2);
    EXPECT_EQ(c.GetConfWinningIndex(), 0);
    EXPECT_EQ(c.GetPredMean(), 1.5);
    EXPECT_EQ(c.GetStdDev(), 2.5);
    double lo = 0.0, hi = 0.0;
    c.GetCI(lo, hi);
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 4.0);
    // The two winners were set to 2 and 0, and this disagreement must survive the copy for Display
    // to print its mark.
    EXPECT_EQ(Dump(c).find("!!!!!") != std::string::npos, true);
    EXPECT_TRUE(SVMOutput(SVMOutput()).IsRegression());
}

TEST(SVMOutput, DisplayOfFreshClassificationResult) {
    // An index of -1 is printed in two ways: the probability winner as undefined, the confidence
    // winner as the number. The two are equal, so the line for the mark stays blank. The long
    // negative numbers are the missing value at six digits.
    EXPECT_EQ(Dump(SVMOutput(2)),
              "\n"
              "Start of SVMOutput display\n"
              "Number of units = 2\n"
              "Index of winner is undefined\n"
              "Probability of each class\n"
              "-1.79769e+308  -1.79769e+308  \n"
              "Confidence of each class\n"
              "-1.79769e+308  -1.79769e+308  \n"
              "Index of winner = -1\n"
              "\n"
              "End of SVMOutput display\n");
}

TEST(SVMOutput, DisplayMarksAWinnerThatDiffersFromTheConfidenceWinner) {
    // Only the probability winner is set, so 1 is compared with the initial -1 and the mark
    // appears. The confidences were never set and print as missing.
    SVMOutput o(3);
    o.SetOutProbabilities({0.25, 0.5, 0.25});
    o.SetWinningIndex(1);
    EXPECT_EQ(Dump(o),
              "\n"
              "Start of SVMOutput display\n"
              "Number of units = 3\n"
              "Index of winner = 1\n"
              "Probability of each class\n"
              "0.25  0.5  0.25  \n"
              "Confidence of each class\n"
              "-1.79769e+308  -1.79769e+308  -1.79769e+308  \n"
              "Index of winner = -1\n"
              "!!!!!\n"
              "End of SVMOutput display\n");
    // Once both indices are 1 the mark gives way to an empty line, so the number of lines is the
    // same in both cases.
    o.SetConfWinningIndex(1);
    const std::string agreed = Dump(o);
    EXPECT_EQ(agreed.find("!!!!!"), std::string::npos);
    EXPECT_NE(agreed.find("Index of winner = 1\n\nEnd of SVMOutput display\n"), std::string::npos);
}

TEST(SVMOutput, DisplayOfEmptyClassificationResultPrintsEmptyValueLines) {
    // With no units each value list still ends its line, which leaves a blank line under each
    // heading.
    EXPECT_EQ(Dump(SVMOutput(0)),
              "\n"
              "Start of SVMOutput display\n"
              "Number of units = 0\n"
              "Index of winner is undefined\n"
              "Probability of each class\n"
              "\n"
              "Confidence of each class\n"
              "\n"
              "Index of winner = -1\n"
              "\n"
              "End of SVMOutput display\n");
}

TEST(SVMOutput, DisplayOfRegressionResultWritesSevenLines) {
    // The regression form prints neither units nor winners. The seven lines include the blank one
    // at the start, and the expected labels keep their differing capitals, CI and Ci.
    SVMOutput o;
    o.SetPredMean(2.5);
    o.SetStdDev(0.125);
    o.SetCI(2.255, 2.745);
    EXPECT_EQ(Dump(o),
              "\n"
              "Start of SVMOutput display\n"
              "Predict mean = 2.5\n"
              "Standard deviation = 0.125\n"
              "CI lower = 2.255\n"
              "Ci upper = 2.745\n"
              "End of SVMOutput display\n");
}

TEST(SVMOutput, DisplayUsesTheStreamFormat) {
    SVMOutput o;
    o.SetPredMean(1.0 / 3.0);
    std::ostringstream out;
    // Display must leave the caller's precision in force: two digits turn 1/3 into 0.33, where the
    // default would print 0.333333.
    out.precision(2);
    o.Display(out);
    EXPECT_NE(out.str().find("Predict mean = 0.33\n"), std::string::npos);
}

}  // namespace
