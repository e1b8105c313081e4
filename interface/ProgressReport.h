#ifndef ZANSVM_INTERFACE_PROGRESSREPORT_H
#define ZANSVM_INTERFACE_PROGRESSREPORT_H

#include <string>

#include "interface/ZanSvmExport.h"

// A progress report handed to the host's listener; valid only during the call.
// Keys: "BuildStage" (int) and "SpendTime" (double, seconds).
class ZANSVM_EXPORT ProgressReport {
public:
    ProgressReport();
    ProgressReport(const ProgressReport& other);
    ProgressReport& operator=(const ProgressReport& other);
    virtual ~ProgressReport();
    virtual int GetIntValue(const std::string& key) = 0;
    virtual double GetDoubleValue(const std::string& key) = 0;
};

#endif
