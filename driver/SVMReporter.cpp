#include "driver/SVMReporter.h"

#include <ctime>

#include "interface/ProgressListener.h"
#include "interface/SVMSettings.h"

namespace {

// The process clock in milliseconds (clock() counts CLOCKS_PER_SEC per
// second here, not 1000). The count wraps in 32 bits; only differences of
// two readings are used, and those are taken modulo 2^32.
std::int32_t ClockMilliseconds() {
    const std::clock_t now = std::clock();
    if (now == static_cast<std::clock_t>(-1)) return 0;
    const long long ms = static_cast<long long>(now) * 1000LL / static_cast<long long>(CLOCKS_PER_SEC);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

}  // namespace

SVMReporter::SVMReporter() : stage(ZanSvm::BuildStage::None), spendTime(0.0), lastClock(ClockMilliseconds()) {}

SVMReporter::~SVMReporter() = default;

int SVMReporter::GetIntValue(const std::string& key) { return key == "BuildStage" ? static_cast<int>(stage) : -1; }

double SVMReporter::GetDoubleValue(const std::string& key) { return key == "SpendTime" ? spendTime : 0.0; }

void SVMReporter::ReportStage(SVMSettings& settings, ZanSvm::BuildStage newStage) {
    ProgressListener* listener = settings.GetProgressListener();
    if (listener == nullptr) return;
    stage = newStage;
    const std::int32_t now = ClockMilliseconds();
    // Unsigned subtraction: a wrapped clock still gives the right difference.
    const auto elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastClock));
    spendTime = static_cast<double>(elapsed) / 1000.0;
    lastClock = now;
    listener->Report(this);
}
