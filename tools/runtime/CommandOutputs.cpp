/*
 * Collects a command's outputs and releases them in order: files first, then the text held for
 * standard output. Add hands out the streams, the command writes to them, and CommitAll delivers;
 * when it returns false, the held text was not written.
 */
#include "tools/runtime/CommandOutputs.h"

#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ToolError.h"

std::ostream& CommandOutputs::Add(const std::string& path) {
    if (!StandardStreams::IsDash(path)) {
        AtomicFile& file = fFiles.Add(path);
        fAdded.push_back(&file);
        return file.Stream();
    }
    // The commands refuse a second `-` before they get here.
    if (!fStandard) fStandard = std::make_unique<std::ostringstream>();
    return *fStandard;
}

void CommandOutputs::CheckWritten(const std::ostream& stream) const {
    for (AtomicFile* file : fAdded) {
        // Streams are matched by address; the in-memory one matches no file, so nothing is thrown
        // for it.
        if (&file->Stream() == &stream) file->CheckWritten();
    }
}

bool CommandOutputs::CommitAll(std::ostream& standardOutput, bool cancellable) {
    if (!fFiles.IsEmpty() && !fFiles.CommitAll(cancellable)) return false;
    if (!fStandard) return true;
    // Any files are in place by now; a signal received since then still holds back the text.
    if (cancellable && CancelWatch::ReceivedSignal()) return false;
    standardOutput << fStandard->str();
    standardOutput.flush();
    if (!standardOutput) throw ToolError::Input("standard output: writing failed (is the reader gone?)");
    // Dropped once written, so that another call does not print it twice.
    fStandard.reset();
    return true;
}

std::string CommandOutputs::Name(const std::string& path) {
    return StandardStreams::IsDash(path) ? StandardStreams::kOutputName : path;
}
