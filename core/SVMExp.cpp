/*
 * Evaluates the shared exp template on single doubles: SVMExp passes a stateless ScalarOps,
 * through which SVMExpOf does each step.
 */
#include "core/SVMExp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

#include "core/SVMExp-inl.h"

struct ScalarOps {
    using V = double;
    using U = std::uint64_t;
    static V Set(double c) { return c; }
    static U SetU(std::uint64_t c) { return c; }
    static V Add(V a, V b) { return a + b; }
    static V Sub(V a, V b) { return a - b; }
    static V Mul(V a, V b) { return a * b; }
    // NaN passes through both; IfNaN replaces its result.
    static V Min(V a, V b) { return b < a ? b : a; }
    static V Max(V a, V b) { return a < b ? b : a; }
    // memcpy reads the representation without breaking the aliasing rules.
    static U Bits(V a) {
        U u;
        std::memcpy(&u, &a, sizeof u);
        return u;
    }
    static V FromBits(U u) {
        V a;
        std::memcpy(&a, &u, sizeof a);
        return a;
    }
    static U AddU(U a, U b) { return a + b; }
    // Wraps modulo 2^64: for k = -1 the difference is 2^64 - 1, and AddU with 2046 wraps to 2045.
    static U SubU(U a, U b) { return a - b; }
    static U ShiftRight1(U a) { return a >> 1; }
    // For x = 0, 2046 halves to 1023, and 1023 << 52 is the bits of 1.0.
    static U ShiftLeft52(U a) { return a << 52; }
    static V IfNaN(V x, V a, V b) { return x != x ? a : b; }
};

}  // namespace

double SVMExp(double x) { return SVMExpOf(ScalarOps(), x); }
