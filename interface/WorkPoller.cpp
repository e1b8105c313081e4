/*
 * Builds pollers whose budget is read once from a shared atomic, so changing it leaves existing
 * pollers untouched.
 */
#include "interface/WorkPoller.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> gUnitsPerPoll{WorkPoller::kDefaultUnitsPerPoll};

}  // namespace

// hook points into this same object, which a memberwise copy would get wrong.
WorkPoller::WorkPoller(ZanQueryCancel* cancelQuery)
    : ownHook(cancelQuery), hook(&ownHook), unitsPerPoll(gUnitsPerPoll.load()), pending(0) {}

WorkPoller::WorkPoller(CancelHook& hook_)
    : ownHook(nullptr), hook(&hook_), unitsPerPoll(gUnitsPerPoll.load()), pending(0) {}

// Zero is raised to 1.
void WorkPoller::SetUnitsPerPoll(std::uint64_t units) { gUnitsPerPoll.store(units > 0 ? units : 1); }

std::uint64_t WorkPoller::GetUnitsPerPoll() { return gUnitsPerPoll.load(); }
