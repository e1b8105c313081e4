#ifndef ZANSVM_TOOLS_ATOMICFILE_H
#define ZANSVM_TOOLS_ATOMICFILE_H

#include <fstream>
#include <string>

// An output file that appears whole or not at all: it is written to a
// temporary file in the same folder and renamed over the target by Commit.
// Without Commit the temporary file is removed.
class AtomicFile {
public:
    // Throws ToolError (exit status 2) when the folder takes no new file.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ostream& Stream() { return fStream; }
    const std::string& GetPath() const { return fPath; }
    // Throws ToolError (exit status 2) when the data cannot be written.
    void Commit();
    void Discard();

    // Removes every temporary file not yet committed; async-signal-safe.
    static void RemoveTemporariesFromSignal();

private:
    std::string fPath;
    std::string fTempPath;
    std::ofstream fStream;
    int fSlot = -1;
    bool fDone = false;
};

#endif
