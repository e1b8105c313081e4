#include "solver/SVMProgressMonitor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

SVMProgressMonitor::SVMProgressMonitor(std::uint64_t limit_, std::uint32_t l_)
    : limit(limit_),
      window(std::max<std::uint64_t>(10000, l_)),
      nextCheck(window),
      l(l_),
      lastObjective(0.0),  // the objective at a = 0
      limitReached(false) {}

std::uint64_t SVMProgressMonitor::DefaultLimit(std::uint64_t l) {
    constexpr std::uint64_t kWork = 500000000;
    constexpr std::uint64_t kMost = 10000000;
    const std::uint64_t byWork = l > 0 ? std::min(kMost, kWork / l) : kMost;
    return std::max(byWork, 50 * l);
}

bool SVMProgressMonitor::Stalled(std::uint64_t iterations, const double* alpha, const double* G, const double* p) {
    if (iterations >= limit) {
        limitReached = true;
        return true;
    }
    if (iterations < nextCheck) return false;
    nextCheck = iterations + window;
    // f = 1/2 sum a_k (G_k + p_k), since G = Qa + p. Its rounding error is
    // at most about l units of the last place of the sum of the terms' sizes.
    double sum = 0.0;
    double size = 0.0;
    for (std::uint32_t k = 0; k < l; ++k) {
        const double term = alpha[k] * (G[k] + p[k]);
        sum += term;
        size += std::fabs(term);
    }
    const double objective = 0.5 * sum;
    const double roundingError = 0.5 * size * DBL_EPSILON * static_cast<double>(l + 1);
    const double previous = lastObjective;
    lastObjective = objective;
    // A NaN objective compares false and says nothing: the cap still ends the solve.
    return previous - objective <= roundingError;
}
