#include "interface/WorkPoller.h"

#include <atomic>

#include "interface/ZanQueryCancel.h"

namespace {

std::atomic<std::uint64_t> gUnitsPerPoll{WorkPoller::kDefaultUnitsPerPoll};

}  // namespace

WorkPoller::WorkPoller(ZanQueryCancel* cancelQuery_)
    : cancelQuery(cancelQuery_), unitsPerPoll(gUnitsPerPoll.load()), pending(0), cancelled(false) {}

bool WorkPoller::Poll() {
    pending = 0;
    if (!cancelled && cancelQuery != nullptr) cancelled = cancelQuery->IsCancelled();
    return cancelled;
}

void WorkPoller::SetUnitsPerPoll(std::uint64_t units) { gUnitsPerPoll.store(units > 0 ? units : 1); }

std::uint64_t WorkPoller::GetUnitsPerPoll() { return gUnitsPerPoll.load(); }
