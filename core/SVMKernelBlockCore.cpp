// Compiled once per instruction set: Highway includes this file again for
// each target, and the code between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE is built for each of them.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/SVMKernelBlockCore.cpp"
// The baseline target too, so that every target can be compared with it.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ModelArithmetic.h"
#include "core/SVMKernelBlockCore.h"

#ifndef ZANSVM_KERNEL_KERNELBLOCKCORE_ARGS
#define ZANSVM_KERNEL_KERNELBLOCKCORE_ARGS
namespace ZanSvmKernelBlock {

struct Args {
    const double* block;
    std::size_t stride;
    std::size_t features;
    const std::int32_t* xIndices;
    const double* xValues;
    std::size_t xCount;
    std::size_t first;
    std::size_t last;
    std::int32_t type;
    double gamma;
    double coef0;
    std::int32_t degree;
    double* out;
};

}  // namespace ZanSvmKernelBlock
#endif

HWY_BEFORE_NAMESPACE();
namespace ZanSvmKernelBlock {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// SVMExp's operations on whole vectors, for its one generic definition.
struct ExpOps {
    using V = hn::Vec<D>;
    using DU = hn::RebindToUnsigned<D>;
    using U = hn::Vec<DU>;
    D d;
    DU du;
    V Set(double c) const { return hn::Set(d, c); }
    U SetU(std::uint64_t c) const { return hn::Set(du, c); }
    V Add(V a, V b) const { return hn::Add(a, b); }
    V Sub(V a, V b) const { return hn::Sub(a, b); }
    V Mul(V a, V b) const { return hn::Mul(a, b); }
    V Min(V a, V b) const { return hn::Min(a, b); }
    V Max(V a, V b) const { return hn::Max(a, b); }
    U Bits(V a) const { return hn::BitCast(du, a); }
    V FromBits(U u) const { return hn::BitCast(d, u); }
    U AddU(U a, U b) const { return hn::Add(a, b); }
    U SubU(U a, U b) const { return hn::Sub(a, b); }
    U ShiftRight1(U a) const { return hn::ShiftRight<1>(a); }
    U ShiftLeft52(U a) const { return hn::ShiftLeft<52>(a); }
    V IfNaN(V x, V a, V b) const { return hn::IfThenElse(hn::IsNaN(x), a, b); }
};

#include "core/SVMExp-inl.h"

// Two vectors' exps as one stream of operations. Each exp is a long chain
// of dependent operations; interleaving two lets one fill the other's
// waits. The same operations lane by lane, so the same bits.
struct ExpOps2 {
    using DU = hn::RebindToUnsigned<D>;
    struct V {
        hn::Vec<D> a;
        hn::Vec<D> b;
    };
    struct U {
        hn::Vec<DU> a;
        hn::Vec<DU> b;
    };
    D d;
    DU du;
    V Set(double c) const { return {hn::Set(d, c), hn::Set(d, c)}; }
    U SetU(std::uint64_t c) const { return {hn::Set(du, c), hn::Set(du, c)}; }
    V Add(V x, V y) const { return {hn::Add(x.a, y.a), hn::Add(x.b, y.b)}; }
    V Sub(V x, V y) const { return {hn::Sub(x.a, y.a), hn::Sub(x.b, y.b)}; }
    V Mul(V x, V y) const { return {hn::Mul(x.a, y.a), hn::Mul(x.b, y.b)}; }
    V Min(V x, V y) const { return {hn::Min(x.a, y.a), hn::Min(x.b, y.b)}; }
    V Max(V x, V y) const { return {hn::Max(x.a, y.a), hn::Max(x.b, y.b)}; }
    U Bits(V x) const { return {hn::BitCast(du, x.a), hn::BitCast(du, x.b)}; }
    V FromBits(U u) const { return {hn::BitCast(d, u.a), hn::BitCast(d, u.b)}; }
    U AddU(U x, U y) const { return {hn::Add(x.a, y.a), hn::Add(x.b, y.b)}; }
    U SubU(U x, U y) const { return {hn::Sub(x.a, y.a), hn::Sub(x.b, y.b)}; }
    U ShiftRight1(U x) const { return {hn::ShiftRight<1>(x.a), hn::ShiftRight<1>(x.b)}; }
    U ShiftLeft52(U x) const { return {hn::ShiftLeft<52>(x.a), hn::ShiftLeft<52>(x.b)}; }
    V IfNaN(V x, V y, V z) const {
        return {hn::IfThenElse(hn::IsNaN(x.a), y.a, z.a), hn::IfThenElse(hn::IsNaN(x.b), y.b, z.b)};
    }
};

// Per lane the inner product (or squared distance) of x with the rows
// [r, r + kVectors * lanes), features in index order as in the sparse merge.
template <std::size_t kVectors, bool kDistance>
HWY_INLINE void Sums(D d, const Args& a, std::size_t r, V* acc) {
    const std::size_t n = hn::Lanes(d);
    for (std::size_t k = 0; k < kVectors; ++k) acc[k] = hn::Zero(d);
    std::size_t xk = 0;
    const double* column = a.block + r;
    for (std::size_t f = 0; f < a.features; ++f, column += a.stride) {
        double xf = 0.0;
        if (xk < a.xCount && a.xIndices[xk] == static_cast<std::int32_t>(f)) xf = a.xValues[xk++];
        const V xv = hn::Set(d, xf);
        for (std::size_t k = 0; k < kVectors; ++k) {
            const V y = hn::LoadU(d, column + k * n);
            if (kDistance) {
                const V diff = hn::Sub(xv, y);
                acc[k] = hn::Add(acc[k], hn::Mul(diff, diff));
            } else {
                acc[k] = hn::Add(acc[k], hn::Mul(y, xv));
            }
        }
    }
    if (kDistance) {
        // Entries of x beyond the block's features meet zeros only; the merge adds them last too.
        for (; xk < a.xCount; ++xk) {
            const V sq = hn::Set(d, a.xValues[xk] * a.xValues[xk]);
            for (std::size_t k = 0; k < kVectors; ++k) acc[k] = hn::Add(acc[k], sq);
        }
    }
}

// b^degree with the products of the scalar kernel, in the same order.
HWY_INLINE V Power(D d, V b, std::int32_t degree) {
    std::uint32_t e = degree < 0 ? 0u - static_cast<std::uint32_t>(degree) : static_cast<std::uint32_t>(degree);
    V r = hn::Set(d, 1.0);
    while (true) {
        if ((e & 1u) != 0u) r = hn::Mul(r, b);
        e >>= 1u;
        if (e == 0u) break;
        b = hn::Mul(b, b);
    }
    return degree < 0 ? hn::Div(hn::Set(d, 1.0), r) : r;
}

// Kernel values of one vector of sums into out[0, count).
HWY_INLINE void Finish(D d, const Args& a, V s, double* out, std::size_t count) {
    const std::size_t n = hn::Lanes(d);
    alignas(64) double lanes[HWY_LANES(double)];
    V k;
    switch (a.type) {
        case SVMKernelBlockCore::Polynomial:
            k = Power(d, hn::Add(hn::Mul(s, hn::Set(d, a.gamma)), hn::Set(d, a.coef0)), a.degree);
            break;
        case SVMKernelBlockCore::RBF:
            k = SVMExpOf(ExpOps(), hn::Neg(hn::Mul(s, hn::Set(d, a.gamma))));
            break;
        case SVMKernelBlockCore::Sigmoid: {
            // tanh lane by lane: the vector tanh strays several ulp from the C library's.
            hn::Store(hn::Add(hn::Mul(s, hn::Set(d, a.gamma)), hn::Set(d, a.coef0)), d, lanes);
            for (std::size_t i = 0; i < count; ++i) out[i] = std::tanh(lanes[i]);
            return;
        }
        default:
            k = s;
            break;
    }
    if (count == n) {
        hn::StoreU(k, d, out);
    } else {
        hn::Store(k, d, lanes);
        std::memcpy(out, lanes, count * sizeof(double));
    }
}

// Rows [r, r + kVectors * lanes) from r on while they fit before last.
template <std::size_t kVectors, bool kDistance>
HWY_INLINE void RowsBy(D d, const Args& a, std::size_t& r, double*& out) {
    const std::size_t n = hn::Lanes(d);
    V acc[kVectors];
    for (; r + kVectors * n <= a.last; r += kVectors * n, out += kVectors * n) {
        Sums<kVectors, kDistance>(d, a, r, acc);
        if (kDistance && kVectors % 2 == 0) {
            // Only the RBF kernel takes distances: its exps two vectors at a time.
            const V gamma = hn::Set(d, a.gamma);
            for (std::size_t k = 0; k < kVectors; k += 2) {
                const ExpOps2::V e = SVMExpOf(
                    ExpOps2(), ExpOps2::V{hn::Neg(hn::Mul(acc[k], gamma)), hn::Neg(hn::Mul(acc[k + 1], gamma))});
                hn::StoreU(e.a, d, out + k * n);
                hn::StoreU(e.b, d, out + (k + 1) * n);
            }
        } else {
            for (std::size_t k = 0; k < kVectors; ++k) Finish(d, a, acc[k], out + k * n, n);
        }
    }
}

template <bool kDistance>
HWY_INLINE void Rows(const Args& a) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    std::size_t r = a.first;
    double* out = a.out;
    // Each lane's sum is one chain of dependent adds: eight vectors of rows
    // at a time hide the add latency.
    RowsBy<8, kDistance>(d, a, r, out);
    RowsBy<4, kDistance>(d, a, r, out);
    RowsBy<2, kDistance>(d, a, r, out);
    // The block's padding makes a whole vector readable past its last row.
    V acc[1];
    for (; r < a.last; r += n, out += n) {
        Sums<1, kDistance>(d, a, r, acc);
        Finish(d, a, acc[0], out, std::min(n, a.last - r));
    }
}

