#include "tools/runtime/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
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
// A file name holds at most 255 bytes; the temporary's adds 20 to the target's.
constexpr std::size_t kBaseMax = 200;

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

void ReleaseSlot(int& slot) {
    if (slot >= 0) gTempUsed[slot].store(false);
    slot = -1;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Makes a rename in the folder durable. A file system that cannot flush a
// folder (EINVAL) has nothing more to do.
void SyncFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : fPath(path), fTarget(OutputTarget::Open(path)) {
    try {
        if (fTarget.kind == OutputTarget::Kind::Direct) {
            MakeUnnamedTemporary();
        } else {
            MakeTemporary();
        }
    } catch (...) {
        CloseFd(fTarget.fd);
        throw;
    }
    fBuffer = std::make_unique<FdStreamBuf>(fTempFd);
    fStream.rdbuf(fBuffer.get());
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::MakeTemporary() {
    const std::size_t slash = fTarget.path.find_last_of('/');
    const std::string base = fTarget.path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string pattern = FolderOf(fTarget.path) + "." + base.substr(0, kBaseMax) + ".zansvm-tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fTempFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fTempFd < 0) throw ToolError::Input(fPath + ": cannot create the file: " + std::strerror(errno));
    fTempPath = name.data();
    fSlot = TakeSlot(fTempPath);
    if (fTarget.kind == OutputTarget::Kind::InPlace) return;  // private: only its content is used
    if (fTarget.exists) {
        // The owner first: changing it may clear the set-user-ID bits the mode then restores.
        if (::fchown(fTempFd, fTarget.owner, fTarget.group) != 0) {
            (void)::fchown(fTempFd, static_cast<uid_t>(-1), fTarget.group);
        }
        ::fchmod(fTempFd, fTarget.mode);
        return;
    }
    // mkstemp makes the file private; a new file gets the mode the umask gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fTempFd, 0666 & ~mask);
}

void AtomicFile::MakeUnnamedTemporary() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::string pattern = folder + "/.zansvm-tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fTempFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fTempFd < 0) {
        throw ToolError::Input(fPath + ": cannot create a temporary file in " + folder + ": " + std::strerror(errno));
    }
    fTempFolder = folder;
    // Nothing to leave behind, not even after SIGKILL.
    ::unlink(name.data());
}

std::string AtomicFile::WriteError(int error, bool toTarget) const {
    const std::string what = fTarget.kind == OutputTarget::Kind::Direct && !toTarget
                                 ? fPath + ": writing its temporary file in " + fTempFolder + " failed"
                                 : fPath + ": writing failed";
    if (error == ENOSPC) return what + " (is the disk full?)";
    return error == 0 ? what : what + ": " + std::strerror(error);
}

void AtomicFile::CheckWritten() {
    if (fBuffer->GetError() != 0 || fStream.bad()) {
        throw ToolError::Input(WriteError(fBuffer->GetError()) + "; nothing was changed");
    }
}

void AtomicFile::Finish() {
    if (fDone) return;
    fStream.flush();
    if (!fBuffer->Flush() || !fStream) throw ToolError::Input(WriteError(fBuffer->GetError()));
    // On disk before it can replace anything: a crash then leaves the old file or the new one.
    if (fTarget.kind != OutputTarget::Kind::Direct && ::fsync(fTempFd) != 0) {
        throw ToolError::Input(WriteError(errno));
    }
}

void AtomicFile::Deliver() {
    if (fDone || !IsWrittenInPlace()) return;
    CopyToTarget();
    CloseFd(fTarget.fd);
    Discard();
}

void AtomicFile::CopyToTarget() {
    const off_t size = ::lseek(fTempFd, 0, SEEK_END);
    const bool inPlace = fTarget.kind == OutputTarget::Kind::InPlace;
    // Room for the new content first, so that a full disk leaves the old content whole.
    if (inPlace && size > 0 && ::fallocate(fTarget.fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno == ENOSPC) {
        throw ToolError::Input(WriteError(ENOSPC, true));
    }
    // A reader that has gone makes the write fail (EPIPE) instead of ending the process.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous);
    std::vector<char> buffer(1 << 16);
    int error = 0;
    for (off_t offset = 0; offset < size && error == 0;) {
        const ssize_t n = ::pread(fTempFd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n == 0 ? EIO : errno;
        } else if (!WriteAll(fTarget.fd, buffer.data(), static_cast<std::size_t>(n))) {
            error = errno;
        }
        offset += n;
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (error == 0 && inPlace && (::ftruncate(fTarget.fd, size) != 0 || ::fsync(fTarget.fd) != 0)) error = errno;
    if (error != 0) throw ToolError::Input(WriteError(error, true));
}

void AtomicFile::Replace() {
    if (fDone || IsWrittenInPlace()) return;
    if (std::rename(fTempPath.c_str(), fTarget.path.c_str()) != 0) {
        throw ToolError::Input(fPath + ": cannot put the file in place: " + std::strerror(errno));
    }
    fDone = true;
    ReleaseSlot(fSlot);
    CloseFd(fTempFd);
    SyncFolder(fTarget.path);
}

void AtomicFile::Commit() {
    Finish();
    Deliver();
    Replace();
}

void AtomicFile::Discard() {
    if (fDone) return;
    CloseFd(fTempFd);
    CloseFd(fTarget.fd);
    if (!fTempPath.empty()) ::unlink(fTempPath.c_str());
    fDone = true;
    ReleaseSlot(fSlot);
}

void AtomicFile::RemoveTemporariesFromSignal() {
    for (int i = 0; i < kSlots; ++i) {
        if (gTempUsed[i].load()) ::unlink(gTempPaths[i]);
    }
}
