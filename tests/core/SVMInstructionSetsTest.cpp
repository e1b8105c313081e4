#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <hwy/targets.h>

#include "core/SVMInstructionSets.h"
#include "core/SVMKernelBlockCore.h"

// The detection against the compiler runtime's own (libgcc reads CPUID and,
// for AVX and AVX-512, the operating system's saved register state): each
// target is detected exactly when every feature its code is compiled with is
// there. A wrong "yes" would run instructions the processor lacks.
TEST(SVMInstructionSets, DetectionAgreesWithTheCompilerRuntime) {
    __builtin_cpu_init();
    struct Case {
        std::int64_t target;
        bool expected;
    };
    const bool ssse3 = __builtin_cpu_supports("sse3") && __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                      __builtin_cpu_supports("popcnt") &&
                      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    const std::int64_t detected = SVMInstructionSets::Detected();
    for (const Case& c : {Case{HWY_SSSE3, ssse3}, Case{HWY_SSE4, sse4}, Case{HWY_AVX2, avx2}, Case{HWY_AVX3, avx3},
                          Case{HWY_EMU128, true}, Case{HWY_SCALAR, true}}) {
        EXPECT_EQ((detected & c.target) != 0, c.expected) << hwy::TargetName(c.target);
    }
}

TEST(SVMInstructionSets, RestrictionLimitsTheDispatchAndNeverLeavesItEmpty) {
    const std::int64_t detected = SVMInstructionSets::Detected();
    EXPECT_EQ(SVMInstructionSets::Supported(), detected);
    // The best compiled target the processor runs, alone.
    const std::int64_t best = SVMKernelBlockCore::AvailableTargets().front();
    SVMInstructionSets::Restrict(best);
    EXPECT_EQ(SVMInstructionSets::Supported(), best);
    // Bits of no compiled target: the static target still runs.
    SVMInstructionSets::Restrict(std::int64_t{1} << 40);
    EXPECT_EQ(SVMInstructionSets::Supported(), HWY_STATIC_TARGET);
    SVMInstructionSets::Restrict(0);
    EXPECT_EQ(SVMInstructionSets::Supported(), detected);
    EXPECT_EQ(hwy::SupportedTargets(), detected);
}
