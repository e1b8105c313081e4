/*
 * Provides the arithmetic of scoring: integer powers, the sigmoid, pairwise coupling, predictor
 * scaling and interval width. For coupling, CouplingMatrix builds Q from the pairwise
 * probabilities, then CoupleProbabilities starts from a uniform estimate and sweeps CouplingStep
 * over the classes until CouplingError is below the tolerance or the iterations run out. Matrices
 * are dense row-major arrays, and the callers supply the buffers.
 */
#include "core/ModelArithmetic.h"

#include <cmath>

double IntegerPower(double b, std::int32_t degree) {
    // |degree| in unsigned arithmetic, so the most negative degree does not overflow.
    std::uint32_t e = degree < 0 ? 0u - static_cast<std::uint32_t>(degree) : static_cast<std::uint32_t>(degree);
    double r = 1.0;
    // Square and multiply: for degree 5, binary 101, r takes b and then b^4.
    while (true) {
        if ((e & 1u) != 0u) r *= b;
        e >>= 1u;
        if (e == 0u) break;
        b *= b;
    }
    return degree < 0 ? 1.0 / r : r;
}

// Each branch takes exp of a non-positive number, so it cannot overflow. The clamp keeps results
// off 0 and 1: z = 20 gives about 2e-9, returned as 1e-7.
double PairProbability(double z) {
    double r;
    if (z > 0.0) {
        const double e = std::exp(-z);
        r = e / (1.0 + e);
    } else {
        r = 1.0 / (1.0 + std::exp(z));
    }
    if (r < 1e-7) {
        r = 1e-7;
    } else if (r > 0.9999999) {
        r = 0.9999999;
    }
    return r;
}

// The diagonal sum includes r[t][t], so r needs a zero diagonal. For r01 = 0.8 and r10 = 0.2, Q is
// 0.04, -0.16, -0.16, 0.64, and Q p vanishes at p = (0.8, 0.2).
void CouplingMatrix(const double* r, std::size_t k, double* q) {
    for (std::size_t t = 0; t < k; ++t) {
        double diagonal = 0.0;
        for (std::size_t j = 0; j < k; ++j) diagonal += r[j * k + t] * r[j * k + t];
        q[t * k + t] = diagonal;
        for (std::size_t u = 0; u < t; ++u) {
            const double value = -r[u * k + t] * r[t * k + u];
            q[t * k + u] = value;
            q[u * k + t] = value;
        }
    }
}

namespace {

double RowTimes(const double* q, std::size_t k, std::size_t row, const double* x) {
    double sum = 0.0;
    for (std::size_t j = 0; j < k; ++j) sum += q[row * k + j] * x[j];
    return sum;
}

}  // namespace

double CouplingBilinear(const double* q, std::size_t k, const double* p) {
    double total = 0.0;
    for (std::size_t i = 0; i < k; ++i) total += p[i] * RowTimes(q, k, i, p);
    return total;
}

void CouplingStep(const double* q, std::size_t k, double* p, std::size_t t) {
    double s = 0.0;
    for (std::size_t u = 0; u < k; ++u) {
        if (u != t) s += q[t * k + u] * p[u];
    }
    // Taken before p[t] changes, since the update needs the form at the old estimate.
    const double pqp = CouplingBilinear(q, k, p);
    const double diagonal = q[t * k + t];
    if (diagonal > 0.0) p[t] = (pqp - s) / diagonal;
    // Renormalising after each update keeps the sum at 1 for the next one, which assumes it.
    double sum = 0.0;
    for (std::size_t u = 0; u < k; ++u) sum += p[u];
    for (std::size_t u = 0; u < k; ++u) p[u] /= sum;
}

// At the solution every entry of Q p equals p'Qp, so the largest gap measures convergence. qp is
// scratch space for k values.
double CouplingError(const double* q, std::size_t k, const double* p, double* qp) {
    for (std::size_t t = 0; t < k; ++t) qp[t] = RowTimes(q, k, t, p);
    const double pqp = CouplingBilinear(q, k, p);
    double maxErr = 0.0;
    for (std::size_t t = 0; t < k; ++t) {
        const double err = std::fabs(qp[t] - pqp);
        if (err > maxErr) maxErr = err;
    }
    return maxErr;
}

int CoupleProbabilities(const double* q, std::size_t k, double* p, double* qp) {
    const double uniform = 1.0 / static_cast<double>(static_cast<std::int32_t>(k));
    for (std::size_t t = 0; t < k; ++t) p[t] = uniform;
    const double tolerance = CouplingTolerance(k);
    int iterations = 0;
    while (iterations < kCouplingIterations) {
        ++iterations;
        for (std::size_t t = 0; t < k; ++t) CouplingStep(q, k, p, t);
        if (CouplingError(q, k, p, qp) < tolerance) break;
    }
    return iterations;
}

namespace {

// a - b as m * 2^e: halved when the difference itself would overflow.
struct ScaledDifference {
    double m;
    int e;
};

ScaledDifference Difference(double a, double b) {
    const double d = a - b;
    if (std::isfinite(d)) return {d, 0};
    // For 1.5e308 and -1.5e308 this gives m = 1.5e308 and e = 1.
    return {a * 0.5 - b * 0.5, 1};
}

double ScaleWide(double x, double min, double max, double lower, double upper) {
    const ScaledDifference t = Difference(x, min);
    const ScaledDifference r = Difference(max, min);
    const ScaledDifference b = Difference(upper, lower);
    // Mantissas and exponents are combined separately, so no intermediate quotient or product can
    // overflow.
    int et = 0, er = 0, eb = 0;
    const double mt = std::frexp(t.m, &et);
    const double mr = std::frexp(r.m, &er);
    const double mb = std::frexp(b.m, &eb);
    const double q = mt / mr * mb;
    const int e = et + t.e - er - r.e + eb + b.e;
    // Added in two halves: the span may exceed the largest double while the
    // sum with the lower bound does not.
    const double half = std::ldexp(q, e - 1);
    return (half + lower) + half;
}

}  // namespace

double ScaleValue(double x, double min, double max, double lower, double upper) {
    // A constant predictor carries no information; the formula would divide by zero.
    if (max == min) return lower;
    const double v = (x - min) / (max - min) * (upper - lower) + lower;
    // An infinite range would make every value its lower bound; any other
    // overflow on the way leaves v infinite or NaN.
    if (std::isfinite(v) && std::isfinite(max - min)) return v;
    return ScaleWide(x, min, max, lower, upper);
}

// The half width w solves exp(-w / sigma) = kIntervalTail.
double IntervalHalfWidth(double sigma) { return -(std::log(kIntervalTail) * sigma); }
