#ifndef ZANSVM_INTERFACE_WORKMETER_H
#define ZANSVM_INTERFACE_WORKMETER_H

#include <algorithm>
#include <cstdint>

#include "interface/BuildStage.h"
#include "interface/WorkListener.h"

// Passes the work done in one stage to the host's work listener, if there is
// one: about a thousand reports per stage at most, so that a loop may tell
// it after every row, and always the one where the work is complete.
class WorkMeter {
public:
    WorkMeter(WorkListener* listener, ZanSvm::BuildStage stage, std::uint64_t total)
        : fListener(total > 0 ? listener : nullptr),
          fStage(stage),
          fTotal(total),
          fStep(std::max<std::uint64_t>(total / 1000, 1)),
          fNext(std::min(fStep, total)) {}

    void Done(std::uint64_t done) {
        if (fListener != nullptr && done >= fNext) Send(std::min(done, fTotal));
    }

private:
    void Send(std::uint64_t done) {
        fListener->ReportWork(fStage, done, fTotal);
        // Past the total: nothing more to tell.
        fNext = done >= fTotal ? fTotal + 1 : std::min(done + fStep, fTotal);
    }

    WorkListener* fListener;
    ZanSvm::BuildStage fStage;
    std::uint64_t fTotal;
    std::uint64_t fStep;
    std::uint64_t fNext;
};

#endif
