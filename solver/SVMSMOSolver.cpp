#include "solver/SVMSMOSolver.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "interface/StatusCodes.h"
#include "interface/CancelHook.h"
#include "solver/SVMProgressMonitor.h"
#include "solver/SVMQPProblem.h"

using ZanSvm::ZanStatus;

namespace {
// Shared by every solver in the process and read again at each step, so a change also reaches
// solves already running. Relaxed order is enough because no other data is published through the
// flag.
std::atomic<bool> gVectorPasses{true};
}  // namespace

bool SVMSMOSolver::IsVectorPasses() { return gVectorPasses.load(std::memory_order_relaxed); }

void SVMSMOSolver::SetVectorPasses(bool on) { gVectorPasses.store(on, std::memory_order_relaxed); }

// A column tag of -1 means the buffer holds no column, and maxIterations 0 means the default
// limit.
SVMSMOSolver::SVMSMOSolver()
    : y(nullptr),
      p(nullptr),
      l(0),
      activeSize(0),
      shrinking(false),
      Cp(0.0),
      Cn(0.0),
      rho(0.0),
      eps(0.0),
      tau(0.0),
      problem(nullptr),
      cancelQuery(nullptr),
      iterations(0),
      shrinkCalls(0),
      maxIterations(0),
      columnIOf(-1),
      columnJOf(-1),
      firstPassValid(false),
      firstPassGmax(0.0),
      firstPassI(-1) {}

SVMSMOSolver::~SVMSMOSolver() = default;

double SVMSMOSolver::UpperBoundOf(int k) const { return (*y)[k] > 0 ? Cp : Cn; }

void SVMSMOSolver::LoadColumnI(int i) {
    if (columnIOf == i) return;
    // The pair of the last step often comes back (as i, or j become i): Q
    // does not change, so its columns are read again only when neither holds i.
    if (columnJOf == i) {
        columnI.swap(columnJ);
        std::swap(columnIOf, columnJOf);
        std::swap(rowI, rowJ);
        return;
    }
    rowI = ReadColumn(i, columnI);
    columnIOf = i;
}

const double* SVMSMOSolver::ReadColumn(int k, SVMAlignedVector<double>& buffer) {
    // The signed passes read K(k, .) without labels, from a copy's own row where there is one.
    if (signedPasses) return problem->GetKColumn(k, l, buffer.data());
    problem->GetQColumn(k, l, buffer.data());
    return buffer.data();
}

bool SVMSMOSolver::CanSignPasses() const {
    if (!IsVectorPasses() || !problem->IsLabelsFolded() || problem->GetNumOfVariables() < l) return false;
    const std::vector<std::int16_t>& labels = problem->GetLabels();
    for (std::uint32_t k = 0; k < l; ++k) {
        const double yk = (*y)[k];
        if (!(yk == 1.0 && labels[k] == 1) && !(yk == -1.0 && labels[k] == -1)) return false;
        // G is written back from V with zeros as +0, which a G that starts
        // at -0 would not have.
        if ((*p)[k] == 0.0 && std::signbit((*p)[k])) return false;
    }
    return true;
}

double SVMSMOSolver::GradientOf(int k) const {
    if (!signedPasses) return G[k];
    // An exact zero of G is +0: a sum that cancels rounds to +0, and G
    // never starts at -0 here.
    const double g = sign[k] * V[k];
    return g == 0.0 ? 0.0 : g;
}

void SVMSMOSolver::WriteGradient() {
    if (!signedPasses) return;
    for (std::uint32_t k = 0; k < l; ++k) G[k] = GradientOf(static_cast<int>(k));
}

