/*
 * Keeps one l x l array of a problem's values and lends it to later problems with the same index
 * map. The mutex guards rows, values and source; rows is empty whenever the array's content must
 * not be reused.
 */
#include "solver/SVMVariableMatrix.h"

#include <cstdint>
#include <new>

#include "core/HugePages.h"
#include "solver/SVMQPProblem.h"

void SVMVariableMatrix::UseMatrix(std::uint64_t matrix) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (matrix != source) rows.clear();
    source = matrix;
}

bool SVMVariableMatrix::Holds(const SVMQPProblem& problem) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return values && !rows.empty() && rows == problem.GetIndexMap();
}

bool SVMVariableMatrix::Attach(SVMQPProblem& problem) {
    const std::size_t l = problem.GetNumOfVariables();
    // Dividing avoids overflow in l * l * 8. With maxBytes 8,000,000, l = 1000 passes and 1001
    // does not.
    if (l < kMinVariables || l > maxBytes / 8 / l) return false;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!rows.empty() && rows == problem.GetIndexMap() && values) {
        problem.SetVariableValues(values.get());
        return true;
    }
    // Cleared before the array is touched, so a failed allocation leaves nothing that looks
    // reusable.
    rows.clear();
    if (capacity < l * l) {
        values.reset();
        capacity = 0;
        values.reset(new (std::nothrow) double[l * l]);
        if (!values) return false;
        capacity = l * l;
        FaultInLargeBuffer(values.get(), capacity * sizeof(double));
    }
    problem.CopyVariableValues(values.get());
    rows = problem.GetIndexMap();
    problem.SetVariableValues(values.get());
    return true;
}
