#include "classifier/SVMPairwiseCoupling.h"

#include "core/ModelArithmetic.h"
#include "interface/CancelHook.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"

using ZANSVMMATH::ZanSymMatrixData;

SVMPairwiseCoupling::SVMPairwiseCoupling(ZanQueryCancel* cancelQuery_, int numOfClasses, const ZanSymMatrixData* q)
    : cancelQuery(cancelQuery_), K(numOfClasses), Q(q), denseQ(nullptr), p(), iterationsRun(0) {}

SVMPairwiseCoupling::SVMPairwiseCoupling(ZanQueryCancel* cancelQuery_, int numOfClasses, const std::vector<double>& q)
    : cancelQuery(cancelQuery_),
      K(numOfClasses),
      Q(nullptr),
      // Only a matrix of order K can be iterated on.
      denseQ(numOfClasses > 0 &&
                     q.size() == static_cast<std::size_t>(numOfClasses) * static_cast<std::size_t>(numOfClasses)
                 ? q.data()
                 : nullptr),
      p(),
      iterationsRun(0) {}

ZanSymMatrixData SVMPairwiseCoupling::FormMatrix(const std::vector<double>& r, int numOfClasses) {
    ZanSymMatrixData q(numOfClasses);
    const std::size_t k = static_cast<std::size_t>(numOfClasses > 0 ? numOfClasses : 0);
    if (!q.IsValidMatrix() || r.size() < k * k) return q;
    std::vector<double> dense(k * k);
    CouplingMatrix(r.data(), k, dense.data());
    for (std::size_t t = 0; t < k; ++t) {
        for (std::size_t u = 0; u <= t; ++u) q.SetElem(static_cast<int>(t), static_cast<int>(u), dense[t * k + u]);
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
    if ((denseQ == nullptr && (Q == nullptr || Q->GetNRows() != K)) || K == 1) return status;

    // The iteration works on the full K x K array, as the evaluator's does.
    std::vector<double> full;
    const double* q = denseQ;
    if (q == nullptr) {
        full.resize(k * k);
        for (std::size_t t = 0; t < k; ++t) {
            for (std::size_t u = 0; u < k; ++u) full[t * k + u] = Q->GetElem(static_cast<int>(t), static_cast<int>(u));
        }
        q = full.data();
    }
    const double tolerance = CouplingTolerance(k);
    std::vector<double> qp(k, 0.0);
    // One update of p[t] costs K^2 for the bilinear form: with a thousand
    // classes an iteration takes seconds, so the updates poll too.
    CancelHook hook(cancelQuery);
    WorkPoller poller(hook);
    bool cancelled = false;
    for (int iter = 0; iter < kCouplingIterations; ++iter) {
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
            CouplingStep(q, k, p.data(), static_cast<std::size_t>(t));
        }
        if (cancelled) break;
        if (CouplingError(q, k, p.data(), qp.data()) < tolerance) break;
    }
    return status;
}
