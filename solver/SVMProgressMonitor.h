#ifndef ZANSVM_SOLVER_SVMPROGRESSMONITOR_H
#define ZANSVM_SOLVER_SVMPROGRESSMONITOR_H

#include <cstdint>

// Ends a solve that has stopped making progress. Once per window of
// max(10,000, l) iterations it computes the objective 1/2 a'(G + p); when that
// has not fallen by more than its rounding error since the last window, the
// steps only move rounding errors. It also caps the iterations, so that the
// work (iterations x l) stays bounded for a solve that improves too slowly to
// ever finish. Converging solves are never touched: it only says when to stop.
class SVMProgressMonitor {
public:
    // limit: the iteration cap; l: the number of variables.
    SVMProgressMonitor(std::uint64_t limit, std::uint32_t l);

    // True when the solve should end unfinished after `iterations` steps
    // with the given solution, gradient and linear term (each l long).
    bool Stalled(std::uint64_t iterations, const double* alpha, const double* G, const double* p);

    // Whether Stalled reads the gradient after `iterations` steps.
    bool ReadsGradient(std::uint64_t iterations) const { return iterations < limit && iterations >= nextCheck; }

    // The cap that keeps iterations x l near 5e8 (seconds of work), never
    // below 50 l nor above 10,000,000.
    static std::uint64_t DefaultLimit(std::uint64_t l);

    // Why the last true answer of Stalled was given, for tests.
    bool LimitReached() const { return limitReached; }

private:
    std::uint64_t limit;
    std::uint64_t window;
    std::uint64_t nextCheck;
    std::uint32_t l;
    double lastObjective;
    bool limitReached;
};

#endif
