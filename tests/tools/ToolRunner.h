#ifndef ZANSVM_TESTS_TOOLS_TOOLRUNNER_H
#define ZANSVM_TESTS_TOOLS_TOOLRUNNER_H

// Runs the zansvm executable as a child process and collects what it prints.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    int exitCode = -1;    // -1 when the tool died from a signal
    int termSignal = 0;   // the signal that killed it, 0 otherwise
    bool interrupted = false;  // the signal was sent
    std::string out;      // standard output (on a pty: everything)
    std::string err;
};

struct RunOptions {
    std::string workDir;       // the child's working directory
    std::string interruptWhen; // send the signal once standard error holds this text
    bool interruptWhenBlocked = false;  // send the signal once the tool sleeps in a system call
    int signal = SIGINT;
    unsigned long long addressSpaceLimit = 0;  // the child's RLIMIT_AS in bytes; 0: none
    bool pty = false;          // run on a pseudo-terminal
    int timeoutSeconds = 540;
    bool withStdin = false;    // feed stdinText through a pipe instead of /dev/null
    std::string stdinText;
};

// Writes the text into a pipe from a child of its own, so that the tool
// reads a pipe of any size; the read end, or -1.
inline int StdinPipe(const std::string& text, pid_t& writerPid) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    writerPid = writer;
    if (writer < 0) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

inline std::vector<char*> Argv(const std::vector<std::string>& args, std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(ZANSVM_TOOL_PATH);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Whether the process sleeps (state S in /proc): waits for a pipe, say.
inline bool Sleeping(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) return false;
    buffer[n] = '\0';
    const char* end = std::strrchr(buffer, ')');  // the command name may hold blanks
    return end != nullptr && end[1] == ' ' && end[2] == 'S';
}

inline void Finish(pid_t pid, RunResult& r) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
}

inline RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(args, storage);
    RunResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);

    if (options.pty) {
        int master = -1;
        struct winsize size {};
        size.ws_col = 120;
        size.ws_row = 40;
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        char buffer[4096];
        for (;;) {
            struct pollfd p {master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;  // EIO once the child has gone
                r.out.append(buffer, static_cast<std::size_t>(n));
            }
            if (std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
        }
        close(master);
        Finish(pid, r);
        return r;
    }

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return r;
    pid_t writer = -1;
    const int stdinFd = options.withStdin ? StdinPipe(options.stdinText, writer) : -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        const int input = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY);
        if (input >= 0) dup2(input, STDIN_FILENO);
        if (options.addressSpaceLimit > 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.addressSpaceLimit);
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (stdinFd >= 0) close(stdinFd);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int openCount = 2;
    char buffer[4096];
    while (openCount > 0) {
        if (poll(fds, 2, 100) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --openCount;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        const bool textSeen = !options.interruptWhen.empty() && r.err.find(options.interruptWhen) != std::string::npos;
        if (!r.interrupted && (textSeen || (options.interruptWhenBlocked && Sleeping(pid)))) {
            kill(pid, options.signal);
            r.interrupted = true;
        }
        if (std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
    }
    Finish(pid, r);
    // The stdin writer has ended, or ends on the pipe the tool closed.
    if (writer > 0) {
        while (waitpid(writer, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return r;
}

}  // namespace tooltest

#endif
