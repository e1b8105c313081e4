#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/SVMKernelBlockCore.h"

// Every length up to a few vectors, one NaN or infinity at every position
// (in the vectors and in the tail), and the finite extremes beside them,
// on every instruction set this processor runs.
TEST(SVMKernelBlockCore, AllFiniteFindsEveryNaNAndInfinity) {
    const double inf = std::numeric_limits<double>::infinity();
    const double finite[] = {DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, -0.0, 1.0};
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), inf,
                          -inf};
    for (std::int64_t target : SVMKernelBlockCore::AvailableTargets()) {
        SVMKernelBlockCore::UseTarget(target);
        const std::string name = SVMKernelBlockCore::TargetName(target);
        for (std::size_t n = 0; n <= 19; ++n) {
            std::vector<double> v(n + 1);
            for (std::size_t k = 0; k < n; ++k) v[k] = finite[k % 6];
            // The value past n is not looked at.
            v[n] = bad[0];
            EXPECT_TRUE(SVMKernelBlockCore::AllFinite(v.data(), n)) << name << ", " << n;
            for (std::size_t at = 0; at < n; ++at) {
                for (double b : bad) {
                    const double keep = v[at];
                    v[at] = b;
                    EXPECT_FALSE(SVMKernelBlockCore::AllFinite(v.data(), n)) << name << ", " << n << " at " << at;
                    v[at] = keep;
                }
            }
        }
    }
    SVMKernelBlockCore::UseTarget(0);
}
