#ifndef ZANSVM_INTERFACE_WORKPOLLER_H
#define ZANSVM_INTERFACE_WORKPOLLER_H

#include <cstdint>

#include "interface/CancelHook.h"

// Polls the host's cancel object once per budget of work units, for loops
// whose single steps are too small to poll each but whose whole runs are long.
// A unit is one step of an inner loop (one kernel value read, one coefficient
// spread, one list entry walked): a default budget is a few milliseconds.
class WorkPoller {
public:
    static constexpr std::uint64_t kDefaultUnitsPerPoll = std::uint64_t{1} << 20;

    // Polls through a hook of its own.
    explicit WorkPoller(ZanQueryCancel* cancelQuery);
    // Polls through the caller's hook, which shares its flag with the caller's other polls.
    explicit WorkPoller(CancelHook& hook);
    WorkPoller(const WorkPoller&) = delete;
    WorkPoller& operator=(const WorkPoller&) = delete;

    // Counts units of work done; polls when the budget is used up. True once
    // a poll has answered true.
    bool Done(std::uint64_t units) {
        pending += units;
        if (pending < unitsPerPoll) return hook->IsCancelled();
        return Poll();
    }
    // Polls now, whatever is pending.
    bool Poll() {
        pending = 0;
        return hook->Poll();
    }
    bool IsCancelled() const { return hook->IsCancelled(); }

    // The budget of the pollers made from now on; tests make it small to see
    // the poll points of small problems.
    static void SetUnitsPerPoll(std::uint64_t units);
    static std::uint64_t GetUnitsPerPoll();

private:
    CancelHook ownHook;
    CancelHook* hook;
    std::uint64_t unitsPerPoll;
    std::uint64_t pending;
};

#endif
