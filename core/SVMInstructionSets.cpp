#include "core/SVMInstructionSets.h"

#include <atomic>

#include <hwy/targets.h>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace {

std::atomic<std::int64_t> restricted{0};

#if HWY_ARCH_X86
struct Registers {
    unsigned a = 0, b = 0, c = 0, d = 0;
};

Registers Cpuid(unsigned leaf, unsigned subleaf) {
    Registers r;
    __cpuid_count(leaf, subleaf, r.a, r.b, r.c, r.d);
    return r;
}

bool Has(unsigned reg, unsigned bit) { return ((reg >> bit) & 1u) != 0; }

std::uint64_t ExtendedControlRegister0() {
    unsigned lo = 0, hi = 0;
    // xgetbv by its bytes: the intrinsic needs the XSAVE instruction set enabled.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// A target is taken only when every feature its code is compiled with is
// present (Highway's target attributes for SSSE3 ... AVX3_DL), and for AVX and
// AVX-512 when the operating system saves the wider registers.
std::int64_t DetectX86() {
    std::int64_t bits = 0;
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf < 1) return bits;
    const Registers l1 = Cpuid(1, 0);
    const Registers l7 = maxLeaf >= 7 ? Cpuid(7, 0) : Registers{};
    const bool ssse3 = Has(l1.d, 26) && Has(l1.c, 0) && Has(l1.c, 9);
    // POPCNT too: every SSE4.2 processor has it, and compilers may take it as implied.
    const bool sse4 = ssse3 && Has(l1.c, 19) && Has(l1.c, 20) && Has(l1.c, 23) && Has(l1.c, 1) && Has(l1.c, 25);
    const bool osxsave = Has(l1.c, 27);
    const std::uint64_t xcr0 = osxsave ? ExtendedControlRegister0() : 0;
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;
    const bool avx2 = sse4 && ymmSaved && Has(l1.c, 28) && Has(l1.c, 12) && Has(l1.c, 29) && Has(l7.b, 5) &&
                      Has(l7.b, 3) && Has(l7.b, 8);
    const bool avx3 = avx2 && zmmSaved && Has(l7.b, 16) && Has(l7.b, 17) && Has(l7.b, 30) && Has(l7.b, 31);
    if (ssse3) bits |= HWY_SSSE3;
    if (sse4) bits |= HWY_SSE4;
    if (avx2) bits |= HWY_AVX2;
    if (avx3) bits |= HWY_AVX3;
#if HWY_TARGETS & HWY_AVX3_DL
    const Registers l71 = maxLeaf >= 7 ? Cpuid(7, 1) : Registers{};
    if (avx3 && Has(l7.c, 1) && Has(l7.c, 6) && Has(l7.c, 9) && Has(l7.c, 10) && Has(l7.c, 11) &&
        Has(l7.c, 12) && Has(l7.c, 14) && Has(l71.a, 4))
        bits |= HWY_AVX3_DL;
#endif
    return bits;
}
#endif

}  // namespace

std::int64_t SVMInstructionSets::Detected() {
    static const std::int64_t detected = [] {
        std::int64_t bits = HWY_EMU128 | HWY_SCALAR;
#if HWY_ARCH_X86
        bits |= DetectX86();
#endif
        return bits;
    }();
    return detected;
}

std::int64_t SVMInstructionSets::Supported() {
    const std::int64_t limit = restricted.load(std::memory_order_relaxed);
    const std::int64_t bits = limit != 0 ? limit : Detected();
    // The statically compiled target always runs: the dispatch tables need one.
    return (bits & HWY_TARGETS) != 0 ? bits : HWY_STATIC_TARGET;
}

void SVMInstructionSets::Restrict(std::int64_t targets) { restricted.store(targets, std::memory_order_relaxed); }

// The entry points Highway's dispatch tables call, hidden in each library
// that holds these objects, so that a host's own Highway is not touched.
namespace hwy {

std::int64_t SupportedTargets() { return SVMInstructionSets::Supported(); }

void SetSupportedTargetsForTest(std::int64_t targets) { SVMInstructionSets::Restrict(targets); }

ChosenTarget& GetChosenTarget() {
    static ChosenTarget chosen;
    return chosen;
}

}  // namespace hwy
