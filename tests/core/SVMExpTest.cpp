// SVMExp against the C library's exp, and its vector code against the scalar
// one bit for bit on every instruction set this processor runs.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/SVMExp.h"
#include "core/SVMKernelBlockCore.h"

namespace {

std::uint64_t Bits(double a) {
    std::uint64_t u = 0;
    std::memcpy(&u, &a, sizeof u);
    return u;
}

double FromBits(std::uint64_t u) {
    double a = 0.0;
    std::memcpy(&a, &u, sizeof a);
    return a;
}

// Distance in units in the last place of two non-negative doubles (exp's values).
std::uint64_t Ulps(double a, double b) {
    const std::uint64_t ia = Bits(a);
    const std::uint64_t ib = Bits(b);
    return ia > ib ? ia - ib : ib - ia;
}

// A little over a million arguments: the special values, the edges of
// overflow and underflow, every scale of small arguments, uniform ones over
// the whole finite range of results and random bit patterns.
std::vector<double> Arguments() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x = {0.0, -0.0, 1.0, -1.0, inf, -inf, nan, -nan, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
                             DBL_TRUE_MIN, -DBL_TRUE_MIN, 709.782712893384, 709.7827128933841,
                             709.78271289338397, 709.79, 710.0, -708.3964185322641, -708.4, -745.1332191019411,
                             -745.1332191019412, -745.14, -746.0, -750.0, -1000.0, 1000.0,
                             0.34657359027997264, -0.34657359027997264, 0.6931471805599453, -0.6931471805599453,
                             FromBits(0x7ff4000000000001ull), FromBits(0xfff8000000000123ull)};
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> wide(-760.0, 720.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> edge(-0.01, 0.01);
    for (int k = 0; k < 400000; ++k) x.push_back(wide(rng));
    for (int k = 0; k < 300000; ++k) x.push_back(unit(rng) * std::ldexp(1.0, -static_cast<int>(k % 60)));
    for (double centre : {709.782712893384, -708.3964185322641, -745.1332191019411, -744.4400719213812}) {
        for (int k = 0; k < 50000; ++k) x.push_back(centre + edge(rng));
    }
    // Near multiples of ln 2 / 2, where the reduction changes k.
    for (int k = 0; k < 50000; ++k) x.push_back((k % 2000 - 1000) * 0.34657359027997264 + edge(rng) * 1e-6);
    for (int k = 0; k < 100000; ++k) x.push_back(FromBits(rng()));
    if (x.size() % 2 == 0) x.push_back(0.5);
    return x;
}

}  // namespace

TEST(SVMExp, WithinOneUlpOfTheLibraryAndSpecialValuesAsTheLibrary) {
    const std::vector<double> args = Arguments();
    ASSERT_GE(args.size(), 1000000u);
    std::uint64_t differing = 0;
    for (double x : args) {
        const double ours = SVMExp(x);
        const double libm = std::exp(x);
        if (std::isnan(libm)) {
            EXPECT_TRUE(std::isnan(ours)) << x;
            continue;
        }
        // Zero and infinity exactly where the library gives them, apart from
        // the last step into or out of the smallest subnormal (1 ulp).
        if (std::isinf(libm) || std::isinf(ours)) {
            EXPECT_EQ(ours, libm) << x;
            continue;
        }
        EXPECT_LE(Ulps(ours, libm), 1u) << std::hexfloat << x << ": " << ours << " vs " << libm;
        if (ours != libm) ++differing;
    }
    // The same as the library's on about 98.5 % of arguments: a faulty
    // coefficient or a lost error term shows here first.
    EXPECT_LT(differing, args.size() / 40);
    EXPECT_EQ(Bits(SVMExp(0.0)), Bits(1.0));
    EXPECT_EQ(Bits(SVMExp(-0.0)), Bits(1.0));
    EXPECT_EQ(SVMExp(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_FALSE(std::signbit(SVMExp(-1000.0)));
    EXPECT_EQ(SVMExp(-745.2), 0.0);
    EXPECT_EQ(SVMExp(-745.0), std::exp(-745.0)) << "the smallest subnormals";
}

TEST(SVMExp, VectorCodeEqualsTheScalarOnEveryInstructionSet) {
    const std::vector<double> args = Arguments();
    std::vector<double> scalar(args.size());
    for (std::size_t k = 0; k < args.size(); ++k) scalar[k] = SVMExp(args[k]);
    const std::vector<std::int64_t> targets = SVMKernelBlockCore::AvailableTargets();
    ASSERT_FALSE(targets.empty());
    for (std::int64_t target : targets) {
        SVMKernelBlockCore::UseTarget(target);
        const std::string name = SVMKernelBlockCore::TargetName(target);
        std::vector<double> vector(args.size() + 1, -7.0);
        // An odd count: the last lanes go through the partial vector.
        SVMKernelBlockCore::Exp(args.data(), args.size(), vector.data());
        EXPECT_EQ(vector.back(), -7.0) << name << ": written past the end";
        std::uint64_t mismatches = 0;
        for (std::size_t k = 0; k < args.size(); ++k) {
            if (Bits(vector[k]) != Bits(scalar[k]) && mismatches++ < 5) {
                ADD_FAILURE() << name << std::hexfloat << ": exp(" << args[k] << ") " << vector[k] << " vs "
                              << scalar[k];
            }
        }
        EXPECT_EQ(mismatches, 0u) << name;
    }
    SVMKernelBlockCore::UseTarget(0);
}
