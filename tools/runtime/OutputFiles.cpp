#include "tools/runtime/OutputFiles.h"

#include "tools/runtime/CancelWatch.h"

AtomicFile& OutputFiles::Add(const std::string& path) {
    fFiles.push_back(std::make_unique<AtomicFile>(path));
    return *fFiles.back();
}

bool OutputFiles::CommitAll(bool cancellable) {
    CancelWatch::BlockSignals(true);
    if (cancellable && CancelWatch::ReceivedSignal()) {
        CancelWatch::BlockSignals(false);
        return false;
    }
    try {
        for (const std::unique_ptr<AtomicFile>& file : fFiles) file->Commit();
    } catch (...) {
        CancelWatch::BlockSignals(false);
        throw;
    }
    CancelWatch::BlockSignals(false);
    return true;
}
