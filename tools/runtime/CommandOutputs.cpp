#include "tools/runtime/CommandOutputs.h"

#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ToolError.h"

std::ostream& CommandOutputs::Add(const std::string& path) {
    if (!StandardStreams::IsDash(path)) return fFiles.Add(path).Stream();
    // The commands refuse a second `-` before they get here.
    if (!fStandard) fStandard = std::make_unique<std::ostringstream>();
    return *fStandard;
}

bool CommandOutputs::CommitAll(std::ostream& standardOutput, bool cancellable) {
    if (!fFiles.IsEmpty() && !fFiles.CommitAll(cancellable)) return false;
    if (!fStandard) return true;
    if (cancellable && CancelWatch::ReceivedSignal()) return false;
    standardOutput << fStandard->str();
    standardOutput.flush();
    if (!standardOutput) throw ToolError::Input("standard output: writing failed (is the reader gone?)");
    fStandard.reset();
    return true;
}

std::string CommandOutputs::Name(const std::string& path) {
    return StandardStreams::IsDash(path) ? StandardStreams::kOutputName : path;
}
