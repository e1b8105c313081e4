#include "classifier/SVMSigmoidFit.h"

#include <cfloat>
#include <cmath>

#include "interface/StatusCodes.h"
#include "interface/CancelHook.h"

SVMSigmoidFit::SVMSigmoidFit(ZanQueryCancel* cancelQuery_)
    : count(0),
      decisionValues(nullptr),
      labels(nullptr),
      A(0.0),
      B(0.0),
      gradient{0.0, 0.0},
      hessian{0.0, 0.0, 0.0},
      maxIterations(100),
      maxTrialSteps(15),
      sigma(0.001),
      eps(1e-5),
      cancelQuery(cancelQuery_),
      hiTarget(0.0),
      loTarget(0.0),
      iterationsRun(0) {}

double SVMSigmoidFit::Objective(double a, double b) const {
    double f = 0.0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const double t = labels[k] > 0.0 ? hiTarget : loTarget;
        const double z = decisionValues[k] * a + b;
        if (z >= 0.0) {
            f += t * z + std::log(1.0 + std::exp(-z));
        } else {
            f += (t - 1.0) * z + std::log(1.0 + std::exp(z));
        }
    }
    return f;
}

ZanSvm::ZanStatus SVMSigmoidFit::Fit(const double* decisionValues_, const double* labels_, unsigned n,
                                     double& aOut, double& bOut) {
    count = n;
    decisionValues = decisionValues_;
    labels = labels_;
    iterationsRun = 0;

    double prior1 = 0.0;
    double prior0 = 0.0;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (labels[k] > 0.0) {
            prior1 += 1.0;
        } else {
            prior0 += 1.0;
        }
    }
    hiTarget = (prior1 + 1.0) / (prior1 + 2.0);
    loTarget = 1.0 / (prior0 + 2.0);
    A = 0.0;
    B = std::log((prior0 + 1.0) / (prior1 + 1.0));
    double fval = Objective(A, B);

    bool converged = false;
    bool cancelled = false;
    // One hook per fit: a fit object used again asks the host anew.
    CancelHook hook(cancelQuery);
    for (std::uint32_t iter = 0; iter < maxIterations; ++iter) {
        if (hook.Poll()) {
            cancelled = true;
            break;
        }
        ++iterationsRun;

        hessian[0] = sigma;
        hessian[1] = 0.0;
        hessian[2] = sigma;
        gradient[0] = 0.0;
        gradient[1] = 0.0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const double f = decisionValues[k];
            const double t = labels[k] > 0.0 ? hiTarget : loTarget;
            const double z = f * A + B;
            double pk;
            double qk;
            if (z >= 0.0) {
                const double e = std::exp(-z);
                pk = e / (1.0 + e);
                qk = 1.0 / (1.0 + e);
            } else {
                const double e = std::exp(z);
                pk = 1.0 / (1.0 + e);
                qk = e / (1.0 + e);
            }
            const double d2 = pk * qk;
            hessian[0] += f * f * d2;
            hessian[1] += f * d2;
            hessian[2] += d2;
            const double d1 = t - pk;
            gradient[0] += f * d1;
            gradient[1] += d1;
        }

        if (std::fabs(gradient[0]) < eps && std::fabs(gradient[1]) < eps) {
            converged = true;
            break;
        }

        const double det = hessian[0] * hessian[2] - hessian[1] * hessian[1];
        // sigma keeps det positive for finite data; a zero or non-finite det
        // (non-finite decision values) gives no usable Newton step.
        if (det == 0.0 || !std::isfinite(det)) {
            return ZanSvm::ZanStatus(ZanSvm::StatusCode::LineSearchFailed, false);
        }
        const double dA = -(hessian[2] * gradient[0] - hessian[1] * gradient[1]) / det;
        const double dB = -(-hessian[1] * gradient[0] + hessian[0] * gradient[1]) / det;
        const double gd = gradient[0] * dA + gradient[1] * dB;

        // The sufficient-decrease bound is the same for every trial step.
        const double bound = fval + 0.0001 * gd;
        const double a0 = A;
        const double b0 = B;
        double step = 1.0;
        bool accepted = false;
        for (std::uint32_t trial = 0; trial < maxTrialSteps; ++trial) {
            const double newA = a0 + step * dA;
            const double newB = b0 + step * dB;
            const double newF = Objective(newA, newB);
            if (newF <= bound) {
                A = newA;
                B = newB;
                fval = newF;
                accepted = true;
                break;
            }
            step /= 2.0;
        }
        if (!accepted) {
            // Each of the n terms of the objective is positive and carries a
            // few rounding errors, and so does every addition of the sum:
            // n ulps of F is what its evaluation cannot tell apart. When the
            // Newton step promises less than that, no trial can show the
            // decrease, and the fit is as good as double precision can tell.
            const double roundoff = fval * DBL_EPSILON * static_cast<double>(count);
            if (gd < 0.0 && -gd <= roundoff) {
                converged = true;
                break;
            }
            return ZanSvm::ZanStatus(ZanSvm::StatusCode::LineSearchFailed, false);
        }
    }

    if (!converged && !cancelled) return ZanSvm::ZanStatus(ZanSvm::StatusCode::FitNotConverged, false);
    aOut = A;
    bOut = B;
    return ZanSvm::ZanStatus();
}
