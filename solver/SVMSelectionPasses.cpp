// Compiled once per instruction set: Highway includes this file again for
// each target, and the code between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE is built for each of them.
#undef HWY_TARGET_INCLUDE
// Runs the two selection passes, the gradient update and the column compaction as vector loops
// with a scalar tail. Templates hold the shared bodies, with kApplySign choosing between plain
// values with a sign array and values signed already. Thin wrappers fix the template arguments,
// and the exported functions at the end pick the build for the running CPU. Each pass keeps a best
// value and its index per lane, merges the lanes, then lets the tail carry on from the merged
// result. That order matters, because the tail breaks ties by assuming its indices are the later
// ones.
#define HWY_TARGET_INCLUDE "solver/SVMSelectionPasses.cpp"
// The baseline target too, so that every target can be compared with it.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cfloat>

#include "solver/SVMSelectionPasses.h"

HWY_BEFORE_NAMESPACE();
namespace ZanSvmSelection {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DU = hn::RebindToUnsigned<D>;
using V = hn::Vec<D>;

// A byte a variable, widened to the lanes: an eighth of the reads of a mask in full lanes.
HWY_INLINE hn::Mask<D> Flags(D d, const std::uint8_t* flags, std::size_t k) {
    // Both tags have as many lanes as d, so the load reads exactly one byte per lane and stays
    // inside the array while k + Lanes(d) <= count. Any non-zero byte counts as set, as in the
    // scalar tails.
    const hn::Rebind<std::uint8_t, D> d8;
    const hn::Rebind<std::uint32_t, D> d32;
    const DU du;
    const auto wide = hn::PromoteTo(du, hn::PromoteTo(d32, hn::LoadU(d8, flags + k)));
    return hn::RebindMask(d, hn::Ne(wide, hn::Zero(du)));
}

// The lane holding the extreme value (largest index among equals); lanes
// that never qualified hold index -1.
template <bool kMax>
HWY_INLINE void MergeLanes(D d, V best, V index, double& value, int& at) {
    // Store needs vector alignment, hence alignas. HWY_LANES is a compile-time upper bound on the
    // lanes; the loop goes by Lanes(d), the number really in use.
    alignas(64) double b[HWY_LANES(double)];
    alignas(64) double x[HWY_LANES(double)];
    hn::Store(best, d, b);
    hn::Store(index, d, x);
    for (std::size_t l = 0; l < hn::Lanes(d); ++l) {
        if (x[l] < 0) continue;
        // Lane order is not index order, so equal values must compare indices. For a maximum over
        // values 3, 5, 5, 1 at indices 4, 9, 6, 7, the second lane gives 5 at 9, and the third,
        // equal but at 6, does not replace it.
        const bool better = at < 0 || (kMax ? b[l] > value : b[l] < value) ||
                            (b[l] == value && static_cast<int>(x[l]) > at);
        if (better) {
            value = b[l];
            at = static_cast<int>(x[l]);
        }
    }
}

// sign[k] * G[k], or G[k] itself where the values come signed already.
template <bool kApplySign>
HWY_INLINE V Signed(D d, V g, const double* sign, std::size_t k) {
    // The signed wrappers pass a null sign, so the load has to be compiled out here, not merely
    // have its result ignored.
    if constexpr (kApplySign) {
        return hn::Mul(hn::LoadU(d, sign + k), g);
    } else {
        (void)d;
        (void)sign;
        (void)k;
        return g;
    }
}

template <bool kApplySign>
HWY_INLINE double SignedAt(const double* G, const double* sign, std::size_t k) {
    if constexpr (kApplySign) {
        return sign[k] * G[k];
    } else {
        (void)sign;
        return G[k];
    }
}

// One vector of the first pass from k on: v >= best takes the lane.
template <bool kApplySign>
HWY_INLINE void FirstStep(D d, V g, const double* sign, const std::uint8_t* up, std::size_t k, V kv, V& best,
                          V& index) {
    const V v = Signed<kApplySign>(d, g, sign, k);
    // Indices rise within a lane, so >= rather than > leaves the last of equal values in it. A NaN
    // compares false and is never taken.
    const auto take = hn::And(Flags(d, up, k), hn::Ge(v, best));
    best = hn::IfThenElse(take, v, best);
    index = hn::IfThenElse(take, kv, index);
}

// The scalar loop over [k, count) after the vectors: later indices, the plain rule.
template <bool kApplySign>
void FirstTail(const double* G, const double* sign, const std::uint8_t* up, std::size_t k, std::size_t count,
               SVMFirstPassResult& r) {
    for (; k < count; ++k) {
        const double v = SignedAt<kApplySign>(G, sign, k);
        // Every k here is larger than any index from the vectors, so >= alone gives ties to the
        // later one. If the vectors found nothing, r still holds -DBL_MAX and -1 and the first
        // flagged value can take it.
        if (up[k] != 0 && v >= r.gmax) {
            r.gmax = v;
            r.index = static_cast<int>(k);
        }
    }
}

template <bool kApplySign>
SVMFirstPassResult FirstPassOf(const double* G, const double* sign, const std::uint8_t* up, std::size_t count) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    V best = hn::Set(d, -DBL_MAX);
    // Indices are carried as doubles so that the mask that selects a value also selects its index;
    // a double holds every int exactly.
    V index = hn::Set(d, -1.0);
    V kv = hn::Iota(d, 0.0);
    const V step = hn::Set(d, static_cast<double>(n));
    std::size_t k = 0;
    // Only whole vectors are handled here. With 4 lanes and count 10, the loop covers 0 to 7 and
    // leaves k at 8 for the tail; with count 3 it does not run, and the tail does everything.
    for (; k + n <= count; k += n, kv = hn::Add(kv, step)) {
        FirstStep<kApplySign>(d, hn::LoadU(d, G + k), sign, up, k, kv, best, index);
    }
    SVMFirstPassResult r{-DBL_MAX, -1};
    MergeLanes<true>(d, best, index, r.gmax, r.index);
    FirstTail<kApplySign>(G, sign, up, k, count, r);
    return r;
}