void SVMSMOSolver::UpdateAlphaStatus(int k) {
    // A status changed after the gradient update voids its first selection pass.
    firstPassValid = false;
    if (alpha[k] <= 0) {
        alphaStatus[k] = LowerBound;
    } else if (alpha[k] >= UpperBoundOf(k)) {
        alphaStatus[k] = UpperBound;
    } else {
        alphaStatus[k] = Free;
    }
    const bool positive = (*y)[k] > 0;
    up[k] = (positive ? alphaStatus[k] != UpperBound : alphaStatus[k] != LowerBound) ? 0xFF : 0;
    down[k] = (positive ? alphaStatus[k] != LowerBound : alphaStatus[k] != UpperBound) ? 0xFF : 0;
}

ZanStatus SVMSMOSolver::Solve(const std::vector<double>& y_, const std::vector<double>& p_, bool shrinking_,
                              std::vector<double>& alphaOut, double& rhoOut, double Cp_, double Cn_, double eps_,
                              double tau_, unsigned l_, ZanQueryCancel* cancelQuery_, SVMQPProblem* problem_) {
    y = &y_;
    p = &p_;
    shrinking = shrinking_;
    Cp = Cp_;
    Cn = Cn_;
    eps = eps_;
    tau = tau_;
    cancelQuery = cancelQuery_;
    problem = problem_;
    // Never look at a variable that the labels, the linear term or the problem view do not have.
    std::size_t count = std::min<std::size_t>({l_, y_.size(), p_.size()});
    if (problem == nullptr) {
        count = 0;
    } else {
        count = std::min<std::size_t>(count, problem->GetNumOfVariables());
    }
    l = static_cast<std::uint32_t>(count);
    iterations = 0;
    shrinkCalls = 0;

    alpha.assign(l, 0.0);
    G.resize(l);
    alphaStatus.resize(l);
    activeSet.resize(l);
    sign.resize(l);
    up.resize(l);
    down.resize(l);
    diagonal.resize(l);
    for (std::uint32_t k = 0; k < l; ++k) {
        const int t = static_cast<int>(k);
        UpdateAlphaStatus(t);
        G[k] = (*p)[k];
        activeSet[k] = t;
        sign[k] = (*y)[k] > 0 ? -1.0 : 1.0;
        diagonal[k] = problem->GetQD(t);
    }
    activeSize = l;
    if (start != nullptr && start->size() >= l) {
        columnI.assign(l, 0.0);
        // G = p + Q a, one column per non-zero multiplier.
        for (std::uint32_t k = 0; k < l; ++k) alpha[k] = std::min(std::max((*start)[k], 0.0), UpperBoundOf(k));
        for (std::uint32_t k = 0; k < l; ++k) {
            if (alpha[k] == 0.0) continue;
            problem->GetQColumn(static_cast<int>(k), l, columnI.data());
            for (std::uint32_t t = 0; t < l; ++t) G[t] += columnI[t] * alpha[k];
        }
        for (std::uint32_t k = 0; k < l; ++k) UpdateAlphaStatus(static_cast<int>(k));
    }
    start = nullptr;
    signedPasses = CanSignPasses();
    if (signedPasses) {
        V.resize(l);
        for (std::uint32_t k = 0; k < l; ++k) V[k] = sign[k] * G[k];
        // Bitwise: a NaN or a -0 among them keeps the array.
        uniformDiagonal = true;
        for (std::uint32_t k = 1; k < l && uniformDiagonal; ++k) {
            uniformDiagonal = std::memcmp(&diagonal[k], &diagonal[0], sizeof(double)) == 0;
        }
    }

    const std::int64_t period = std::min<std::int64_t>(l, 1000);
    std::int64_t counter = period;
    SVMProgressMonitor monitor(maxIterations != 0 ? maxIterations : DefaultMaxIterations(l), l);
    columnI.assign(l, 0.0);
    columnJ.assign(l, 0.0);
    rowI = columnI.data();
    rowJ = columnJ.data();
    columnIOf = -1;
    columnJOf = -1;
    firstPassValid = false;
    // One hook per solve: a solver used again asks the host anew.
    CancelHook hook(cancelQuery);
    bool stalled = false;
    while (true) {
        if (hook.Poll()) break;
        int i = -1;
        int j = -1;
        // A pair without both members (non-finite Q or p can cause one) ends the loop as optimal.
        if (SelectWorkingSet(i, j) || i < 0 || j < 0 || i >= static_cast<int>(l) || j >= static_cast<int>(l)) break;
        // Not optimal yet, and no step worth taking left.
        if (monitor.ReadsGradient(iterations)) WriteGradient();
        if (monitor.Stalled(iterations, alpha.data(), G.data(), p->data())) {
            stalled = true;
            break;
        }
        // A selection of a subclass may not have read the column.
        LoadColumnI(i);

        const double oldAi = alpha[i];
        const double oldAj = alpha[j];
        const double Ci = UpperBoundOf(i);
        const double Cj = UpperBoundOf(j);
        double ai = oldAi;
        double aj = oldAj;
        const double Gi = GradientOf(i);
        const double Gj = GradientOf(j);
        if (std::fabs((*y)[i] - (*y)[j]) < 1e-6) {
            double a = problem->GetQ(i, i) + problem->GetQ(j, j) - 2 * problem->GetQ(i, j);
            if (!(a > 0)) a = tau;
            const double s = oldAi + oldAj;
            const double delta = (Gj - Gi) / a;
            ai += delta;
            aj -= delta;
            if (s > Ci) {
                if (ai > Ci) {
                    ai = Ci;
                    aj = s - Ci;
                }
            } else if (aj < 0) {
                aj = 0;
                ai = s;
            }
            if (s > Cj) {
                if (aj > Cj) {
                    aj = Cj;
                    ai = s - Cj;
                }
            } else if (ai < 0) {
                ai = 0;
                aj = s;
            }
        } else {
            double a = problem->GetQ(i, i) + problem->GetQ(j, j) + 2 * problem->GetQ(i, j);
            if (!(a > 0)) a = tau;
            const double diff = oldAi - oldAj;
            const double delta = (-Gi - Gj) / a;
            ai += delta;
            aj += delta;
            if (diff > 0) {
                if (aj < 0) {
                    aj = 0;
                    ai = diff;
                }
            } else if (ai < 0) {
                ai = 0;
                aj = -diff;
            }
            if (diff > Ci - Cj) {
                if (ai > Ci) {
                    ai = Ci;
                    aj = Ci - diff;
                }
            } else if (aj > Cj) {
                aj = Cj;
                ai = Cj + diff;
            }
        }
        // A step that moves neither variable leaves G as it is, so the
        // selection would hand out the same pair for ever.
        if (ai == oldAi && aj == oldAj) {
            stalled = true;
            break;
        }
        alpha[i] = ai;
        alpha[j] = aj;
        // The status does not depend on G: set it first, so that the update
        // pass below can also do the first selection pass of the next step.
        UpdateAlphaStatus(i);
        UpdateAlphaStatus(j);

        if (columnJOf != j) {
            rowJ = ReadColumn(j, columnJ);
            columnJOf = j;
        }
        const double dAi = ai - oldAi;
        const double dAj = aj - oldAj;
        const double* qi = columnI.data();
        const double* qj = columnJ.data();
        double Gmax = -DBL_MAX;
        int next = -1;
        if (signedPasses) {
            // sign[k] Q(i, k) dAi = K(i, k) (-y_i dAi), exactly.
            const double ci = (*y)[i] > 0 ? -dAi : dAi;
            const double cj = (*y)[j] > 0 ? -dAj : dAj;
            const SVMFirstPassResult first = SVMSignedUpdateAndFirstPass(V.data(), rowI, rowJ, ci, cj, up.data(), l);
            Gmax = first.gmax;
            next = first.index;
        } else if (IsVectorPasses()) {
            const SVMFirstPassResult first =
                SVMUpdateAndFirstPass(G.data(), qi, qj, dAi, dAj, sign.data(), up.data(), l);
            Gmax = first.gmax;
            next = first.index;
        } else {
            const double* yk = y->data();
            const std::int32_t* status = alphaStatus.data();
            double* g = G.data();
            for (std::uint32_t k = 0; k < l; ++k) {
                const double gk = g[k] + (qi[k] * dAi + qj[k] * dAj);
                g[k] = gk;
                // The rule of SelectWorkingSet's first pass: ties go to the later index.
                if (yk[k] > 0) {
                    if (status[k] != UpperBound && -gk >= Gmax) {
                        Gmax = -gk;
                        next = static_cast<int>(k);
                    }
                } else if (status[k] != LowerBound && gk >= Gmax) {
                    Gmax = gk;
                    next = static_cast<int>(k);
                }
            }
        }
        firstPassGmax = Gmax;
        firstPassI = next;
        firstPassValid = true;
        ++iterations;

        --counter;
        if (shrinking && counter == 0) {
            Shrink();
            ++shrinkCalls;
            counter = period;
        }
    }
    firstPassValid = false;
    WriteGradient();
    signedPasses = false;

    // A loop left on cancellation stays cancelled even if the host would now answer false.
    if (hook.Poll()) return ZanStatus(ZanSvm::StatusCode::Cancelled, false);
    if (stalled) return ZanStatus(ZanSvm::StatusCode::ToleranceNotReached, false);

    CalculateRho();
    for (std::uint32_t k = 0; k < l; ++k) {
        const std::size_t target = static_cast<std::size_t>(activeSet[k]);
        if (target < alphaOut.size()) alphaOut[target] = alpha[k];
    }
    rhoOut = rho;
    return ZanStatus();
}

