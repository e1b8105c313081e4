#ifndef ZANSVM_CORE_SVMINSTRUCTIONSETS_H
#define ZANSVM_CORE_SVMINSTRUCTIONSETS_H

#include <cstdint>

// The instruction sets the SIMD code is compiled for that this processor and
// its operating system run, as Highway's target bits, found once with CPUID.
// The libraries answer Highway's dispatch themselves (SVMInstructionSets.cpp)
// instead of loading libhwy.so, whose load-time timer calibration costs every
// process several milliseconds before its first line of work.
class SVMInstructionSets {
public:
    // Every compiled target whose instructions the processor has and whose
    // register state the operating system saves; the emulated targets always.
    static std::int64_t Detected();
    // Detected(), or the set given to Restrict (tests), never empty of a
    // callable target.
    static std::int64_t Supported();
    // Limits Supported() to `targets`; 0 lifts the limit.
    static void Restrict(std::int64_t targets);
};

#endif
