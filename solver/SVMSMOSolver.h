#ifndef ZANSVM_SOLVER_SVMSMOSOLVER_H
#define ZANSVM_SOLVER_SVMSMOSOLVER_H

#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"

class SVMQPProblem;
class ZanQueryCancel;

// Sequential minimal optimisation with second-order working-set selection:
// minimise 1/2 a'Qa + p'a subject to y'a = 0 and 0 <= a_k <= C_k.
class SVMSMOSolver {
public:
    enum AlphaStatus : std::int32_t { LowerBound = 0, UpperBound = 1, Free = 2 };

    SVMSMOSolver();
    ~SVMSMOSolver();

    ZanSvm::ZanStatus Solve(const std::vector<double>& y, const std::vector<double>& p, bool shrinking,
                            std::vector<double>& alphaOut, double& rhoOut, double Cp, double Cn, double eps,
                            double tau, unsigned l, ZanQueryCancel* cancelQuery, SVMQPProblem* problem);

    // True when the solution is optimal; otherwise the pair to update.
    virtual bool SelectWorkingSet(int& i, int& j);
    virtual bool SelectMaximalViolatingPair(int& i, int& j);
    virtual void CalculateRho();
    virtual void Shrink();
    virtual void Unshrink();

    void UpdateAlphaStatus(int k);

    // Inspection, for tests and benchmarks.
    std::uint64_t GetIterations() const { return iterations; }
    std::uint64_t GetShrinkCalls() const { return shrinkCalls; }
    const std::vector<double>& GetGradient() const { return G; }
    const std::vector<double>& GetAlpha() const { return alpha; }
    const std::vector<std::int32_t>& GetAlphaStatus() const { return alphaStatus; }
    double GetRho() const { return rho; }

private:
    double UpperBoundOf(int k) const;

    std::vector<std::int32_t> alphaStatus;
    const std::vector<double>* y;
    const std::vector<double>* p;
    std::vector<double> G;
    std::uint32_t l;
    std::uint32_t activeSize;
    std::vector<std::int32_t> activeSet;
    bool shrinking;
    double Cp;
    double Cn;
    std::vector<double> alpha;
    double rho;
    double eps;
    double tau;
    SVMQPProblem* problem;
    ZanQueryCancel* cancelQuery;
    std::uint64_t iterations;
    std::uint64_t shrinkCalls;
};

#endif
