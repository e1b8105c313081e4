/*
 * These tests pin the behaviour of a model store that keeps one bias and one pair of probability
 * parameters for each pair of classes, together with a list of support vectors. PairPosition turns
 * a class pair into an element number, and the two-class setters and getters are checked against
 * the one-index getters to show that they agree on it. The constructor fixes the class count and
 * the vector count, while the whole-array setters replace contents without adjusting those counts,
 * so several tests install arrays of another length and expect std::out_of_range. The Display
 * tests compare complete text, which makes line order, spacing and number format part of the
 * contract.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/SVMModelInfo.h"
#include "model/supportVector.h"

namespace {

// Each coefficient is an index and a value. The list is taken by value and moved, so a braced list
// at the call site ends up in the vector without a second copy.
supportVector MakeVector(unsigned target, unsigned record, std::vector<std::pair<std::uint32_t, double>> coefs) {
    supportVector sv;
    sv.target = target;
    sv.record = record;
    sv.coefficients = std::move(coefs);
    return sv;
}

// The order is by lower class first, then by higher class. With 4 classes, class 0 uses positions
// 0 to 2, so (1, 3) is one step past the start of class 1 at 3, giving 4. The swapped call must
// give the same position.
TEST(PairPosition, FourClassesInLexicographicOrder) {
    const unsigned pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (unsigned p = 0; p < 6; ++p) {
        EXPECT_EQ(SVMModelInfo::PairPosition(pairs[p][0], pairs[p][1], 4), p);
        EXPECT_EQ(SVMModelInfo::PairPosition(pairs[p][1], pairs[p][0], 4), p) << "swapped pair " << p;
    }
    // Two classes form a single pair, which has to land on element 0.
    EXPECT_EQ(SVMModelInfo::PairPosition(0, 1, 2), 0u);
}

TEST(PairPosition, EnumeratesEveryPairOnceForManyK) {
    for (unsigned k = 2; k <= 40; ++k) {
        // This counter is both the position expected next and the number of pairs seen so far, so
        // a gap, a repeat or a wrong order fails at the first pair concerned. ASSERT stops the
        // test there rather than reporting each later pair.
        unsigned expected = 0;
        for (unsigned i = 0; i < k; ++i) {
            for (unsigned j = i + 1; j < k; ++j) ASSERT_EQ(SVMModelInfo::PairPosition(i, j, k), expected++);
        }
        // The count after the loops ties the enumeration to the closed form: 40 classes give 40 *
        // 39 / 2 = 780 pairs.
        EXPECT_EQ(expected, k * (k - 1) / 2);
        EXPECT_EQ(SVMModelInfo::NumOfPairs(k), expected);
    }
    // Zero needs its own check because k - 1 wraps around for an unsigned 0; neither 0 nor 1 class
    // can form a pair.
    EXPECT_EQ(SVMModelInfo::NumOfPairs(0), 0u);
    EXPECT_EQ(SVMModelInfo::NumOfPairs(1), 0u);
}

TEST(SVMModelInfo, ClassificationFormSizesEveryPerPairArray) {
    // The first argument is the class count and the second the vector count. Three classes also
    // make three pairs, so the sizes of 3 below are pair counts, 3 * 2 / 2.
    const SVMModelInfo m(3u, 4u);
    EXPECT_EQ(m.GetNumOfClass(), 3u);
    EXPECT_EQ(m.GetNumOfSupportVectors(), 4u);
    EXPECT_EQ(m.GetParamA()->size(), 3u);
    EXPECT_EQ(m.GetParamB()->size(), 3u);
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(m.GetBias(k), 0.0);
        EXPECT_EQ(m.GetParamA(k), 0.0);
        EXPECT_EQ(m.GetParamB(k), 0.0);
    }
    // Valid elements are 0 to 2, so 3 is the first index past the end.
    EXPECT_THROW(m.GetBias(3u), std::out_of_range);
    for (unsigned k = 0; k < 4; ++k) {
        // In this form the vectors exist from construction, default-filled, before a call to
        // SetAllSupportVectors.
        const supportVector* sv = m.GetSupportVector(k);
        ASSERT_NE(sv, nullptr);
        EXPECT_TRUE(sv->coefficients.empty());
        EXPECT_EQ(sv->target, 0u);
        EXPECT_EQ(sv->record, 0u);
    }
    EXPECT_EQ(m.GetStdDev(), 0.0);
}

// Without a pair the arrays are empty, so even element 0 is out of range, and the pair (0, 1) is
// rejected because class 1 does not exist.
TEST(SVMModelInfo, FewerThanTwoClassesHaveNoPairs) {
    for (unsigned k : {0u, 1u}) {
        const SVMModelInfo m(k, 2u);
        EXPECT_TRUE(m.GetParamA()->empty()) << k;
        EXPECT_TRUE(m.GetParamB()->empty()) << k;
        EXPECT_THROW(m.GetBias(0u), std::out_of_range) << k;
        EXPECT_THROW(m.GetBias(0u, 1u), std::out_of_range) << k;
    }
}

TEST(SVMModelInfo, RegressionFormHasOneBiasAndNoVectorsUntilInstalled) {
    // A single argument is the number of vectors, not of classes. The class count reads 2, which
    // makes (0, 1) a valid pair and maps it to element 0, the one bias.
    SVMModelInfo m(10u);
    EXPECT_EQ(m.GetNumOfClass(), 2u);
    EXPECT_EQ(m.GetNumOfSupportVectors(), 10u);
    EXPECT_EQ(m.GetBias(0u), 0.0);
    EXPECT_EQ(m.GetBias(0u, 1u), 0.0);
    EXPECT_TRUE(m.GetParamA()->empty());
    EXPECT_TRUE(m.GetParamB()->empty());
    // The count already says 10 here, but the array stays empty until vectors are installed, so
    // the count alone does not make an index valid.
    EXPECT_THROW(m.GetSupportVector(0), std::out_of_range);

    // Ten copies of one vector are installed, so the last valid index, 9, reports the shared
    // record 3.
    m.SetAllSupportVectors(std::vector<supportVector>(10, MakeVector(1, 3, {{0, -0.5}})));
    EXPECT_EQ(m.GetSupportVector(9)->record, 3u);
    EXPECT_THROW(m.GetSupportVector(10), std::out_of_range);
}

TEST(SVMModelInfo, SetAllSupportVectorsKeepsTheCountAndOrder) {
    SVMModelInfo m(2u, 7u);
    std::vector<supportVector> svs;
    // The record 10 + k identifies each vector by its place: k = 3 gives target 1, record 13 and a
    // coefficient for class 0.
    for (unsigned k = 0; k < 5; ++k) svs.push_back(MakeVector(k % 2, 10 + k, {{1 - k % 2, 0.1 * k}}));
    m.SetAllSupportVectors(svs);
    // The count keeps its constructor value of 7 although five vectors are stored; element access
    // follows the stored array instead.
    EXPECT_EQ(m.GetNumOfSupportVectors(), 7u);
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(m.GetSupportVector(k)->record, 10 + k);
    EXPECT_THROW(m.GetSupportVector(5), std::out_of_range);
    // Display walks numOfSupportVectors entries: the short array is reported, not overrun.
    std::ostringstream out;
    EXPECT_THROW(m.Display(out), std::out_of_range);
}

// With three classes the positions are (0, 1) at 0, (0, 2) at 1 and (1, 2) at 2. Writing through
// one order and reading through the other, then by element, shows there is one slot per pair.
TEST(SVMModelInfo, BothPairOrdersAddressTheSameElement) {
    SVMModelInfo m(3u, 0u);
    m.SetParamA(2, 0, 1.5);
    EXPECT_EQ(m.GetParamA(0, 2), 1.5);
    EXPECT_EQ(m.GetParamA(2, 0), 1.5);
    EXPECT_EQ(m.GetParamA(1), 1.5);
    m.SetParamA(0, 2, 2.5);
    EXPECT_EQ(m.GetParamA(1), 2.5);
    // The neighbouring elements must remain zero, which rules out a write to a second slot.
    EXPECT_EQ(m.GetParamA(0), 0.0);
    EXPECT_EQ(m.GetParamA(2), 0.0);

    m.SetParamB(2, 1, -4.0);
    EXPECT_EQ(m.GetParamB(1, 2), -4.0);
    EXPECT_EQ(m.GetParamB(2), -4.0);
    // The list is in pair order, so (2, 1) reads the third value and (1, 0) the first.
    m.SetBias({0.25, 0.5, 0.75});
    EXPECT_EQ(m.GetBias(2, 1), 0.75);
    EXPECT_EQ(m.GetBias(1, 0), 0.25);
}

// Every contract violation fails loudly and leaves the stored arrays as they were.
TEST(SVMModelInfo, BadIndicesThrowAndWriteNothing) {
    SVMModelInfo m(3u, 2u);
    // The lambdas capture the model by reference and run against the same object, so a stray write
    // by one would still be there for the checks after the loop. The text names the failing case.
    // The largest unsigned value is included because adding one to it would wrap to 0.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"SetParamA same class", [&] { m.SetParamA(1, 1, 9.0); }},
        {"SetParamB same class", [&] { m.SetParamB(0, 0, 9.0); }},
        {"SetParamA class = K", [&] { m.SetParamA(0, 3, 9.0); }},
        {"SetParamB class > K", [&] { m.SetParamB(7, 1, 9.0); }},
        {"GetParamA same class", [&] { m.GetParamA(2, 2); }},
        {"GetParamB class = K", [&] { m.GetParamB(3, 0); }},
        {"GetBias class = K", [&] { m.GetBias(1, 3); }},
        {"GetBias huge class", [&] { m.GetBias(0xFFFFFFFFu, 0u); }},
        {"GetParamA element", [&] { m.GetParamA(3u); }},
        {"GetParamB element", [&] { m.GetParamB(100u); }},
        {"GetBias element", [&] { m.GetBias(3u); }},
        {"GetSupportVector", [&] { m.GetSupportVector(2u); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.second(), std::out_of_range) << c.first;
    // The rejected setters all carried 9.0, so zeros here show that they threw before storing.
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(m.GetParamA(k), 0.0);
        EXPECT_EQ(m.GetParamB(k), 0.0);
    }

    // Arrays installed shorter than the pair count are still range-tested.
    m.SetParamA(std::vector<double>{1.0});
    m.SetBias(std::vector<double>{});
    // Classes 1 and 2 are valid for three classes, but their position, 2, lies beyond the single
    // stored element. The stored length is tested as well as the class numbers.
    EXPECT_THROW(m.SetParamA(1, 2, 9.0), std::out_of_range);
    EXPECT_THROW(m.GetBias(0, 1), std::out_of_range);
    EXPECT_EQ(m.GetParamA(0, 1), 1.0);
}

// ParamA and ParamB are empty in the regression form, so the probability heading is followed
// directly by the deviation heading. The opening blank line counts as one of the thirteen.
TEST(SVMModelInfo, RegressionDisplayWritesThirteenLines) {
    SVMModelInfo m(2u);
    m.SetAllSupportVectors({MakeVector(0, 4, {{0, 0.75}}), MakeVector(1, 9, {{0, -1.5}})});
    m.SetBias({-0.5});
    m.SetStdDev(1.25);
    std::ostringstream out;
    m.Display(out);
    EXPECT_EQ(out.str(),
              "\n"
              "Start of SVMModelInfo display\n"
              "NumOfSupVec = 2\n"
              "Target = 0 ,Record = 4\n"
              "( 0, 0.75 )\n"
              "Target = 1 ,Record = 9\n"
              "( 0, -1.5 )\n"
              "Bias = \n"
              "-0.5 \n"
              "Probability parameter \n"
              "Standard deviation \n"
              "1.25\n"
              "End of SVMModelInfo display\n");
}

// Each probability row shows A and then B for one pair: A of (0, 1) fills row 0 and B of (1, 2)
// fills row 2. The second vector has no coefficients, so only its target line appears.
TEST(SVMModelInfo, ClassificationDisplayListsPairsAndParameters) {
    SVMModelInfo m(3u, 2u);
    m.SetAllSupportVectors({MakeVector(0, 1, {{1, 0.5}, {2, 0.25}}), MakeVector(2, 5, {})});
    m.SetBias({1.0, 2.0, 3.0});
    m.SetParamA(0, 1, -1.0 / 3.0);
    m.SetParamB(1, 2, 7.0);
    std::ostringstream out;
    // Display takes its precision from the stream, which turns -1/3 into -0.333.
    out.precision(3);
    m.Display(out);
    EXPECT_EQ(out.str(),
              "\n"
              "Start of SVMModelInfo display\n"
              "NumOfSupVec = 2\n"
              "Target = 0 ,Record = 1\n"
              "( 1, 0.5 )\n"
              "( 2, 0.25 )\n"
              "Target = 2 ,Record = 5\n"
              "Bias = \n"
              "1 \n"
              "2 \n"
              "3 \n"
              "Probability parameter \n"
              "-0.333 0\n"
              "0 0\n"
              "0 7\n"
              "Standard deviation \n"
              "0\n"
              "End of SVMModelInfo display\n");
}

TEST(SVMModelInfo, DisplayReportsParamBShorterThanParamA) {
    // There are no vectors here, so the vector section cannot be what throws. ParamA holds three
    // zeros while ParamB is cut to one value, and the second row has no B to read.
    SVMModelInfo m(3u, 0u);
    m.SetParamB(std::vector<double>{1.0});
    std::ostringstream out;
    EXPECT_THROW(m.Display(out), std::out_of_range);
}

TEST(SVMModelInfo, CopyIsDeepAndIndependent) {
    SVMModelInfo source(3u, 2u);
    source.SetAllSupportVectors({MakeVector(0, 1, {{1, 0.5}}), MakeVector(1, 2, {{0, -0.5}})});
    source.SetBias({1.0, 2.0, 3.0});
    source.SetParamA(0, 1, 4.0);
    source.SetParamB(0, 2, 5.0);
    source.SetStdDev(0.5);

    SVMModelInfo copy(source);
    EXPECT_EQ(copy.GetNumOfClass(), 3u);
    EXPECT_EQ(copy.GetNumOfSupportVectors(), 2u);
    EXPECT_EQ(copy.GetBias(2u), 3.0);
    EXPECT_EQ(copy.GetParamA(0, 1), 4.0);
    EXPECT_EQ(copy.GetParamB(0, 2), 5.0);
    EXPECT_EQ(copy.GetStdDev(), 0.5);
    EXPECT_EQ(copy.GetSupportVector(1)->coefficients, source.GetSupportVector(1)->coefficients);
    // Equal contents at different addresses show that the copy holds its own vectors.
    EXPECT_NE(copy.GetSupportVector(1), source.GetSupportVector(1));

    // Only the copy is changed from here on, and the source must still give its first values. The
    // replacement vectors have empty coefficient lists, so a source size of 1 also excludes
    // sharing at that level.
    copy.SetBias({-1.0, -2.0, -3.0});
    copy.SetParamA(0, 1, -4.0);
    copy.SetAllSupportVectors({MakeVector(2, 8, {}), MakeVector(2, 9, {})});
    EXPECT_EQ(source.GetBias(0u), 1.0);
    EXPECT_EQ(source.GetParamA(0, 1), 4.0);
    EXPECT_EQ(source.GetSupportVector(0)->record, 1u);
    ASSERT_EQ(source.GetSupportVector(0)->coefficients.size(), 1u);
}

TEST(supportVector, CopyAndAssignmentCopyEveryField) {
    const supportVector a = MakeVector(3, 12, {{1, 0.5}, {0, -2.0}});
    supportVector b(a);
    supportVector c;
    c = a;
    for (const supportVector* v : {&b, &c}) {
        EXPECT_EQ(v->target, 3u);
        EXPECT_EQ(v->record, 12u);
        EXPECT_EQ(v->coefficients, a.coefficients);
    }
    // Changing b must not reach a, which shows that the coefficient list is duplicated rather than
    // shared.
    b.coefficients[0].second = 9.0;
    EXPECT_EQ(a.coefficients[0].second, 0.5);
}

}  // namespace
