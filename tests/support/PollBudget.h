#ifndef ZANSVM_TESTS_SUPPORT_POLLBUDGET_H
#define ZANSVM_TESTS_SUPPORT_POLLBUDGET_H

#include <cstdint>

#include "interface/WorkPoller.h"

namespace harness {

// Sets the work budget between two polls for one scope, so that the poll
// points of long loops show on small problems.
class PollBudget {
public:
    explicit PollBudget(std::uint64_t units) : fSaved(WorkPoller::GetUnitsPerPoll()) {
        WorkPoller::SetUnitsPerPoll(units);
    }
    ~PollBudget() { WorkPoller::SetUnitsPerPoll(fSaved); }
    PollBudget(const PollBudget&) = delete;
    PollBudget& operator=(const PollBudget&) = delete;

private:
    std::uint64_t fSaved;
};

}  // namespace harness

#endif