// Far enough ahead of a column's stream to cover a miss to memory: the
// hardware's prefetch stops at every 4 KB page. Nothing beyond the column:
// short columns would fetch other rows' lines for nothing.
constexpr std::size_t kColumnAhead = 512;

template <bool kApplySign>
SVMFirstPassResult UpdateAndFirstPassOf(double* G, const double* qi, const double* qj, double dAi, double dAj,
                                        const double* sign, const std::uint8_t* up, std::size_t count) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    const V ai = hn::Set(d, dAi);
    const V aj = hn::Set(d, dAj);
    V best = hn::Set(d, -DBL_MAX);
    V index = hn::Set(d, -1.0);
    V kv = hn::Iota(d, 0.0);
    const V step = hn::Set(d, static_cast<double>(n));
    std::size_t k = 0;
    for (; k + n <= count; k += n, kv = hn::Add(kv, step)) {
        if (!kApplySign && k + kColumnAhead < count) {
            __builtin_prefetch(qi + k + kColumnAhead);
            __builtin_prefetch(qj + k + kColumnAhead);
        }
        // The two products are summed before G is added, the same grouping as in the scalar line
        // below. Regrouping would change the rounding, and the result would then depend on the
        // vector length.
        const V g = hn::Add(hn::LoadU(d, G + k),
                            hn::Add(hn::Mul(hn::LoadU(d, qi + k), ai), hn::Mul(hn::LoadU(d, qj + k), aj)));
        hn::StoreU(g, d, G + k);
        // The selection uses g while it is still in a register, so the update and the next first
        // pass share one trip through memory.
        FirstStep<kApplySign>(d, g, sign, up, k, kv, best, index);
    }
    // The remaining entries must be updated before FirstTail reads them. A separate counter t
    // leaves k at the start of the tail for that call.
    for (std::size_t t = k; t < count; ++t) G[t] = G[t] + (qi[t] * dAi + qj[t] * dAj);
    SVMFirstPassResult r{-DBL_MAX, -1};
    MergeLanes<true>(d, best, index, r.gmax, r.index);
    FirstTail<kApplySign>(G, sign, up, k, count, r);
    return r;
}