std::size_t VectorLanes() { return hn::Lanes(D()); }

void ExpRows(const double* x, std::size_t n, double* out) {
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) hn::StoreU(SVMExpOf(ExpOps(), hn::LoadU(d, x + i)), d, out + i);
    if (i < n) {
        alignas(64) double buffer[HWY_LANES(double)] = {};
        std::memcpy(buffer, x + i, (n - i) * sizeof(double));
        hn::Store(SVMExpOf(ExpOps(), hn::Load(d, buffer)), d, buffer);
        std::memcpy(out + i, buffer, (n - i) * sizeof(double));
    }
}

// out[i] = SVMExp(-(x[i] * gamma)): the RBF kernel of squared distances in one pass.
void RbfRows(double gamma, const double* x, std::size_t n, double* out) {
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const V g = hn::Set(d, gamma);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        hn::StoreU(SVMExpOf(ExpOps(), hn::Neg(hn::Mul(hn::LoadU(d, x + i), g))), d, out + i);
    }
    if (i < n) {
        alignas(64) double buffer[HWY_LANES(double)] = {};
        std::memcpy(buffer, x + i, (n - i) * sizeof(double));
        hn::Store(SVMExpOf(ExpOps(), hn::Neg(hn::Mul(hn::Load(d, buffer), g))), d, buffer);
        std::memcpy(out + i, buffer, (n - i) * sizeof(double));
    }
}

