#include "solver/SVMVariableMatrix.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "solver/SVMQPProblem.h"

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void SVMVariableMatrix::UseMatrix(std::uint64_t matrix) {
    if (matrix != source) {
        rows.clear();
        key = 0;
    }
    source = matrix;
}

bool SVMVariableMatrix::Attach(SVMQPProblem& problem) {
    const std::size_t l = problem.GetNumOfVariables();
    if (l < kMinVariables || l > maxBytes / 8 / l) return false;
    if (!rows.empty() && rows == problem.GetIndexMap() && values) {
        problem.SetVariableValues(values.get());
        return true;
    }
    rows.clear();
    if (capacity < l * l) {
        values.reset();
        capacity = 0;
        values.reset(new (std::nothrow) double[l * l]);
        if (!values) return false;
        capacity = l * l;
        AdviseHugePages(values.get(), capacity * sizeof(double));
    }
    problem.CopyVariableValues(values.get());
    rows = problem.GetIndexMap();
    problem.SetVariableValues(values.get());
    return true;
}
