#ifndef ZANSVM_SOLVER_SVMVARIABLEMATRIX_H
#define ZANSVM_SOLVER_SVMVARIABLEMATRIX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SVMQPProblem;

// A copy of one problem view's kernel values in variable order, l x l, so
// that the solver reads each column in one contiguous pass instead of
// gathering it from the matrix. The copy is kept: solves of the same
// variables (the same fold at another C) reuse it, also several at once
// on other threads (the first to attach makes it, the others wait for it).
class SVMVariableMatrix {
public:
    explicit SVMVariableMatrix(std::size_t maxBytes_) : maxBytes(maxBytes_) {}

    // Below this the columns a solve reads stay in the processor's caches.
    static constexpr std::size_t kMinVariables = 1024;

    // The views attached from now on read matrix `matrix` (a number no other
    // matrix had: addresses may be reused); a copy of another is not reused.
    // Not while a view is attached.
    void UseMatrix(std::uint64_t matrix);
    // Points the view at a copy of its current variables' values, copied
    // from the view unless the last copy had the same rows of the same
    // matrix. False, the view left as it is, for fewer than kMinVariables
    // variables, or when 8 l^2 bytes exceed the bytes allowed or cannot be
    // allocated.
    bool Attach(SVMQPProblem& problem);
    // Whether Attach would reuse the copy as it is: it holds the view's rows.
    bool Holds(const SVMQPProblem& problem) const;

private:
    std::size_t maxBytes;
    mutable std::mutex mutex;
    std::vector<std::int32_t> rows;  // of the copy's variables; empty for none
    std::uint64_t source = 0;
    std::unique_ptr<double[]> values;
    std::size_t capacity = 0;
};

#endif
