#include "kernel/SVMKernelMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/ZanQueryCancel.h"
#include "kernel/SVMKernelHolder.h"

using ZanSvm::ZanStatus;

std::size_t SVMKernelMatrix::PackedSize(std::uint64_t n) {
    // Halve the even factor first, so the product only overflows when the result does.
    const std::uint64_t a = (n % 2 == 0) ? n / 2 : n;
    const std::uint64_t b = (n % 2 == 0) ? n + 1 : (n + 1) / 2;
    std::uint64_t count = 0;
    if (n == std::numeric_limits<std::uint64_t>::max() || __builtin_mul_overflow(a, b, &count) ||
        count > std::numeric_limits<std::size_t>::max() / sizeof(double)) {
        throw std::length_error("kernel matrix too large");
    }
    return static_cast<std::size_t>(count);
}

SVMKernelMatrix::SVMKernelMatrix(SVMSettings* settings_, SVMDataSet* dataSet_)
    : settings(settings_),
      dataSet(dataSet_),
      status(),
      cancelQuery(settings_ != nullptr ? settings_->GetCancelPointer() : nullptr),
      cancelled(false),
      values(),
      numOfRows(dataSet_ != nullptr ? dataSet_->GetNumOfRows() : 0),
      evaluations(0) {
    const std::size_t count = PackedSize(numOfRows);
    // Left uninitialised: Compute writes every element.
    if (count > 0) values.reset(new double[count]);
}

SVMKernelMatrix::~SVMKernelMatrix() = default;

ZanStatus SVMKernelMatrix::Compute() {
    ZanStatus result;
    evaluations = 0;
    if (settings == nullptr) {
        // Nothing to say which kernel; as for an unknown kernel type every value is 0.0.
        std::fill(values.get(), values.get() + PackedSize(numOfRows), 0.0);
        return result;
    }
    SVMKernelGuard guard(*settings);
    const SVMKernelFunction* kernel = GetKernelFunction(guard.Get());
    // The array was sized at construction; rows added later have no room.
    const std::size_t n = std::min(numOfRows, dataSet != nullptr ? dataSet->GetNumOfRows() : std::size_t{0});
    double* out = values.get();
    bool stopped = false;
    // A NaN or infinite kernel value (a NaN Bias, an overflowing power or
    // exponent) makes every solver step meaningless: the build must not train on it.
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!cancelled && cancelQuery != nullptr) cancelled = cancelQuery->IsCancelled();
        if (cancelled) {
            stopped = true;
            break;
        }
        const SVMDataRow& x = *dataSet->GetRow(i);
        if (kernel != nullptr) {
            for (std::size_t j = 0; j <= i; ++j) {
                const SVMDataRow& y = *dataSet->GetRow(j);
                const double k = kernel->EvaluateSparse(x.indices, x.values, y.indices, y.values);
                finite = finite && std::isfinite(k);
                *out++ = k;
            }
        } else {
            out = std::fill_n(out, i + 1, 0.0);
        }
        evaluations += i + 1;
    }
    if (stopped) {
        result = ZanStatus(ZanSvm::StatusCode::Cancelled, false);
        status = result;
    } else if (!finite) {
        result = ZanStatus(ZanSvm::StatusCode::NonFiniteKernel, false);
        status = result;
    }
    if (!cancelled && cancelQuery != nullptr) cancelled = cancelQuery->IsCancelled();
    if (!cancelled && !status.IsError()) status = result;
    return result;
}
