/*
 * Turns the number of finished builds into a progress text with an estimate of the time left.
 * Update is meant to be called often: it drops calls that bring no new count or come too soon
 * after the last drawing.
 */
#include "tools/search/BuildsProgress.h"

#include <cmath>
#include <string>

#include "tools/runtime/NumberText.h"
#include "tools/runtime/ProgressPrinter.h"

namespace {

std::string Duration(double seconds) {
    if (seconds < 60.0) return NumberText::Fixed(seconds, 0) + " s";
    // Rounding before the split keeps the seconds below 60: 119.6 becomes 120 and shows as "2 min
    // 0 s".
    const long whole = std::lround(seconds);
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

}  // namespace

BuildsProgress::BuildsProgress(std::size_t total, ProgressPrinter& progress)
    : fTotal(total), fProgress(progress), fStart(std::chrono::steady_clock::now()), fDrawn(fStart) {
    progress.Begin("cross-validating: 0 of " + std::to_string(total) + " builds");
}

void BuildsProgress::Update(std::size_t finished, bool stopped) {
    const auto now = std::chrono::steady_clock::now();
    // Redraw at the first result and then at most ten times a second.
    if (finished == fShown || stopped || (fShown != 0 && now - fDrawn < std::chrono::milliseconds(100))) return;
    fShown = finished;
    fDrawn = now;
    const double elapsed = std::chrono::duration<double>(now - fStart).count();
    // Assumes the remaining builds take the average time so far: 10 of 40 builds in 30 s leave 3 s
    // x 30 = 90 s. fShown is not zero here, because a count equal to the initial 0 has already
    // returned.
    const double left = elapsed / static_cast<double>(fShown) * static_cast<double>(fTotal - fShown);
    const std::string state = std::to_string(fShown) + " of " + std::to_string(fTotal) + " builds (" +
                              std::to_string(100 * fShown / fTotal) + "%), about " + Duration(left) + " left";
    fProgress.Relabel("cross-validating: " + state);
    // A log gets a line at every tenth.
    if (fProgress.GetMode() == ProgressPrinter::Mode::Lines && 10 * fShown / fTotal > fTenthsLogged &&
        fShown < fTotal) {
        // Integer division gives the tenth: of 40 builds, 7 are in tenth 1 and 8 in tenth 2. A
        // jump over several tenths logs one line.
        fTenthsLogged = 10 * fShown / fTotal;
        fProgress.Message("zansvm: cross-validated " + state);
    }
}
