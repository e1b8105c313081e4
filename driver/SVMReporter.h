#ifndef ZANSVM_DRIVER_SVMREPORTER_H
#define ZANSVM_DRIVER_SVMREPORTER_H

#include <cstdint>
#include <string>

#include "interface/BuildStage.h"
#include "interface/ProgressReport.h"

class SVMSettings;

// The library's progress report: the stage just finished and the seconds
// spent since the previous report of the same operation.
class SVMReporter : public ProgressReport {
public:
    SVMReporter();
    ~SVMReporter() override;
    int GetIntValue(const std::string& key) override;
    double GetDoubleValue(const std::string& key) override;

    // Sends stage k to the settings' listener, if there is one.
    void ReportStage(SVMSettings& settings, ZanSvm::BuildStage stage);

private:
    ZanSvm::BuildStage stage;
    double spendTime;
    std::int32_t lastClock;  // process clock in milliseconds
};

#endif
