/*
 * Checks kernel values against closed-form results on tiny sparse rows, then the life cycle of the
 * objects that compute them. Each table case turns its parameters into settings, builds a guard
 * from them, evaluates the sparse rows in both orders and repeats the evaluation on dense vectors.
 * The remaining cases cover the polynomial's power, creation and release of holders, an unknown
 * type, and settings changed after the guard was built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "data/SVMDataRow.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMKFPolynomial.h"
#include "kernel/SVMKernelHolder.h"

namespace {

using Idx = std::vector<std::int32_t>;
using Val = std::vector<double>;

// Entry k of values belongs to the column in entry k of indices, so both lists need the same
// length. The rows here list their columns in ascending order.
SVMDataRow MakeRow(Idx indices, Val values) {
    SVMDataRow row;
    row.indices = std::move(indices);
    row.values = std::move(values);
    return row;
}

// x = {0: 1, 3: 2}, y = {3: 4, 5: 1}: <x, y> = 8, |x - y|^2 = 1 + 4 + 1 = 6.
const SVMDataRow kX = MakeRow({0, 3}, {1, 2});
const SVMDataRow kY = MakeRow({3, 5}, {4, 1});
const SVMDataRow kEmpty;

SVMSettings KernelSettings(SVMConst::KernelFunctionType type, double gamma, double bias, int degree) {
    SVMSettings s;
    s.SetKernelType(type);
    s.SetGamma(gamma);
    s.SetBias(bias);
    s.SetDegree(degree);
    return s;
}

// Holds pointers to rows, so these must outlive the registered cases; the namespace-scope
// constants do.
struct KernelCase {
    const char* name;
    SVMConst::KernelFunctionType type;
    double gamma, bias;
    int degree;
    const SVMDataRow* x;
    const SVMDataRow* y;
    double expected;
};

class KernelValues : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelValues, ThroughHolderAndDense) {
    const KernelCase& c = GetParam();
    SVMSettings settings = KernelSettings(c.type, c.gamma, c.bias, c.degree);
    SVMKernelGuard guard(settings);
    EXPECT_DOUBLE_EQ(guard(*c.x, *c.y), c.expected);
    // The kernels are symmetric, so swapping the rows must not change the value.
    EXPECT_DOUBLE_EQ(guard(*c.y, *c.x), c.expected);
    const SVMKernelFunction* kernel = GetKernelFunction(guard.Get());
    ASSERT_NE(kernel, nullptr);
    // Dense evaluation of the same vectors over columns 0..5.
    auto dense = [](const SVMDataRow& r) {
        Val d(6, 0.0);
        // Six columns suffice because the highest index in the table's rows is 5; a row with a
        // larger index would write past the vector.
        for (std::size_t k = 0; k < r.indices.size(); ++k) d[static_cast<std::size_t>(r.indices[k])] = r.values[k];
        return d;
    };
    EXPECT_DOUBLE_EQ(kernel->EvaluateDense(dense(*c.x), dense(*c.y)), c.expected);
}

const double kDotX = 8.0;
// Expected values follow from the dot product 8 and the squared distance 6: RBF gives exp(-0.5 *
// 6) = exp(-3), sigmoid tanh(0.1 * 8 - 0.3) = tanh(0.5), and PolyDegree3 (0.25 * 8 + 1)^3 = 27.
// For empty rows only the bias remains, as in (0 + 2)^3 = 8. The names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, KernelValues,
    ::testing::Values(
        KernelCase{"Linear", SVMConst::Linear, 1, 0, 3, &kX, &kY, kDotX},
        KernelCase{"RBF", SVMConst::RBF, 0.5, 0, 3, &kX, &kY, std::exp(-3.0)},
        KernelCase{"RBFSelf", SVMConst::RBF, 0.5, 0, 3, &kX, &kX, 1.0},
        KernelCase{"PolyDegree1", SVMConst::Polynomial, 0.5, 1.5, 1, &kX, &kY, kDotX * 0.5 + 1.5},
        KernelCase{"PolyDegree2", SVMConst::Polynomial, 0.5, 1.5, 2, &kX, &kY, 5.5 * 5.5},
        KernelCase{"PolyDegree5", SVMConst::Polynomial, 0.25, -1, 5, &kX, &kY, 1.0},  // (2 - 1)^5
        KernelCase{"PolyDegree3", SVMConst::Polynomial, 0.25, 1, 3, &kX, &kY, 27.0},
        KernelCase{"Sigmoid", SVMConst::Sigmoid, 0.1, -0.3, 3, &kX, &kY, std::tanh(0.5)},
        KernelCase{"LinearEmpty", SVMConst::Linear, 1, 0, 3, &kEmpty, &kEmpty, 0.0},
        KernelCase{"PolyEmptyDefault", SVMConst::Polynomial, 0.001, 0, 3, &kEmpty, &kEmpty, 0.0},
        KernelCase{"PolyEmptyBias", SVMConst::Polynomial, 0.001, 2, 3, &kEmpty, &kEmpty, 8.0},
        KernelCase{"RBFEmpty", SVMConst::RBF, 0.5, 0, 3, &kEmpty, &kEmpty, 1.0},
        KernelCase{"SigmoidEmpty", SVMConst::Sigmoid, 0.5, 0.7, 3, &kEmpty, &kEmpty, std::tanh(0.7)}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(SVMKFPolynomial, PowerByRepeatedSquaring) {
    const SVMDataRow one = MakeRow({0}, {1.0});
    // b = 1 * 1 + 0.5 = 1.5
    for (int degree : {0, 1, 2, 3, 4, 7, 10, -1, -3}) {
        // A negative degree gives the reciprocal: -3 yields 1 / 3.375, about 0.296. Degree 0
        // yields 1.
        SVMKFPolynomial kernel(1.0, 0.5, degree);
        EXPECT_DOUBLE_EQ(kernel.EvaluateSparse(one.indices, one.values, one.indices, one.values),
                         std::pow(1.5, degree))
            << degree;
    }
    // The base is 1 * 1 + 0 = 1, so the expected result is 1 for whatever exponent, and the case
    // turns on how the exponent is handled.
    SVMKFPolynomial extreme(1.0, 0.0, INT32_MIN);  // |degree| does not overflow
    EXPECT_DOUBLE_EQ(extreme.EvaluateSparse(one.indices, one.values, one.indices, one.values), 1.0);
}

TEST(SVMKernelHolder, CreatesOnlyTheObjectOfItsType) {
    // Relies on the four kernel types having the enum values 0 to 3.
    for (int type = 0; type < 4; ++type) {
        SVMSettings settings;
        settings.SetKernelType(static_cast<SVMConst::KernelFunctionType>(type));
        SVMKernelHolder holder = CreateKernelHolder(settings);
        EXPECT_EQ(holder.type, type);
        const int present = (holder.linear != nullptr) + (holder.polynomial != nullptr) + (holder.rbf != nullptr) +
                            (holder.sigmoid != nullptr);
        EXPECT_EQ(present, 1);
        EXPECT_EQ(GetKernelFunction(holder) != nullptr, true);
        // Release has to clear the pointer as well as delete the object; the null lookup and the
        // second release below depend on it.
        ReleaseKernelHolder(holder);
        EXPECT_EQ(GetKernelFunction(holder), nullptr);
        ReleaseKernelHolder(holder);  // released twice: nothing left to delete
    }
}

TEST(SVMKernelHolder, UnknownTypeHasNoKernelAndYieldsZero) {
    SVMSettings settings;
    settings.SetKernelType(static_cast<SVMConst::KernelFunctionType>(7));
    SVMKernelGuard guard(settings);
    const SVMKernelHolder& holder = guard.Get();
    EXPECT_EQ(holder.type, 7);
    EXPECT_EQ(holder.linear, nullptr);
    EXPECT_EQ(holder.polynomial, nullptr);
    EXPECT_EQ(holder.rbf, nullptr);
    EXPECT_EQ(holder.sigmoid, nullptr);
    EXPECT_EQ(guard(kX, kX), 0.0);
    EXPECT_EQ(guard(kEmpty, kY), 0.0);
}

TEST(SVMKernelHolder, LaterSettingsChangesDoNotReachKernel) {
    SVMSettings settings;
    settings.SetKernelType(SVMConst::RBF);
    settings.SetGamma(0.5);
    SVMKernelGuard guard(settings);
    // Gamma 2 would give exp(-12); the expected exp(-3) shows that the kernel keeps the 0.5 it was
    // built with.
    settings.SetGamma(2.0);
    EXPECT_DOUBLE_EQ(guard(kX, kY), std::exp(-3.0));
}

}  // namespace