bool SVMSMOSolver::SelectWorkingSet(int& outI, int& outJ) {
    const double* yk = y != nullptr ? y->data() : nullptr;
    const std::int32_t* status = alphaStatus.data();
    const double* g = G.data();
    double Gmax = -DBL_MAX;
    int i = -1;
    const bool vector = IsVectorPasses();
    if (firstPassValid) {
        Gmax = firstPassGmax;
        i = firstPassI;
    } else if (signedPasses) {
        const SVMFirstPassResult first = SVMSignedFirstPass(V.data(), up.data(), l);
        Gmax = first.gmax;
        i = first.index;
    } else if (vector) {
        const SVMFirstPassResult first = SVMFirstPass(g, sign.data(), up.data(), l);
        Gmax = first.gmax;
        i = first.index;
    } else {
        for (std::uint32_t k = 0; k < l; ++k) {
            if (yk[k] > 0) {
                if (status[k] != UpperBound && -g[k] >= Gmax) {
                    Gmax = -g[k];
                    i = static_cast<int>(k);
                }
            } else if (status[k] != LowerBound && g[k] >= Gmax) {
                Gmax = g[k];
                i = static_cast<int>(k);
            }
        }
    }
    // No first member: nothing to pair, and Q(i, .) must not be read.
    if (i < 0) return true;

    // The step's gradient update needs the whole column; read it once here.
    LoadColumnI(i);
    const double* qi = columnI.data();
    const double yi = yk[i];
    const double Qii = problem->GetQ(i, i);
    double Gmin = DBL_MAX;
    int j = -1;
    if (signedPasses) {
        const SVMSecondPassResult second =
            SVMSignedSecondPass(V.data(), down.data(), diagonal.data(), uniformDiagonal, rowI, Gmax, Qii, tau, l);
        Gmin = second.gmin;
        j = second.index;
    } else if (vector) {
        const SVMSecondPassResult second =
            SVMSecondPass(g, sign.data(), down.data(), diagonal.data(), qi, Gmax, Qii, yi, tau, l);
        Gmin = second.gmin;
        j = second.index;
    } else {
        const double* qd = diagonal.data();
        double best = DBL_MAX;
        for (std::uint32_t k = 0; k < l; ++k) {
            const int t = static_cast<int>(k);
            double d;
            double a;
            if (yk[k] > 0) {
                if (status[k] == LowerBound) continue;
                d = Gmax + g[k];
                if (-g[k] < Gmin) Gmin = -g[k];
                if (!(d > 0)) continue;
                a = Qii + qd[k] - 2 * yi * qi[k];
            } else {
                if (status[k] == UpperBound) continue;
                d = Gmax - g[k];
                if (g[k] < Gmin) Gmin = g[k];
                if (!(d > 0)) continue;
                a = Qii + qd[k] + 2 * yi * qi[k];
            }
            const double gain = a > 0 ? d * d / a : d * d / tau;
            if (-gain <= best) {
                best = -gain;
                j = t;
            }
        }
    }
    if (Gmax - Gmin < eps || j < 0) return true;
    outI = i;
    outJ = j;
    return false;
}

