#ifndef ZANSVM_TOOLS_ATOMICFILE_H
#define ZANSVM_TOOLS_ATOMICFILE_H

#include <memory>
#include <ostream>
#include <string>

#include "tools/runtime/FdStreamBuf.h"
#include "tools/runtime/OutputTarget.h"

// An output file that appears whole or not at all. The content goes to a
// temporary file first: `.NAME.zansvm-tmp-XXXXXX` beside the target, or,
// for a target written directly (a pipe, a device, a socket), an unnamed one
// in $TMPDIR. Only when it is complete and on disk does it reach the target
// (see OutputTarget for how). Without Commit the temporary file is removed
// and the target is left as it was.
class AtomicFile {
public:
    // Throws ToolError (exit status 2) when the target takes no output or
    // no temporary file can be made.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ostream& Stream() { return fStream; }
    const std::string& GetPath() const { return fPath; }
    // Throws ToolError (exit status 2) naming the file when a write to its
    // temporary file has failed already; nothing has been changed then.
    void CheckWritten();
    // Finish, Deliver and Replace of this file alone.
    void Commit();
    void Discard();

    // The steps of a commit; OutputFiles takes each step for every file
    // before the next. Each throws ToolError (exit status 2) naming the file.
    // Completes the temporary file and flushes it to disk; the target is untouched.
    void Finish();
    // Whether Deliver writes into the target (it is not replaced by a rename).
    bool IsWrittenInPlace() const { return fTarget.kind != OutputTarget::Kind::Replace; }
    // Copies the content into a target written in place; nothing for another.
    void Deliver();
    // Renames the temporary file over a replaced target and flushes its folder.
    void Replace();

    // Removes every temporary file not yet committed; async-signal-safe.
    static void RemoveTemporariesFromSignal();

private:
    void MakeTemporary();
    void MakeUnnamedTemporary();
    // The message of a failed write, to the temporary file or (`toTarget`) the target.
    std::string WriteError(int error, bool toTarget = false) const;
    void CopyToTarget();

    std::string fPath;
    OutputTarget fTarget;
    std::string fTempPath;  // empty for an unnamed temporary file
    std::string fTempFolder;  // that of an unnamed temporary file
    int fTempFd = -1;
    std::unique_ptr<FdStreamBuf> fBuffer;
    std::ostream fStream{nullptr};
    int fSlot = -1;
    bool fDone = false;
};

#endif
