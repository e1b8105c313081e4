#ifndef ZANSVM_SOLVER_SVMSELECTIONPASSES_H
#define ZANSVM_SOLVER_SVMSELECTIONPASSES_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Storage on 64-byte boundaries, so that the passes' vectors never split a cache line.
template <class T>
struct SVMAlignedAllocator {
    using value_type = T;
    static constexpr std::size_t kAlignment = 64;
    SVMAlignedAllocator() = default;
    template <class U>
    SVMAlignedAllocator(const SVMAlignedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kAlignment)));
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(kAlignment)); }
    template <class U>
    bool operator==(const SVMAlignedAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const SVMAlignedAllocator<U>&) const { return false; }
};

template <class T>
using SVMAlignedVector = std::vector<T, SVMAlignedAllocator<T>>;

// The SMO solver's two working-set selection passes over its per-variable
// arrays, SIMD with the instruction set chosen at run time. Each lane keeps
// its own maximum (minimum) and the last index that reached it; the lanes
// are then merged to the largest index among those holding the extreme, so
// the result is the plain loop's, ties going to the later index, bit for bit.
//
// Arrays, all of count entries: sign[k] = -1 for y_k > 0 and +1 otherwise,
// so that sign[k] * G[k] is the value both passes compare; up[k] and down[k]
// all ones when variable k may be the first (second) member of the pair,
// else 0; diagonal[k] = Q(k, k).
struct SVMFirstPassResult {
    double gmax;  // -DBL_MAX when no variable qualifies
    int index;    // -1 when no variable qualifies
};

struct SVMSecondPassResult {
    double gmin;  // DBL_MAX when no variable qualifies
    int index;    // -1 when no variable gives a gain
};

// The largest sign[k] * G[k] over k with up[k].
SVMFirstPassResult SVMFirstPass(const double* G, const double* sign, const std::uint8_t* up, std::size_t count);

// G[k] += qi[k] * dAi + qj[k] * dAj, then the first pass on the new G.
SVMFirstPassResult SVMUpdateAndFirstPass(double* G, const double* qi, const double* qj, double dAi, double dAj,
                                         const double* sign, const std::uint8_t* up, std::size_t count);

// For k with down[k]: v = sign[k] * G[k], gmin = min v; where d = gmax - v > 0,
// the gain d^2 / a, a = (Qii + diagonal[k]) + sign[k] * (2 yi qi[k]) (tau
// where a is not positive); index the variable of the largest gain.
SVMSecondPassResult SVMSecondPass(const double* G, const double* sign, const std::uint8_t* down,
                                  const double* diagonal, const double* qi, double gmax, double Qii, double yi,
                                  double tau, std::size_t count);

// The same passes over v = sign * G, kept signed, with the kernel's columns
// without labels: where labels are +1 and -1 and Q(i, k) = y_i y_k K(i, k),
// sign[k] * Q(i, k) dAi is K(i, k) (-y_i dAi) and sign[k] (2 y_i Q(i, k))
// is -2 K(i, k), exactly, so these give the passes above bit for bit
// without reading the signs. v += ki * ci + kj * cj, then the first pass.
SVMFirstPassResult SVMSignedFirstPass(const double* v, const std::uint8_t* up, std::size_t count);
SVMFirstPassResult SVMSignedUpdateAndFirstPass(double* v, const double* ki, const double* kj, double ci, double cj,
                                               const std::uint8_t* up, std::size_t count);
// a = (Kii + diagonal[k]) - 2 ki[k]; uniformDiagonal: every diagonal[k]
// equals diagonal[0] (an RBF kernel's ones), which is then the only one read.
SVMSecondPassResult SVMSignedSecondPass(const double* v, const std::uint8_t* down, const double* diagonal,
                                        bool uniformDiagonal, const double* ki, double gmax, double Kii, double tau,
                                        std::size_t count);

// The values row[k] with keep[k] != 0, k < count, in order, to out; their
// number. Nothing beyond them is written.
std::size_t SVMKeptValues(const double* row, const std::uint8_t* keep, std::size_t count, double* out);

#endif