// Picks the pair by gradient alone, without reading Q, and applies the same stopping test as
// SelectWorkingSet. The strict comparisons give ties to the earlier index, where the scalar passes
// of SelectWorkingSet give them to the later one.
bool SVMSMOSolver::SelectMaximalViolatingPair(int& outI, int& outJ) {
    double Gmax = -DBL_MAX;
    double Gmin = DBL_MAX;
    int i = -1;
    int j = -1;
    for (std::uint32_t k = 0; k < l; ++k) {
        const int t = static_cast<int>(k);
        if ((*y)[k] > 0) {
            if (alphaStatus[k] != UpperBound && -G[k] > Gmax) {
                Gmax = -G[k];
                i = t;
            }
            if (alphaStatus[k] != LowerBound && -G[k] < Gmin) {
                Gmin = -G[k];
                j = t;
            }
        } else {
            if (alphaStatus[k] != UpperBound && G[k] < Gmin) {
                Gmin = G[k];
                j = t;
            }
            if (alphaStatus[k] != LowerBound && G[k] > Gmax) {
                Gmax = G[k];
                i = t;
            }
        }
    }
    if (Gmax - Gmin < eps || i < 0 || j < 0) return true;
    outI = i;
    outJ = j;
    return false;
}

// At the optimum y times G equals rho for every free variable, so their mean evens out what the
// tolerance leaves. Variables at a bound only limit rho from one side: with y = +1, one at 0 with
// G = 0.6 gives the upper limit and one at C with G = 0.2 the lower, and without free variables
// rho is the midpoint 0.4. With no variables the two starting limits cancel to 0.
void SVMSMOSolver::CalculateRho() {
    double ub = DBL_MAX;
    double lb = -DBL_MAX;
    double sum = 0.0;
    std::uint32_t numFree = 0;
    for (std::uint32_t k = 0; k < l; ++k) {
        const double v = (*y)[k] * G[k];
        if (alphaStatus[k] == UpperBound) {
            if ((*y)[k] > 0) {
                lb = std::max(lb, v);
            } else {
                ub = std::min(ub, v);
            }
        } else if (alphaStatus[k] == LowerBound) {
            if ((*y)[k] > 0) {
                ub = std::min(ub, v);
            } else {
                lb = std::max(lb, v);
            }
        } else {
            sum += v;
            ++numFree;
        }
    }
    rho = numFree > 0 ? sum / numFree : (lb + ub) * 0.5;
    // Gradients near the largest double (targets of that size) overflow the
    // sum; the mean and the midpoint themselves are finite, so take them
    // term by term. Finite results are left exactly as they were.
    if (!std::isfinite(rho)) {
        // Two free values of 1.5e308 overflow when added, but halved first they give 0.75e308 +
        // 0.75e308 = 1.5e308.
        if (numFree > 0) {
            rho = 0.0;
            for (std::uint32_t k = 0; k < l; ++k) {
                if (alphaStatus[k] != UpperBound && alphaStatus[k] != LowerBound) rho += (*y)[k] * G[k] / numFree;
            }
        } else {
            rho = lb * 0.5 + ub * 0.5;
        }
    }
}

void SVMSMOSolver::Shrink() {}

void SVMSMOSolver::Unshrink() {}
