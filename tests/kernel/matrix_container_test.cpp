/*
 * Pins down the behaviour of two matrix containers: a symmetric one that keeps its lower triangle
 * packed row by row, and a rectangular one stored row after row. The tests write elements through
 * the setters, then read them back singly, as rows, columns or diagonals, and as raw storage, so
 * the layout is checked along with the values. Indices outside the shape must yield the missing
 * value, false or a null pointer, and refused reads must leave the caller's vector alone. Display
 * output is checked by redirecting the shared display stream into a string and comparing it with
 * the same routines called by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/ZanRectMatrixData.h"
#include "kernel/ZanSymMatrixData.h"
#include "zancommonr/ZanComponentDisplay.h"
#include "zancommonr/ZanMV.h"

using ZANSVMMATH::BilinearForm;
using ZANSVMMATH::MultiplyVector;
using ZANSVMMATH::ZanRectMatrixData;
using ZANSVMMATH::ZanSymMatrixData;

namespace {

// Compared with EXPECT_EQ throughout, so the tests rely on this value being equal to itself, which
// a NaN would not be.
const double kMissing = ZanMV::gMissingValue;

// Exposes the storage helper.
struct SymProbe : ZanSymMatrixData {
    using ZanSymMatrixData::ResizeNRows;
};

// Element (r, c) = 10 r + c for c <= r, so a value names its position.
ZanSymMatrixData Numbered(int n) {
    // The numbering is unambiguous up to order 11; from order 12 on, (10, 10) and (11, 0) would
    // both hold 110.
    ZanSymMatrixData m(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c <= r; ++c) m.SetElem(r, c, 10.0 * r + c);
    }
    return m;
}

// Captures what the display routines write while it lives.
class DisplayCapture {
public:
    // The stream pointer is shared by all display calls, so only one capture should live at a
    // time: the destructor resets it to null, not to an earlier stream.
    DisplayCapture() { ZanComponentDisplay::SetStream(&out_); }
    // Runs before out_ is destroyed, and also when an ASSERT leaves the test early, so the display
    // routines never keep a pointer to a dead stream.
    ~DisplayCapture() { ZanComponentDisplay::SetStream(nullptr); }
    std::string Take() {
        std::string s = out_.str();
        // Emptying the buffer lets one capture serve several comparisons: each Take returns only
        // what was written since the previous one.
        out_.str("");
        return s;
    }

private:
    std::ostringstream out_;
};

TEST(ZanSymMatrixData, OrderThreeIsOneBlockOfSixZeros) {
    ZanSymMatrixData m(3);
    EXPECT_TRUE(m.IsValidMatrix());
    EXPECT_EQ(m.GetNRows(), 3);
    EXPECT_EQ(m.GetNBlocks(), 1);
    EXPECT_EQ(m.GetBlockSize(), 3);
    EXPECT_EQ(m.GetData(), std::vector<double>(6, 0.0));

    // Counting up in packed order makes each value equal its storage index r(r+1)/2 + c: (2, 1)
    // gets 3 + 1 = 4.
    double position = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c <= r; ++c) ASSERT_TRUE(m.SetElem(c, r, position++));  // upper half writes the same
    }
    EXPECT_EQ(m.GetData(), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m.GetElem(1, 2), 4.0);
    EXPECT_EQ(m.GetElem(2, 1), 4.0);
    // Starts with one stale element to show that GetDiagonal replaces the contents and sets the
    // length itself.
    std::vector<double> diagonal{9.0};
    m.GetDiagonal(diagonal);
    EXPECT_EQ(diagonal, (std::vector<double>{0, 2, 5}));
    std::vector<double> row;
    ASSERT_TRUE(m.GetRow(1, row));
    // Row 1 crosses the diagonal: 1 and 2 are stored in row 1, while 4 is fetched from (2, 1) by
    // symmetry.
    EXPECT_EQ(row, (std::vector<double>{1, 2, 4}));
}

TEST(ZanSymMatrixData, BlockViewAddressesTheWholeMatrix) {
    ZanSymMatrixData m(2, 3);
    EXPECT_EQ(m.GetNRows(), 6);
    EXPECT_EQ(m.GetNBlocks(), 2);
    EXPECT_EQ(m.GetBlockSize(), 3);
    ASSERT_EQ(m.GetData().size(), 21u);
    // Packed index of (5, 1) is 5 * 6 / 2 + 1 = 16, within the 6 * 7 / 2 = 21 stored values.
    ASSERT_TRUE(m.SetElem(5, 1, 16.5));
    EXPECT_EQ(m.GetData()[16], 16.5);
    // The arguments are block row, block column, then row and column inside the block: 1 * 3 + 2 =
    // 5 and 0 * 3 + 1 = 1. The next call names the mirrored element (1, 5).
    EXPECT_EQ(m.GetElem(1, 0, 2, 1), 16.5);
    EXPECT_EQ(m.GetElem(0, 1, 1, 2), 16.5);
    EXPECT_EQ(m.GetElem(2, 0, 0, 0), kMissing);
    // Block index times block size would overflow int here, so the range must be checked without
    // relying on that product.
    EXPECT_EQ(m.GetElem(INT_MAX, INT_MAX, INT_MAX, INT_MAX), kMissing);
}

TEST(ZanSymMatrixData, EmptyOrdersAreValidWithoutValues) {
    const ZanSymMatrixData cases[] = {ZanSymMatrixData(), ZanSymMatrixData(0), ZanSymMatrixData(-4),
                                      ZanSymMatrixData(0, 5), ZanSymMatrixData(3, -1)};
    for (const auto& m : cases) {
        EXPECT_TRUE(m.IsValidMatrix());
        EXPECT_EQ(m.GetNRows(), 0);
        EXPECT_TRUE(m.GetData().empty());
        EXPECT_EQ(m.GetElem(0, 0), kMissing);
    }
    // A single order argument means one block even when it is negative, whereas zero blocks also
    // bring the block size down to zero.
    EXPECT_EQ(ZanSymMatrixData(-4).GetNBlocks(), 1);
    EXPECT_EQ(ZanSymMatrixData(0, 5).GetNBlocks(), 0);
    EXPECT_EQ(ZanSymMatrixData(0, 5).GetBlockSize(), 0);
}

TEST(ZanSymMatrixData, ReadsOutsideGiveMissingOrFalse) {
    ZanSymMatrixData m = Numbered(3);
    // (0, 3) mirrors to (3, 0), whose packed index 6 is one past the six values, so the range
    // check has to cover both indices.
    const int outside[][2] = {{-1, 0}, {0, -1}, {0, 3}, {3, 0}, {INT_MIN, 1}, {1, INT_MAX}};
    for (const auto& rc : outside) {
        EXPECT_EQ(m.GetElem(rc[0], rc[1]), kMissing) << rc[0] << "," << rc[1];
        EXPECT_FALSE(m.SetElem(rc[0], rc[1], 1.0));
    }
    std::vector<double> out{7.0, 8.0};
    EXPECT_FALSE(m.GetRow(3, out));
    EXPECT_FALSE(m.GetRow(-1, out));
    EXPECT_EQ(out, (std::vector<double>{7.0, 8.0}));
    // Comparing with a freshly numbered matrix shows that the refused writes changed no element.
    EXPECT_EQ(m.GetData(), Numbered(3).GetData());
}

TEST(ZanSymMatrixData, FailedAllocationMarksTheMatrixInvalid) {
    std::vector<double> data(4, 1.0);
    int n = INT_MAX;  // n(n+1)/2 doubles exceed any vector
    // The order is passed by reference: on failure it becomes -1 and the old values are dropped,
    // which is how a failed matrix differs from an empty one of order 0.
    EXPECT_FALSE(SymProbe::ResizeNRows(data, n));
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(data.empty());
    n = 0;
    data.assign(3, 1.0);
    EXPECT_TRUE(SymProbe::ResizeNRows(data, n));
    EXPECT_TRUE(data.empty());
    n = 4;
    EXPECT_TRUE(SymProbe::ResizeNRows(data, n));
    EXPECT_EQ(data.size(), 10u);

    // 65536 * 65536 is 2^32, which truncates to 0 in 32 bits; a wrapped product would pass for a
    // valid empty matrix.
    for (const ZanSymMatrixData& m : {ZanSymMatrixData(INT_MAX), ZanSymMatrixData(65536, 65536)}) {
        EXPECT_FALSE(m.IsValidMatrix());
        EXPECT_EQ(m.GetNRows(), -1);
        EXPECT_TRUE(m.GetData().empty());
        EXPECT_EQ(m.GetElem(0, 0), kMissing);
        std::vector<double> out{1.0};
        EXPECT_FALSE(m.GetRow(0, out));
        m.GetDiagonal(out);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(MultiplyVector(m, {}, out));
        // Empty vectors do not make this 0.0 as they do for a valid matrix of order 0; the invalid
        // state has to win.
        EXPECT_EQ(BilinearForm(m, {}, {}), kMissing);
        const ZanSymMatrixData copy(m);
        EXPECT_FALSE(copy.IsValidMatrix());
    }
}

TEST(ZanSymMatrixData, CopiesAreDeep) {
    const ZanSymMatrixData source = Numbered(4);
    ZanSymMatrixData copy(source);
    // Begins with two blocks of size 1, so the later checks for one block of size 4 prove that
    // assignment carries over the block shape as well as the values.
    ZanSymMatrixData assigned(2, 1);
    assigned = source;
    // Self-assignment through a reference, which compilers do not flag.
    const ZanSymMatrixData& self = assigned;
    assigned = self;
    for (ZanSymMatrixData* m : {&copy, &assigned}) {
        EXPECT_EQ(m->GetNRows(), 4);
        EXPECT_EQ(m->GetNBlocks(), 1);
        EXPECT_EQ(m->GetBlockSize(), 4);
        EXPECT_EQ(m->GetData(), source.GetData());
        // Changes copy before assigned is examined, so storage shared between the two, or with
        // source, would show up as a wrong value.
        m->SetElem(3, 3, -1.0);
    }
    EXPECT_EQ(source.GetElem(3, 3), 33.0);
    ZanSymMatrixData shrunk = Numbered(4);
    shrunk = ZanSymMatrixData(2);
    EXPECT_EQ(shrunk.GetData(), std::vector<double>(3, 0.0));
}

TEST(MatrixFunctions, MultiplyAndBilinearFormReadBothTriangles) {
    ZanSymMatrixData m(2);
    m.SetElem(0, 0, 2.0);
    m.SetElem(1, 0, 1.0);
    m.SetElem(1, 1, 3.0);
    std::vector<double> out;
    ASSERT_TRUE(MultiplyVector(m, {1.0, 1.0}, out));
    EXPECT_EQ(out, (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(BilinearForm(m, {1.0, 1.0}, {1.0, 1.0}), 7.0);

    // Asymmetric vectors catch a swapped triangle or a swapped x and y.
    const ZanSymMatrixData a = Numbered(3);
    const std::vector<double> x{1.0, -2.0, 0.5};
    const std::vector<double> y{3.0, 0.25, -1.0};
    // Too long and filled with nonzero values, so a product that added to the old contents or kept
    // the old length would be caught.
    std::vector<double> ax(5, 9.0);
    ASSERT_TRUE(MultiplyVector(a, x, ax));
    ASSERT_EQ(ax.size(), 3u);
    double expected = 0.0;
    for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int j = 0; j < 3; ++j) sum += a.GetElem(i, j) * x[j];
        EXPECT_DOUBLE_EQ(ax[i], sum) << i;
        expected += y[i] * sum;
    }
    EXPECT_DOUBLE_EQ(BilinearForm(a, x, y), expected);
}

TEST(MatrixFunctions, WrongLengthsAreRefused) {
    const ZanSymMatrixData m = Numbered(2);
    std::vector<double> out{5.0};
    EXPECT_FALSE(MultiplyVector(m, {1.0}, out));
    EXPECT_FALSE(MultiplyVector(m, {1.0, 2.0, 3.0}, out));
    EXPECT_EQ(out, std::vector<double>{5.0});
    EXPECT_EQ(BilinearForm(m, {1.0}, {1.0, 1.0}), kMissing);
    EXPECT_EQ(BilinearForm(m, {1.0, 1.0}, {1.0}), kMissing);
    // An order of 0 with an empty vector is a valid product: it succeeds and empties out, unlike
    // the refused calls above, which left 5.0 in place.
    ASSERT_TRUE(MultiplyVector(ZanSymMatrixData(0), {}, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(BilinearForm(ZanSymMatrixData(0), {}, {}), 0.0);
}

TEST(ZanSymMatrixData, DisplayCallsTheRoutinesInOrder) {
    DisplayCapture capture;
    const ZanSymMatrixData m = Numbered(3);
    ZanComponentDisplay::DisplayText(1, "ZanSymMatrixData display start");
    ZanComponentDisplay::DisplayI("The number of rows", 3);
    ZanComponentDisplay::DisplayI("The number of blocks", 1);
    ZanComponentDisplay::DisplayI("The block size", 3);
    ZanComponentDisplay::DisplayDVTR("Lower triangular", m.GetData(), 3);
    ZanComponentDisplay::DisplayText(1, "ZanSymMatrixData display end");
    const std::string expected = capture.Take();
    m.Display();
    EXPECT_EQ(capture.Take(), expected);
    // Element (2, 1) is 21; finding it shows that the capture really received text, since two
    // empty strings would also compare equal.
    EXPECT_NE(expected.find("21"), std::string::npos);
}

TEST(ZanRectMatrixData, StoresRowByRow) {
    ZanRectMatrixData m(2, 3);
    EXPECT_EQ(m.GetNRows(), 2);
    EXPECT_EQ(m.GetNCols(), 3);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(m.GetElem(r, c), 0.0);
            ASSERT_TRUE(m.SetElem(r, c, 3.0 * r + c));
        }
    }
    EXPECT_EQ(m.GetElem(1, 2), 5.0);
    const double* base = m.GetRowPtr(0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(m.GetRowPtr(1), base + 3);
    EXPECT_EQ(m.GetColPtr(1), base + 1);
    // A column pointer is walked with a stride of the column count: three doubles past (0, 1) lies
    // (1, 1), which holds 3 * 1 + 1 = 4.
    EXPECT_EQ(m.GetColPtr(1)[3], 4.0);
    EXPECT_EQ(m.GetRowPtr(2), nullptr);
    EXPECT_EQ(m.GetRowPtr(-1), nullptr);
    EXPECT_EQ(m.GetColPtr(3), nullptr);

    std::vector<double> out(7, 9.0);
    ASSERT_TRUE(m.GetRow(1, out));
    EXPECT_EQ(out, (std::vector<double>{3.0, 4.0, 5.0}));
    ASSERT_TRUE(m.GetCol(2, out));
    EXPECT_EQ(out, (std::vector<double>{2.0, 5.0}));
}

TEST(ZanRectMatrixData, OutsideAccessIsRefused) {
    ZanRectMatrixData m(2, 3);
    const int outside[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}, {INT_MAX, INT_MAX}};
    for (const auto& rc : outside) {
        EXPECT_EQ(m.GetElem(rc[0], rc[1]), kMissing);
        EXPECT_FALSE(m.SetElem(rc[0], rc[1], 1.0));
    }
    std::vector<double> out{1.5};
    EXPECT_FALSE(m.GetRow(2, out));
    EXPECT_FALSE(m.GetCol(3, out));
    EXPECT_FALSE(m.GetCol(-1, out));
    EXPECT_EQ(out, std::vector<double>{1.5});
}

TEST(ZanRectMatrixData, NegativeAndDegenerateShapes) {
    const ZanRectMatrixData negative(-2, 4);
    // Only the negative dimension is clamped to 0; the column count stays 4, so GetCol(3) below is
    // in range and yields an empty column.
    EXPECT_EQ(negative.GetNRows(), 0);
    EXPECT_EQ(negative.GetNCols(), 4);
    EXPECT_EQ(negative.GetColPtr(0), nullptr);  // no element (0, 0) exists

    const ZanRectMatrixData noColumns(3, 0);
    EXPECT_EQ(noColumns.GetNRows(), 3);
    EXPECT_EQ(noColumns.GetNCols(), 0);
    // A null row pointer does not by itself mean a bad row index: with no columns there is nothing
    // to point at, yet GetRow(2) still succeeds with an empty result.
    EXPECT_EQ(noColumns.GetRowPtr(0), nullptr);
    std::vector<double> out{1.0};
    ASSERT_TRUE(noColumns.GetRow(2, out));
    EXPECT_TRUE(out.empty());
    std::vector<double> col;
    ASSERT_TRUE(negative.GetCol(3, col));
    EXPECT_TRUE(col.empty());

    const ZanRectMatrixData huge(INT_MAX, INT_MAX);  // storage that cannot exist
    // Failed storage leaves a 0 by 0 shape here, unlike the symmetric matrix, which reports -1
    // rows.
    EXPECT_EQ(huge.GetNRows(), 0);
    EXPECT_EQ(huge.GetNCols(), 0);
    EXPECT_EQ(huge.GetElem(0, 0), kMissing);
}

TEST(ZanRectMatrixData, CopiesAreDeep) {
    ZanRectMatrixData source(2, 2);
    source.SetElem(1, 0, 7.0);
    ZanRectMatrixData copy(source);
    ZanRectMatrixData assigned(5, 1);
    assigned = source;
    const ZanRectMatrixData& self = assigned;
    assigned = self;
    for (ZanRectMatrixData* m : {&copy, &assigned}) {
        EXPECT_EQ(m->GetNRows(), 2);
        EXPECT_EQ(m->GetNCols(), 2);
        EXPECT_EQ(m->GetElem(1, 0), 7.0);
        m->SetElem(1, 0, -1.0);
    }
    EXPECT_EQ(source.GetElem(1, 0), 7.0);
}

TEST(ZanRectMatrixData, DisplayLabelsEveryRow) {
    DisplayCapture capture;
    ZanRectMatrixData m(2, 2);
    m.SetElem(0, 1, 1.5);
    m.SetElem(1, 0, -2.0);
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display start");
    ZanComponentDisplay::DisplayI("Number of rows", 2);
    ZanComponentDisplay::DisplayI("Number of columns", 2);
    ZanComponentDisplay::DisplayDA("row  0: ", m.GetRowPtr(0), 2, false);
    ZanComponentDisplay::DisplayDA("row  1: ", m.GetRowPtr(1), 2, false);
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display end");
    const std::string expected = capture.Take();
    m.Display();
    EXPECT_EQ(capture.Take(), expected);
    EXPECT_NE(expected.find("row  1: "), std::string::npos);
    EXPECT_NE(expected.find("-2"), std::string::npos);
}

TEST(ZanRectMatrixData, DisplayOfRowsWithoutColumnsPrintsBareLabels) {
    DisplayCapture capture;
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display start");
    ZanComponentDisplay::DisplayI("Number of rows", 2);
    ZanComponentDisplay::DisplayI("Number of columns", 0);
    // Null with length 0 matches what GetRowPtr returns for a row without columns, so the label is
    // expected with no values after it.
    ZanComponentDisplay::DisplayDA("row  0: ", nullptr, 0, false);
    ZanComponentDisplay::DisplayDA("row  1: ", nullptr, 0, false);
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display end");
    const std::string expected = capture.Take();
    ZanRectMatrixData(2, 0).Display();
    EXPECT_EQ(capture.Take(), expected);

    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display start");
    ZanComponentDisplay::DisplayI("Number of rows", 0);
    ZanComponentDisplay::DisplayI("Number of columns", 3);
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display end");
    const std::string noRows = capture.Take();
    // With no rows there are no label lines, but the column count of 3 is still printed.
    ZanRectMatrixData(0, 3).Display();
    EXPECT_EQ(capture.Take(), noRows);
}

}  // namespace