// kApplySign: a = (Qii + diagonal[k]) + sign[k] * (2 yi qi[k]); otherwise the
// values are signed already, and the term is -2 qi[k] (qi without labels).
// kUniform: every diagonal[k] is diagonal[0], so Qii + diagonal[k] is read from no array.
template <bool kApplySign, bool kUniform = false>
SVMSecondPassResult SecondPassOf(const double* G, const double* sign, const std::uint8_t* down,
                                 const double* diagonal, const double* qi, double gmax, double Qii, double yi,
                                 double tau, std::size_t count) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    const V vmax = hn::Set(d, gmax);
    const V vQii = hn::Set(d, Qii);
    // The count test keeps an empty problem from reading diagonal[0].
    const V uniform = hn::Set(d, kUniform && count > 0 ? Qii + diagonal[0] : 0.0);
    // With signed values sign times yi has already been folded into the constant -2, so yi is not
    // used.
    const V twoYi = hn::Set(d, kApplySign ? 2 * yi : -2.0);
    const V vtau = hn::Set(d, tau);
    const V zero = hn::Zero(d);
    V gmin = hn::Set(d, DBL_MAX);
    V seen = hn::Set(d, -1.0);
    V best = hn::Set(d, DBL_MAX);
    V index = hn::Set(d, -1.0);
    V kv = hn::Iota(d, 0.0);
    const V step = hn::Set(d, static_cast<double>(n));
    std::size_t k = 0;
    for (; k + n <= count; k += n, kv = hn::Add(kv, step)) {
        if (!kApplySign && k + kColumnAhead < count) __builtin_prefetch(qi + k + kColumnAhead);
        const auto candidate = Flags(d, down, k);
        const V v = Signed<kApplySign>(d, hn::LoadU(d, G + k), sign, k);
        // The minimum is taken over every flagged variable, including those with no positive diff,
        // so gmin may exceed gmax. It must not be narrowed to the variables that give a gain.
        const auto lower = hn::And(candidate, hn::Lt(v, gmin));
        gmin = hn::IfThenElse(lower, v, gmin);
        seen = hn::IfThenElse(lower, kv, seen);
        const V diff = hn::Sub(vmax, v);
        V term = hn::Mul(twoYi, hn::LoadU(d, qi + k));
        if constexpr (kApplySign) term = hn::Mul(hn::LoadU(d, sign + k), term);
        const V a = hn::Add(kUniform ? uniform : hn::Add(vQii, hn::LoadU(d, diagonal + k)), term);
        // Where a is zero or negative, tau replaces it, so the divisor does not flip the sign of
        // the gain. For signed values with gmax 1, v -1, Qii 1, diagonal 1 and qi 0.5, diff is 2,
        // a is 2 - 1 = 1 and the gain is 4. Lanes that are not candidates are computed as well and
        // masked out below.
        const V gain = hn::Div(hn::Mul(diff, diff), hn::IfThenElse(hn::Gt(a, zero), a, vtau));
        const V negGain = hn::Neg(gain);
        // The gain is negated so that the largest becomes a minimum, and <= gives ties to the
        // later index.
        const auto take = hn::And(hn::And(candidate, hn::Gt(diff, zero)), hn::Le(negGain, best));
        best = hn::IfThenElse(take, negGain, best);
        index = hn::IfThenElse(take, kv, index);
    }
    SVMSecondPassResult r{DBL_MAX, -1};
    // The position of gmin is not returned. It is tracked only because MergeLanes uses an index of
    // -1 to skip lanes that saw no candidate.
    int gminAt = -1;
    MergeLanes<false>(d, gmin, seen, r.gmin, gminAt);
    double bestGain = DBL_MAX;
    MergeLanes<false>(d, best, index, bestGain, r.index);
    for (; k < count; ++k) {
        if (down[k] == 0) continue;
        const double v = SignedAt<kApplySign>(G, sign, k);
        // This comes before the diff test, so that gmin also counts variables that give no gain.
        if (v < r.gmin) r.gmin = v;
        const double diffK = gmax - v;
        if (!(diffK > 0)) continue;
        const double term = kApplySign ? sign[k] * (2 * yi * qi[k]) : -2.0 * qi[k];
        // The tail reads diagonal[k] in the uniform case too, so the array needs all count
        // entries.
        const double a = (Qii + diagonal[k]) + term;
        const double gain = a > 0 ? diffK * diffK / a : diffK * diffK / tau;
        if (-gain <= bestGain) {
            bestGain = -gain;
            r.index = static_cast<int>(k);
        }
    }
    return r;
}

std::size_t KeptValues(const double* row, const std::uint8_t* keep, std::size_t count, double* out) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    std::size_t written = 0;
    std::size_t k = 0;
    for (; k + n <= count; k += n) {
        if (k + kColumnAhead < count) __builtin_prefetch(row + k + kColumnAhead);
        // CompressBlendedStore writes just the kept lanes and returns how many, so out needs room
        // only for the kept values. A row of 5, 6, 7, 8 with flags 1, 0, 1, 1 stores 5, 7, 8 and
        // advances written by 3.
        written += hn::CompressBlendedStore(hn::LoadU(d, row + k), Flags(d, keep, k), d, out + written);
    }
    for (; k < count; ++k) {
        if (keep[k] != 0) out[written++] = row[k];
    }
    return written;
}

