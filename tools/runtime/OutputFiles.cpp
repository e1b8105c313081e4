/*
 * Puts a command's output files in place in two passes. CommitAll holds signals back and calls
 * CommitSteps, which finishes every file before it delivers the first one. A ToolError from either
 * pass goes on with its exit status unchanged and a text added that tells which paths were already
 * written.
 */
#include "tools/runtime/OutputFiles.h"

#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/ToolError.h"

namespace {

std::string Joined(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + path;
    return text;
}

// What a failure left: the outputs already written and those left as they were.
std::string Outcome(const std::vector<std::string>& written, const std::vector<std::string>& unchanged) {
    // With nothing written, the unchanged paths are not listed.
    if (written.empty()) return "; nothing was changed";
    std::string text = "; written already: " + Joined(written);
    if (!unchanged.empty()) text += "; left unchanged: " + Joined(unchanged);
    return text;
}

}  // namespace

AtomicFile& OutputFiles::Add(const std::string& path) {
    fFiles.push_back(std::make_unique<AtomicFile>(path));
    return *fFiles.back();
}

bool OutputFiles::CommitAll(bool cancellable) {
    CancelWatch::BlockSignals(true);
    // Checked only after the block: a signal that comes later is held back until the commit is
    // over, so the answer cannot change halfway.
    if (cancellable && CancelWatch::ReceivedSignal()) {
        CancelWatch::BlockSignals(false);
        return false;
    }
    try {
        CommitSteps();
    } catch (...) {
        // The error path must release the signals too, or they would stay held back after the
        // exception.
        CancelWatch::BlockSignals(false);
        throw;
    }
    CancelWatch::BlockSignals(false);
    return true;
}

void OutputFiles::CommitSteps() {
    for (const std::unique_ptr<AtomicFile>& file : fFiles) {
        try {
            file->Finish();
        } catch (const ToolError& e) {
            throw ToolError(e.GetExitStatus(), e.what() + Outcome({}, {}));
        }
    }
    // Written in place first: a pipe's reader that has gone then leaves every renamed file unchanged.
    std::vector<AtomicFile*> order;
    for (const std::unique_ptr<AtomicFile>& file : fFiles) {
        if (file->IsWrittenInPlace()) order.push_back(file.get());
    }
    for (const std::unique_ptr<AtomicFile>& file : fFiles) {
        if (!file->IsWrittenInPlace()) order.push_back(file.get());
    }
    std::vector<std::string> written;
    for (std::size_t i = 0; i < order.size(); ++i) {
        try {
            order[i]->Deliver();
            order[i]->Replace();
        } catch (const ToolError& e) {
            // With the order a, b, c and a failure at b, a is listed as written and c as
            // unchanged; b is in neither list.
            std::vector<std::string> unchanged;
            for (std::size_t k = i + 1; k < order.size(); ++k) unchanged.push_back(order[k]->GetPath());
            throw ToolError(e.GetExitStatus(), e.what() + Outcome(written, unchanged));
        }
        written.push_back(order[i]->GetPath());
    }
}
