#ifndef ZANSVM_CORE_MODELARITHMETIC_H
#define ZANSVM_CORE_MODELARITHMETIC_H

#include <cstddef>
#include <cstdint>

// The arithmetic of scoring a trained model, shared by the training library
// and the stored-model evaluator so that both give the same bits.

// b^degree by repeated squaring, exactly as many products as the bits of |degree| need.
double IntegerPower(double b, std::int32_t degree);

// The probability of a pair's first class from z = A f + B: 1 / (1 + exp(z))
// without overflow, kept within [1e-7, 1 - 1e-7].
double PairProbability(double z);

// Pairwise coupling of K classes on K x K row-major arrays. r[i * K + j] is
// the probability of class i in the pair (i, j); q receives the symmetric
// coupling matrix.
void CouplingMatrix(const double* r, std::size_t k, double* q);
// One update of p[t] followed by the renormalisation of p. A zero diagonal
// (a class that wins every pair with certainty) would turn p into NaN; that
// class keeps its value instead.
void CouplingStep(const double* q, std::size_t k, double* p, std::size_t t);
// The largest |(Q p)_t - p'Q p|; qp receives Q p.
double CouplingError(const double* q, std::size_t k, const double* p, double* qp);
// p'Q p, each row of Q times p summed in index order.
double CouplingBilinear(const double* q, std::size_t k, const double* p);
// The iteration stops when CouplingError falls below this, or after kCouplingIterations.
inline double CouplingTolerance(std::size_t k) { return 0.005 / static_cast<double>(static_cast<std::int32_t>(k)); }
constexpr int kCouplingIterations = 100;
// The whole iteration from the uniform estimate: p receives K probabilities.
// qp is room for K values. Returns the iterations run.
int CoupleProbabilities(const double* q, std::size_t k, double* p, double* qp);

// (x - min) / (max - min) * (upper - lower) + lower. When that overflows on
// the way, or the range max - min does, mantissas and exponents are taken
// apart so that no intermediate overflows: the result is finite whenever the
// exact value is. A constant predictor (max == min) scales to lower.
double ScaleValue(double x, double min, double max, double lower, double upper);

// 1 - 0.95 evaluated in double arithmetic, not the double nearest 0.05: the
// tail of the regressor's 95 % interval of a Laplace law.
constexpr double kIntervalTail = 0.050000000000000044;
// Half the width of the regressor's interval for the error scale sigma.
double IntervalHalfWidth(double sigma);

#endif
