#ifndef ZANSVM_INTERFACE_WORKPOLLER_H
#define ZANSVM_INTERFACE_WORKPOLLER_H

#include <cstdint>

class ZanQueryCancel;

// Polls the host's cancel object once per budget of work units, for loops
// whose single steps are too small to poll each but whose whole runs are long.
// A unit is one step of an inner loop (one kernel value read, one coefficient
// spread, one list entry walked): a default budget is a few milliseconds.
class WorkPoller {
public:
    static constexpr std::uint64_t kDefaultUnitsPerPoll = std::uint64_t{1} << 20;

    explicit WorkPoller(ZanQueryCancel* cancelQuery);

    // Counts units of work done; polls when the budget is used up. True once
    // a poll has answered true.
    bool Done(std::uint64_t units) {
        pending += units;
        if (pending < unitsPerPoll) return cancelled;
        return Poll();
    }
    // Polls now, whatever is pending.
    bool Poll();
    bool IsCancelled() const { return cancelled; }

    // The budget of the pollers made from now on; tests make it small to see
    // the poll points of small problems.
    static void SetUnitsPerPoll(std::uint64_t units);
    static std::uint64_t GetUnitsPerPoll();

private:
    ZanQueryCancel* cancelQuery;
    std::uint64_t unitsPerPoll;
    std::uint64_t pending;
    bool cancelled;
};

#endif