bool FiniteRows(const double* v, std::size_t n) {
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    // One or per vector and a single test at the end: no branch per value.
    V bad = hn::Zero(d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) bad = hn::Or(bad, hn::VecFromMask(d, hn::Not(hn::IsFinite(hn::LoadU(d, v + i)))));
    bool finite = hn::AllFalse(d, hn::MaskFromVec(bad));
    for (; i < n; ++i) finite = finite && std::isfinite(v[i]);
    return finite;
}

void EvaluateRows(const Args& a) {
    if (a.type == SVMKernelBlockCore::RBF) {
        Rows<true>(a);
    } else {
        Rows<false>(a);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace ZanSvmKernelBlock
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace ZanSvmKernelBlock {
HWY_EXPORT(EvaluateRows);
HWY_EXPORT(VectorLanes);
HWY_EXPORT(ExpRows);
HWY_EXPORT(RbfRows);
HWY_EXPORT(FiniteRows);

// At least the lanes of the widest x86 target; wider vectors elsewhere pad by their own width.
constexpr std::size_t kMinPadding = 8;
}  // namespace ZanSvmKernelBlock

SVMKernelBlockCore::SVMKernelBlockCore()
    : values(),
      count(0),
      features(0),
      stride(0),
      kernelType(-1),
      gamma(0.0),
      coef0(0.0),
      degree(0) {}

bool SVMKernelBlockCore::SetKernel(std::int32_t type, double gamma_, double coef0_, std::int32_t degree_) {
    const bool known = type == Linear || type == Polynomial || type == RBF || type == Sigmoid;
    kernelType = known ? type : -1;
    gamma = gamma_;
    coef0 = coef0_;
    degree = degree_;
    return known;
}

void SVMKernelBlockCore::Reset(std::size_t count_, std::size_t features_) {
    count = count_;
    features = features_;
    // A vector starting at any row must read inside the block.
    const std::size_t padding = std::max(ZanSvmKernelBlock::kMinPadding, Lanes());
    stride = (count_ + 2 * padding - 1) / padding * padding;
    values.assign(stride * features_, 0.0);
}

void SVMKernelBlockCore::Clear() {
    std::vector<double>().swap(values);
    count = 0;
    features = 0;
    stride = 0;
}

void SVMKernelBlockCore::SetRow(std::size_t r, const std::int32_t* indices, const double* values_, std::size_t n) {
    if (r >= count) return;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t f = indices[k];
        if (f < 0 || static_cast<std::size_t>(f) >= features) continue;
        values[static_cast<std::size_t>(f) * stride + r] = values_[k];
    }
}

void SVMKernelBlockCore::Evaluate(const std::int32_t* xIndices, const double* xValues, std::size_t n,
                                  std::size_t first, std::size_t last, double* out) const {
    last = std::min(last, count);
    if (first >= last) return;
    if (kernelType < 0) {
        std::fill(out, out + (last - first), 0.0);
        return;
    }
    ZanSvmKernelBlock::Args a;
    a.block = values.data();
    a.stride = stride;
    a.features = features;
    a.xIndices = xIndices;
    a.xValues = xValues;
    a.xCount = n;
    a.first = first;
    a.last = last;
    a.type = kernelType;
    a.gamma = gamma;
    a.coef0 = coef0;
    a.degree = degree;
    a.out = out;
    HWY_DYNAMIC_DISPATCH(ZanSvmKernelBlock::EvaluateRows)(a);
}

bool SVMKernelBlockCore::IsWorthBlocks(std::uint64_t entries, std::uint64_t rows, std::uint64_t features_) {
    if (rows == 0 || features_ == 0) return false;
    // Counted at four lanes at most: some processors split a 512-bit vector
    // in two (on one, 500 features at 2 % took 0.36 s in blocks against
    // 0.14 s by the sparse groups). In doubles: the products of huge counts
    // must not wrap.
    const double lanes = static_cast<double>(std::min<std::size_t>(Lanes(), 4));
    return static_cast<double>(entries) * 8.0 * lanes >= static_cast<double>(rows) * static_cast<double>(features_);
}

bool SVMKernelBlockCore::IsWorthCopy(std::uint64_t entries, std::uint64_t rows, std::uint64_t features_) {
    return IsWorthBlocks(entries, rows, features_) &&
           static_cast<double>(entries) * 6.0 >= static_cast<double>(rows) * static_cast<double>(features_);
}

void SVMKernelBlockCore::EvaluateMerge(std::int32_t type, double gamma_, double coef0_, std::int32_t degree_,
                                       const std::int32_t* xIndices, const double* xValues, std::size_t n,
                                       const SparseRowView* rows, std::size_t count, double* out) {
    if (type == RBF) {
        SparseSquaredDistances(xIndices, xValues, n, rows, count, out);
    } else {
        SparseDots(xIndices, xValues, n, rows, count, out);
    }
    FinishSums(type, gamma_, coef0_, degree_, out, count);
}

void SVMKernelBlockCore::FinishSums(std::int32_t type, double gamma_, double coef0_, std::int32_t degree_, double* sums,
                                    std::size_t count) {
    switch (type) {
        case RBF:
            // -(s * gamma) and its SVMExp in one pass, as the scalar kernel computes them.
            HWY_DYNAMIC_DISPATCH(ZanSvmKernelBlock::RbfRows)(gamma_, sums, count, sums);
            break;
        case Polynomial:
            for (std::size_t r = 0; r < count; ++r) sums[r] = IntegerPower(sums[r] * gamma_ + coef0_, degree_);
            break;
        case Sigmoid:
            for (std::size_t r = 0; r < count; ++r) sums[r] = std::tanh(sums[r] * gamma_ + coef0_);
            break;
        case Linear:
            break;
        default:
            std::fill(sums, sums + count, 0.0);
            break;
    }
}

void SVMKernelBlockCore::Exp(const double* x, std::size_t n, double* out) {
    HWY_DYNAMIC_DISPATCH(ZanSvmKernelBlock::ExpRows)(x, n, out);
}

bool SVMKernelBlockCore::AllFinite(const double* v, std::size_t n) {
    return HWY_DYNAMIC_DISPATCH(ZanSvmKernelBlock::FiniteRows)(v, n);
}

std::size_t SVMKernelBlockCore::Lanes() { return HWY_DYNAMIC_DISPATCH(ZanSvmKernelBlock::VectorLanes)(); }

std::vector<std::int64_t> SVMKernelBlockCore::AvailableTargets() {
    std::vector<std::int64_t> targets;
    for (std::int64_t t = hwy::SupportedTargets() & HWY_TARGETS; t != 0; t &= t - 1) targets.push_back(t & ~(t - 1));
    return targets;
}

void SVMKernelBlockCore::UseTarget(std::int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

std::string SVMKernelBlockCore::TargetName(std::int64_t target) { return hwy::TargetName(target); }

#endif  // HWY_ONCE
