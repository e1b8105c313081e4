#include "classifier/SVMPairwiseCoupling.h"

#include <cmath>

#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"

using ZANSVMMATH::ZanSymMatrixData;

SVMPairwiseCoupling::SVMPairwiseCoupling(ZanQueryCancel* cancelQuery_, int numOfClasses,
                                         const ZanSymMatrixData* q)
    : cancelQuery(cancelQuery_), K(numOfClasses), Q(q), p(), iterationsRun(0) {}

ZanSymMatrixData SVMPairwiseCoupling::FormMatrix(const std::vector<double>& r, int numOfClasses) {
    ZanSymMatrixData q(numOfClasses);
    const std::size_t k = static_cast<std::size_t>(numOfClasses > 0 ? numOfClasses : 0);
    if (!q.IsValidMatrix() || r.size() < k * k) return q;
    for (std::size_t t = 0; t < k; ++t) {
        double diagonal = 0.0;
        for (std::size_t j = 0; j < k; ++j) diagonal += r[j * k + t] * r[j * k + t];
        q.SetElem(static_cast<int>(t), static_cast<int>(t), diagonal);
        for (std::size_t u = 0; u < t; ++u) {
            q.SetElem(static_cast<int>(t), static_cast<int>(u), -r[u * k + t] * r[t * k + u]);
        }
    }
    return q;
}

ZanSvm::ZanStatus SVMPairwiseCoupling::Couple() {
    ZanSvm::ZanStatus status;
    iterationsRun = 0;
    if (K <= 0) {
        p.clear();
        return status;
    }
    const std::size_t k = static_cast<std::size_t>(K);
    p.assign(k, 1.0 / K);
    // Without a coupling matrix of order K there is nothing to iterate on:
    // the estimate stays uniform, as after a length mismatch at the start.
    if (Q == nullptr || Q->GetNRows() != K || K == 1) return status;

    const double tolerance = 0.005 / K;
    std::vector<double> qp(k, 0.0);
    // One update of p[t] costs K^2 for the bilinear form: with a thousand
    // classes an iteration takes seconds, so the updates poll too.
    CancelHook hook(cancelQuery);
    WorkPoller poller(hook);
    bool cancelled = false;
    for (int iter = 0; iter < 100; ++iter) {
        if (hook.Poll()) {
            status = ZanSvm::ZanStatus(ZanSvm::StatusCode::Cancelled, false);
            break;
        }
        ++iterationsRun;
        for (int t = 0; t < K; ++t) {
            if (poller.Done(k * k)) {
                status = ZanSvm::ZanStatus(ZanSvm::StatusCode::Cancelled, false);
                cancelled = true;
                break;
            }
            double s = 0.0;
            for (int u = 0; u < K; ++u) {
                if (u != t) s += Q->GetElem(t, u) * p[static_cast<std::size_t>(u)];
            }
            const double pqp = ZANSVMMATH::BilinearForm(*Q, p, p);
            const double diagonal = Q->GetElem(t, t);
            // A zero diagonal (a class that wins every pair with certainty)
            // would turn p into NaN; that class keeps its value instead.
            if (diagonal > 0.0) p[static_cast<std::size_t>(t)] = (pqp - s) / diagonal;
            double sum = 0.0;
            for (double v : p) sum += v;
            for (double& v : p) v /= sum;
        }
        if (cancelled || !ZANSVMMATH::MultiplyVector(*Q, p, qp)) break;
        const double pqp = ZANSVMMATH::BilinearForm(*Q, p, p);
        double maxErr = 0.0;
        for (std::size_t t = 0; t < k; ++t) {
            const double err = std::fabs(qp[t] - pqp);
            if (err > maxErr) maxErr = err;
        }
        if (maxErr < tolerance) break;
    }
    return status;
}
