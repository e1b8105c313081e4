#ifndef ZANSVM_SOLVER_SVMSMOSOLVER_H
#define ZANSVM_SOLVER_SVMSMOSOLVER_H

#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"
#include "solver/SVMProgressMonitor.h"
#include "solver/SVMSelectionPasses.h"

class SVMQPProblem;
class ZanQueryCancel;

// Sequential minimal optimisation with second-order working-set selection:
// minimise 1/2 a'Qa + p'a subject to y'a = 0 and 0 <= a_k <= C_k.
// Solve ends OK at optimality, with code 1 on cancellation, and with
// ToleranceNotReached when a step changes neither variable of its pair (it would
// repeat for ever), when the objective no longer falls by more than its
// rounding error, or when the iteration limit is reached (SVMProgressMonitor).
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

    // The iteration limit of the next Solve; 0 (the default) means
    // DefaultMaxIterations(l): max(50 l, min(10,000,000, 5e8 / l)), which
    // bounds the work of iterations x l rather than the iterations alone.
    void SetMaxIterations(std::uint64_t limit) { maxIterations = limit; }
    static std::uint64_t DefaultMaxIterations(std::uint64_t l) { return SVMProgressMonitor::DefaultLimit(l); }

    // The next Solve starts from these multipliers (l of them, feasible:
    // y'a = 0, each within its bounds, which clip it) rather than from zero,
    // with the gradient computed from them; null starts from zero again.
    // The vector must live until that Solve returns.
    void SetStart(const std::vector<double>* start_) { start = start_; }

    // Inspection, for tests and benchmarks.
    std::uint64_t GetIterations() const { return iterations; }
    std::uint64_t GetShrinkCalls() const { return shrinkCalls; }
    const SVMAlignedVector<double>& GetGradient() const { return G; }
    const std::vector<double>& GetAlpha() const { return alpha; }
    const std::vector<std::int32_t>& GetAlphaStatus() const { return alphaStatus; }
    double GetRho() const { return rho; }

    // On by default: the selection passes and the gradient update as SIMD
    // loops (SVMSelectionPasses.h); off takes the plain loops, which give
    // the same steps bit for bit, so that the two can be compared.
    static bool IsVectorPasses();
    static void SetVectorPasses(bool on);

private:
    double UpperBoundOf(int k) const;
    // Q(i, .) into columnI, from columnJ or the matrix unless columnI holds it.
    void LoadColumnI(int i);
    // Q(k, .) into buffer, or with signed passes K(k, .): where it now is.
    const double* ReadColumn(int k, SVMAlignedVector<double>& buffer);

    std::vector<std::int32_t> alphaStatus;
    const std::vector<double>* y;
    const std::vector<double>* p;
    SVMAlignedVector<double> G;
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
    std::uint64_t maxIterations;
    const std::vector<double>* start = nullptr;
    // Per variable, for the passes: -1 for y > 0 and +1 otherwise; all ones
    // where the variable may be the first (up) or the second (down) member
    // of a pair; Q(k, k) in one contiguous array.
    SVMAlignedVector<double> sign;
    SVMAlignedVector<std::uint8_t> up;
    SVMAlignedVector<std::uint8_t> down;
    SVMAlignedVector<double> diagonal;
    // Q(i, .) and Q(j, .) of the current pair, each read at most once per
    // iteration and kept for the next, which reads neither again if its
    // pair shares a variable with this one; sized once per Solve.
    SVMAlignedVector<double> columnI;
    SVMAlignedVector<double> columnJ;
    int columnIOf;  // the variable whose column columnI holds, -1 for none
    int columnJOf;  // the same for columnJ
    // Signed passes (SVMSignedFirstPass): V = sign * G is kept instead of G,
    // which is written from it where it is read (the progress checks, rho,
    // the end of the solve), and the passes read the kernel's columns without
    // labels, from the problem's copy itself where it has one. rowI and rowJ
    // point at K(i, .) and K(j, .): into columnI (columnJ) or the copy.
    bool signedPasses = false;
    bool uniformDiagonal = false;  // every Q(k, k) the same bits
    SVMAlignedVector<double> V;
    const double* rowI = nullptr;
    const double* rowJ = nullptr;
    bool CanSignPasses() const;
    double GradientOf(int k) const;
    void WriteGradient();
    // The first selection pass, done by the gradient update of the last step.
    bool firstPassValid;
    double firstPassGmax;
    int firstPassI;
};

#endif
