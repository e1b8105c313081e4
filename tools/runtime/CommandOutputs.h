#ifndef ZANSVM_TOOLS_COMMANDOUTPUTS_H
#define ZANSVM_TOOLS_COMMANDOUTPUTS_H

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/runtime/OutputFiles.h"

// The outputs of one command: files, put in place together by OutputFiles,
// and at most one output named `-`, kept in memory and written to standard
// output only once the files are in place, so that a failed or cancelled
// run writes nothing there either.
class CommandOutputs {
public:
    // The stream to write the output to; it stays valid as long as this
    // object. Throws ToolError (exit status 2) like AtomicFile.
    std::ostream& Add(const std::string& path);
    bool IsEmpty() const { return fFiles.IsEmpty() && !fStandard; }
    // Whether an output goes to standard output: the summary then goes to
    // standard error.
    bool UsesStandardOutput() const { return fStandard != nullptr; }

    // Throws the file's own write error (a full disk, say) when a write to
    // `stream`, a stream Add returned for a file, failed; nothing otherwise.
    void CheckWritten(const std::ostream& stream) const;

    // OutputFiles::CommitAll, then the output named `-` to `standardOutput`.
    // Throws ToolError (exit status 2) when standard output takes no data.
    bool CommitAll(std::ostream& standardOutput, bool cancellable = true);

    // The file name for messages: the path, or "standard output".
    static std::string Name(const std::string& path);

private:
    OutputFiles fFiles;
    std::vector<AtomicFile*> fAdded;
    std::unique_ptr<std::ostringstream> fStandard;
};

#endif
