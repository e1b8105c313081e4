#ifndef ZANSVM_TOOLS_BUILDSPROGRESS_H
#define ZANSVM_TOOLS_BUILDSPROGRESS_H

#include <chrono>
#include <cstddef>

class ProgressPrinter;

// The progress line of a cross-validation's builds: their count, share and
// the time left.
class BuildsProgress {
public:
    BuildsProgress(std::size_t total, ProgressPrinter& progress);
    // `finished` builds are done; nothing is drawn once `stopped`.
    void Update(std::size_t finished, bool stopped);

private:
    const std::size_t fTotal;
    ProgressPrinter& fProgress;
    const std::chrono::steady_clock::time_point fStart;
    std::chrono::steady_clock::time_point fDrawn;
    std::size_t fShown = 0;
    std::size_t fTenthsLogged = 0;
};

#endif
