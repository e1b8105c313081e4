// The one definition of SVMExp's arithmetic, generic over the operations:
// SVMExp.cpp instantiates it on doubles, the SIMD kernel block on the
// vectors of each instruction set. Deliberately without an include guard:
// it is included once inside each namespace that uses it (once per
// instruction set in a file that Highway compiles per target).
//
// Ops provides V (doubles) and U (unsigned 64-bit integers of the same
// lanes) with Set, SetU, Add, Sub, Mul, Min, Max, Bits, FromBits, AddU,
// SubU, ShiftRight1, ShiftLeft52 and IfNaN(x, a, b) (a where x is NaN, else b).
//
// exp(x) = 2^k exp(r), k = round(x / ln 2), r = x - k ln 2 with ln 2 in two
// parts: k ln2Hi is exact (ln2Hi ends in 20 zero bits, |k| < 1100) and so is
// x - k ln2Hi; the rounding errors of r and of 1 + r are carried into the
// sum. exp(r) - 1 - r on |r| <= ln 2 / 2 is its Taylor series up to r^13
// (truncation below 5e-18), evaluated by Estrin's scheme, and 2^k is
// applied as two normal powers of two so that results near overflow and in
// the subnormals are rounded once.
template <class Ops>
inline typename Ops::V SVMExpOf(const Ops& o, typename Ops::V x) {
    using Doubles = typename Ops::V;
    using Integers = typename Ops::U;
    // Beyond these bounds every result is 0 or infinity; clamping keeps k small.
    const Doubles xc = o.Min(o.Max(x, o.Set(-750.0)), o.Set(710.0));
    // 1.5 * 2^52: adding it rounds to an integer held in the low bits.
    const Doubles shift = o.Set(6755399441055744.0);
    const Doubles t = o.Add(o.Mul(xc, o.Set(1.4426950408889634074)), shift);
    const Doubles k = o.Sub(t, shift);
    const Doubles hi = o.Sub(xc, o.Mul(k, o.Set(6.93147180369123816490e-01)));
    const Doubles lo = o.Mul(k, o.Set(1.90821492927058770002e-10));
    const Doubles r = o.Sub(hi, lo);
    const Doubles rError = o.Sub(o.Sub(hi, r), lo);
    // The polynomial by Estrin's scheme: a short chain of dependent
    // operations, so that the exps of several lanes and vectors overlap.
    const Doubles r2 = o.Mul(r, r);
    const Doubles r4 = o.Mul(r2, r2);
    const Doubles r8 = o.Mul(r4, r4);
    const Doubles a0 = o.Add(o.Set(0.5), o.Mul(o.Set(1.6666666666666666667e-01), r));                  // 1/2!, 1/3!
    const Doubles a1 = o.Add(o.Set(4.1666666666666666667e-02), o.Mul(o.Set(8.3333333333333333333e-03), r));  // 1/4!, 1/5!
    const Doubles a2 = o.Add(o.Set(1.3888888888888888889e-03), o.Mul(o.Set(1.9841269841269841270e-04), r));  // 1/6!, 1/7!
    const Doubles a3 = o.Add(o.Set(2.4801587301587301587e-05), o.Mul(o.Set(2.7557319223985890653e-06), r));  // 1/8!, 1/9!
    const Doubles a4 = o.Add(o.Set(2.7557319223985890653e-07), o.Mul(o.Set(2.5052108385441718775e-08), r));  // 1/10!, 1/11!
    const Doubles a5 = o.Add(o.Set(2.0876756987868098979e-09), o.Mul(o.Set(1.6059043836821614599e-10), r));  // 1/12!, 1/13!
    const Doubles b0 = o.Add(a0, o.Mul(a1, r2));
    const Doubles b1 = o.Add(a2, o.Mul(a3, r2));
    const Doubles b2 = o.Add(a4, o.Mul(a5, r2));
    const Doubles p = o.Add(o.Add(b0, o.Mul(b1, r4)), o.Mul(b2, r8));
    // 1 + r and its rounding error (exact, as |r| < 1); the small terms go
    // into that error, so that the sum is rounded once in effect.
    const Doubles one = o.Set(1.0);
    const Doubles head = o.Add(one, r);
    const Doubles tail = o.Add(o.Sub(one, head), r);
    const Doubles e = o.Add(head, o.Add(o.Add(o.Mul(r2, p), rError), tail));
    // k + 2046 >= 0 for every clamped x: both halves of 2^k are normal numbers.
    const Integers biased = o.AddU(o.SubU(o.Bits(t), o.Bits(shift)), o.SetU(2046));
    const Integers half = o.ShiftRight1(biased);
    const Doubles scale1 = o.FromBits(o.ShiftLeft52(half));
    const Doubles scale2 = o.FromBits(o.ShiftLeft52(o.SubU(biased, half)));
    return o.IfNaN(x, o.Add(x, x), o.Mul(o.Mul(e, scale1), scale2));
}
