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
// (truncation below 5e-18), and 2^k is applied as two normal powers of two so that results
// near overflow and in the subnormals are rounded once.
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
    Doubles p = o.Set(1.6059043836821614599e-10);               // 1/13!
    p = o.Add(o.Mul(p, r), o.Set(2.0876756987868098979e-09));  // 1/12!
    p = o.Add(o.Mul(p, r), o.Set(2.5052108385441718775e-08));  // 1/11!
    p = o.Add(o.Mul(p, r), o.Set(2.7557319223985890653e-07));  // 1/10!
    p = o.Add(o.Mul(p, r), o.Set(2.7557319223985890653e-06));  // 1/9!
    p = o.Add(o.Mul(p, r), o.Set(2.4801587301587301587e-05));  // 1/8!
    p = o.Add(o.Mul(p, r), o.Set(1.9841269841269841270e-04));  // 1/7!
    p = o.Add(o.Mul(p, r), o.Set(1.3888888888888888889e-03));  // 1/6!
    p = o.Add(o.Mul(p, r), o.Set(8.3333333333333333333e-03));  // 1/5!
    p = o.Add(o.Mul(p, r), o.Set(4.1666666666666666667e-02));  // 1/4!
    p = o.Add(o.Mul(p, r), o.Set(1.6666666666666666667e-01));  // 1/3!
    p = o.Add(o.Mul(p, r), o.Set(0.5));
    // 1 + r and its rounding error (exact, as |r| < 1); the small terms go
    // into that error, so that the sum is rounded once in effect.
    const Doubles one = o.Set(1.0);
    const Doubles head = o.Add(one, r);
    const Doubles tail = o.Add(o.Sub(one, head), r);
    const Doubles e = o.Add(head, o.Add(o.Add(o.Mul(o.Mul(r, r), p), rError), tail));
    // k + 2046 >= 0 for every clamped x: both halves of 2^k are normal numbers.
    const Integers biased = o.AddU(o.SubU(o.Bits(t), o.Bits(shift)), o.SetU(2046));
    const Integers half = o.ShiftRight1(biased);
    const Doubles scale1 = o.FromBits(o.ShiftLeft52(half));
    const Doubles scale2 = o.FromBits(o.ShiftLeft52(o.SubU(biased, half)));
    return o.IfNaN(x, o.Add(x, x), o.Mul(o.Mul(e, scale1), scale2));
}
