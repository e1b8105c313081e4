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

    // Puts every file in place, in the order added, with SIGINT and SIGTERM
    // held back so that a signal cannot leave some in place and others not.
    // When `cancellable` and a signal has come already, nothing is put in
    // place and the result is false. Throws ToolError like AtomicFile::Commit.
    bool CommitAll(bool cancellable = true);

private:
    std::vector<std::unique_ptr<AtomicFile>> fFiles;
};

#endif