SVMFirstPassResult FirstPass(const double* G, const double* sign, const std::uint8_t* up, std::size_t count) {
    return FirstPassOf<true>(G, sign, up, count);
}

SVMFirstPassResult UpdateAndFirstPass(double* G, const double* qi, const double* qj, double dAi, double dAj,
                                      const double* sign, const std::uint8_t* up, std::size_t count) {
    return UpdateAndFirstPassOf<true>(G, qi, qj, dAi, dAj, sign, up, count);
}

SVMSecondPassResult SecondPass(const double* G, const double* sign, const std::uint8_t* down, const double* diagonal,
                               const double* qi, double gmax, double Qii, double yi, double tau, std::size_t count) {
    return SecondPassOf<true>(G, sign, down, diagonal, qi, gmax, Qii, yi, tau, count);
}

SVMFirstPassResult SignedFirstPass(const double* v, const std::uint8_t* up, std::size_t count) {
    return FirstPassOf<false>(v, nullptr, up, count);
}

SVMFirstPassResult SignedUpdateAndFirstPass(double* v, const double* ki, const double* kj, double ci, double cj,
                                            const std::uint8_t* up, std::size_t count) {
    return UpdateAndFirstPassOf<false>(v, ki, kj, ci, cj, nullptr, up, count);
}

SVMSecondPassResult SignedSecondPass(const double* v, const std::uint8_t* down, const double* diagonal,
                                     bool uniformDiagonal, const double* ki, double gmax, double Kii, double tau,
                                     std::size_t count) {
    // Both calls pass a null sign and a placeholder 1.0 for yi, neither of which the signed form
    // reads.
    if (uniformDiagonal) return SecondPassOf<false, true>(v, nullptr, down, diagonal, ki, gmax, Kii, 1.0, tau, count);
    return SecondPassOf<false>(v, nullptr, down, diagonal, ki, gmax, Kii, 1.0, tau, count);
}

}  // namespace HWY_NAMESPACE
}  // namespace ZanSvmSelection
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace ZanSvmSelection {
// Each export builds a table with one entry per compiled target. It belongs under HWY_ONCE, since
// the rest of the file is compiled repeatedly and these definitions may exist only once.
HWY_EXPORT(FirstPass);
HWY_EXPORT(UpdateAndFirstPass);
HWY_EXPORT(SecondPass);
HWY_EXPORT(SignedFirstPass);
HWY_EXPORT(SignedUpdateAndFirstPass);
HWY_EXPORT(SignedSecondPass);
HWY_EXPORT(KeptValues);
}  // namespace ZanSvmSelection

SVMFirstPassResult SVMFirstPass(const double* G, const double* sign, const std::uint8_t* up, std::size_t count) {
    // The dispatch calls through the table entry for the best target the CPU supports.
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::FirstPass)(G, sign, up, count);
}

SVMFirstPassResult SVMUpdateAndFirstPass(double* G, const double* qi, const double* qj, double dAi, double dAj,
                                         const double* sign, const std::uint8_t* up, std::size_t count) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::UpdateAndFirstPass)(G, qi, qj, dAi, dAj, sign, up, count);
}

SVMSecondPassResult SVMSecondPass(const double* G, const double* sign, const std::uint8_t* down,
                                  const double* diagonal, const double* qi, double gmax, double Qii, double yi,
                                  double tau, std::size_t count) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::SecondPass)(G, sign, down, diagonal, qi, gmax, Qii, yi, tau,
                                                             count);
}

SVMFirstPassResult SVMSignedFirstPass(const double* v, const std::uint8_t* up, std::size_t count) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::SignedFirstPass)(v, up, count);
}

SVMFirstPassResult SVMSignedUpdateAndFirstPass(double* v, const double* ki, const double* kj, double ci, double cj,
                                               const std::uint8_t* up, std::size_t count) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::SignedUpdateAndFirstPass)(v, ki, kj, ci, cj, up, count);
}

SVMSecondPassResult SVMSignedSecondPass(const double* v, const std::uint8_t* down, const double* diagonal,
                                        bool uniformDiagonal, const double* ki, double gmax, double Kii, double tau,
                                        std::size_t count) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::SignedSecondPass)(v, down, diagonal, uniformDiagonal, ki, gmax, Kii,
                                                                   tau, count);
}

std::size_t SVMKeptValues(const double* row, const std::uint8_t* keep, std::size_t count, double* out) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmSelection::KeptValues)(row, keep, count, out);
}

#endif  // HWY_ONCE
