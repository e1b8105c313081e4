#ifndef ZANSVM_TOOLS_OUTPUTFILES_H
#define ZANSVM_TOOLS_OUTPUTFILES_H

#include <memory>
#include <string>
#include <vector>

#include "tools/runtime/AtomicFile.h"

// The output files of one command, put in place together: either all of
// them appear or none does. Each is an AtomicFile, opened when added so that
// a folder that takes no file shows before the work starts.
class OutputFiles {
public:
    // Throws ToolError (exit status 2) like AtomicFile. The file stays valid
    // as long as this object.
    AtomicFile& Add(const std::string& path);
    bool IsEmpty() const { return fFiles.empty(); }

    // Puts every file in place with SIGINT and SIGTERM held back, so that a
    // signal cannot leave some in place and others not: first every
    // temporary file is completed and flushed to disk, then the targets
    // written in place (pipes, devices, hard-linked files) get their
    // content, then the others are renamed, each step in the order added.
    // When `cancellable` and a signal has come already, nothing is put in
    // place and the result is false. Throws ToolError (exit status 2) naming
    // the file that failed and saying which outputs were changed: none when
    // the failure comes before the targets are touched, as a full disk does.
    bool CommitAll(bool cancellable = true);

private:
    void CommitSteps();

    std::vector<std::unique_ptr<AtomicFile>> fFiles;
};

#endif
