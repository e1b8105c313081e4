#include "tools/runtime/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/runtime/ToolError.h"

namespace {

// Fixed storage, so that a signal handler can read the names safely.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
char gTempPaths[kSlots][kPathMax];
std::atomic<bool> gTempUsed[kSlots];

int TakeSlot(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!gTempUsed[i].load()) {
            std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
            gTempUsed[i].store(true);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot >= 0) gTempUsed[slot].store(false);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : fPath(path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw ToolError::Input(path + ": is a directory; an output file name is expected");
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + base + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw ToolError::Input(path + ": cannot create the file: " + std::strerror(errno));
    fTempPath = name.data();
    fSlot = TakeSlot(fTempPath);
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    fStream.open(fTempPath, std::ios::binary | std::ios::trunc);
    if (!fStream) {
        Discard();
        throw ToolError::Input(path + ": cannot open the file for writing");
    }
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Commit() {
    if (fDone) return;
    fStream.flush();
    const bool written = static_cast<bool>(fStream);
    fStream.close();
    if (!written || fStream.fail()) {
        Discard();
        throw ToolError::Input(fPath + ": writing failed (is the disk full?)");
    }
    if (std::rename(fTempPath.c_str(), fPath.c_str()) != 0) {
        const int error = errno;
        Discard();
        throw ToolError::Input(fPath + ": cannot put the file in place: " + std::strerror(error));
    }
    fDone = true;
    ReleaseSlot(fSlot);
}

void AtomicFile::Discard() {
    if (fDone) return;
    if (fStream.is_open()) fStream.close();
    ::unlink(fTempPath.c_str());
    fDone = true;
    ReleaseSlot(fSlot);
}

void AtomicFile::RemoveTemporariesFromSignal() {
    for (int i = 0; i < kSlots; ++i) {
        if (gTempUsed[i].load()) ::unlink(gTempPaths[i]);
    }
}
