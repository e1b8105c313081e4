#ifndef ZANSVM_TESTS_SUPPORT_FASTPATHCOMPARISON_H
#define ZANSVM_TESTS_SUPPORT_FASTPATHCOMPARISON_H

// Models trained with the SIMD kernels against models trained with the
// sparse merge alone.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/SVMDenseRowBlock.h"
#include "model/SVMModelInfo.h"

namespace testdata {

// The sparse merge only, for the guard's lifetime.
struct PlainKernels {
    PlainKernels() { SVMDenseRowBlock::SetEnabled(false); }
    ~PlainKernels() { SVMDenseRowBlock::SetEnabled(true); }
    PlainKernels(const PlainKernels&) = delete;
    PlainKernels& operator=(const PlainKernels&) = delete;
};

// a and b equal, or within relative tolerance (absolute near zero) when tolerance > 0.
inline void ExpectClose(double a, double b, double tolerance, const std::string& what) {
    if (tolerance == 0.0) {
        EXPECT_EQ(a, b) << what;
    } else {
        EXPECT_NEAR(a, b, tolerance * std::max(1.0, std::fabs(b))) << what;
    }
}

// The same support vectors with the same coefficients and biases (bit for
// bit), and probability parameters and error scale within the tolerance.
inline void ExpectSameModel(const SVMModelInfo& fast, const SVMModelInfo& plain, double tolerance,
                            const std::string& where) {
    ASSERT_EQ(fast.GetNumOfSupportVectors(), plain.GetNumOfSupportVectors()) << where;
    for (unsigned s = 0; s < plain.GetNumOfSupportVectors(); ++s) {
        const supportVector* f = fast.GetSupportVector(s);
        const supportVector* p = plain.GetSupportVector(s);
        ASSERT_EQ(f->record, p->record) << where;
        ASSERT_EQ(f->target, p->target) << where;
        ASSERT_EQ(f->coefficients.size(), p->coefficients.size()) << where;
        for (std::size_t c = 0; c < p->coefficients.size(); ++c) {
            EXPECT_EQ(f->coefficients[c].first, p->coefficients[c].first) << where;
            EXPECT_EQ(f->coefficients[c].second, p->coefficients[c].second)
                << where << ", coefficient of row " << p->record;
        }
    }
    const unsigned pairs = SVMModelInfo::NumOfPairs(plain.GetNumOfClass());
    for (unsigned k = 0; k < pairs; ++k) {
        EXPECT_EQ(fast.GetBias(k), plain.GetBias(k)) << where << ", bias " << k;
    }
    // A regression model has no sigmoids.
    const std::vector<double> none;
    const std::vector<double>& fa = fast.GetParamA() != nullptr ? *fast.GetParamA() : none;
    const std::vector<double>& pa = plain.GetParamA() != nullptr ? *plain.GetParamA() : none;
    const std::vector<double>& fb = fast.GetParamB() != nullptr ? *fast.GetParamB() : none;
    const std::vector<double>& pb = plain.GetParamB() != nullptr ? *plain.GetParamB() : none;
    ASSERT_EQ(fa.size(), pa.size()) << where;
    ASSERT_EQ(fb.size(), pb.size()) << where;
    for (std::size_t k = 0; k < pa.size(); ++k) ExpectClose(fa[k], pa[k], tolerance, where + ", A " + std::to_string(k));
    for (std::size_t k = 0; k < pb.size(); ++k) ExpectClose(fb[k], pb[k], tolerance, where + ", B " + std::to_string(k));
    ExpectClose(fast.GetStdDev(), plain.GetStdDev(), tolerance, where + ", error scale");
}

}  // namespace testdata

#endif
