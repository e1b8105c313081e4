#include "tools/runtime/OutputTarget.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/ToolError.h"

namespace {

constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(const std::string& given, const std::string& what, int error) {
    if (error == EINTR && CancelWatch::ReceivedSignal() != 0) {
        throw ToolError(128 + CancelWatch::ReceivedSignal(), "cancelled" + std::string(CancelWatch::kNoOutput));
    }
    throw ToolError::Input(given + ": " + what + ": " + std::strerror(error));
}

// The path a chain of symbolic links leads to; the path itself when it is
// no link. The last link of a dangling chain leads to a file not yet made.
// `descriptor`: a link led into /proc, to a file descriptor's link such as
// /dev/stdout's; `ownFd`: the number of that descriptor when it is one of
// this process's (/proc/self/fd/N), -1 otherwise.
std::string FollowLinks(const std::string& given, bool& descriptor, int& ownFd) {
    std::string path = given;
    descriptor = false;
    ownFd = -1;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) Fail(given, "cannot read the link", errno);
        const std::string link(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t slash = path.find_last_of('/');
        path = link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        descriptor = descriptor || path.rfind("/proc/", 0) == 0;
        const std::string own = "/proc/self/fd/";
        if (path.rfind(own, 0) == 0 && path.size() > own.size() && path.size() < own.size() + 9 &&
            path.find_first_not_of("0123456789", own.size()) == std::string::npos) {
            ownFd = std::stoi(path.substr(own.size()));
        }
    }
    Fail(given, "cannot follow the link", ELOOP);
}

int ConnectSocket(const std::string& given, const std::string& path) {
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) Fail(given, "cannot connect to the socket", ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail(given, "cannot connect to the socket", errno);
    if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(given, "cannot connect to the socket", error);
    }
    return fd;
}

// A descriptor of this process, shared: the output goes where it points,
// at its offset (a new open of its link would start at 0).
int ShareDescriptor(const std::string& given, int ownFd) {
    const int flags = ::fcntl(ownFd, F_GETFL);
    if (flags < 0) Fail(given, "cannot use the descriptor", errno);
    if ((flags & O_ACCMODE) == O_RDONLY) Fail(given, "cannot write to the descriptor", EBADF);
    const int fd = ::fcntl(ownFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) Fail(given, "cannot use the descriptor", errno);
    return fd;
}

int OpenForWriting(const std::string& given, const std::string& path) {
    for (;;) {
        // A pipe's open waits for its reader; a signal ends the wait.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno != EINTR || CancelWatch::ReceivedSignal() != 0) {
            Fail(given, "cannot open the file for writing", errno);
        }
    }
}

}  // namespace

OutputTarget OutputTarget::Open(const std::string& given) {
    OutputTarget target;
    bool descriptor = false;
    int ownFd = -1;
    struct stat info {};
    if (::stat(given.c_str(), &info) != 0) {
        if (errno != ENOENT) Fail(given, "cannot use the file", errno);
        target.path = FollowLinks(given, descriptor, ownFd);
        return target;
    }
    if (S_ISDIR(info.st_mode)) throw ToolError::Input(given + ": is a directory; an output file name is expected");
    if (S_ISBLK(info.st_mode)) throw ToolError::Input(given + ": is a block device; an output file name is expected");
    target.path = FollowLinks(given, descriptor, ownFd);
    if (descriptor || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        // Opened through the name as given: a descriptor's link leads to an
        // object that may have no path of its own (a pipe, a socket).
        target.kind = Kind::Direct;
        target.path = given;
        if (ownFd >= 0) {
            target.fd = ShareDescriptor(given, ownFd);
        } else {
            target.fd = S_ISSOCK(info.st_mode) ? ConnectSocket(given, given) : OpenForWriting(given, given);
        }
        return target;
    }
    target.exists = true;
    target.mode = info.st_mode & 07777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    if (info.st_nlink > 1) {
        target.kind = Kind::InPlace;
        target.fd = OpenForWriting(given, target.path);
    }
    return target;
}
