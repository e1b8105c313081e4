#ifndef ZANSVM_INTERFACE_RECORDINGPROGRESSLISTENER_H
#define ZANSVM_INTERFACE_RECORDINGPROGRESSLISTENER_H

#include <vector>

#include "interface/ProgressListener.h"
#include "interface/ZanSvmExport.h"

// A listener that keeps the stage and spend time of every report it receives.
class ZANSVM_EXPORT RecordingProgressListener : public ProgressListener {
public:
    struct Entry {
        int stage;
        double spendTime;
    };

    RecordingProgressListener();
    ~RecordingProgressListener() override;
    void Report(ProgressReport* report) override;

    const std::vector<Entry>& GetEntries() const;
    std::vector<int> GetStages() const;

private:
    std::vector<Entry> fEntries;
};

#endif
