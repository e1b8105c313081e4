/*
 * Turns each report into a stored pair of stage and time, in order of arrival, for reading back
 * after the build.
 */
#include "interface/RecordingProgressListener.h"

#include "interface/ProgressReport.h"

RecordingProgressListener::RecordingProgressListener() = default;

RecordingProgressListener::~RecordingProgressListener() = default;

void RecordingProgressListener::Report(ProgressReport* report) {
    // A null report leaves no entry, so there can be fewer entries than calls.
    if (report == nullptr) return;
    // The report is valid only during this call, so its values are copied.
    fEntries.push_back({report->GetIntValue("BuildStage"), report->GetDoubleValue("SpendTime")});
}

// The reference is to the live list: a later Report may invalidate iterators into it.
const std::vector<RecordingProgressListener::Entry>& RecordingProgressListener::GetEntries() const {
    return fEntries;
}

std::vector<int> RecordingProgressListener::GetStages() const {
    std::vector<int> stages;
    stages.reserve(fEntries.size());
    for (const Entry& e : fEntries) stages.push_back(e.stage);
    return stages;
}
