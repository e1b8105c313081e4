#include "tools/csv/CsvInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ToolError.h"

namespace {

// Follows the lines and fields of the bytes as they arrive, to measure the
// running line and cell without parsing the text twice.
class LengthGuard {
public:
    LengthGuard(const std::string& path, std::size_t limit, bool quotedFields)
        : fPath(path), fLimit(limit), fQuoted(quotedFields) {}

    void Feed(const char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size) {
            // Runs of bytes that change no state are counted at once.
            if (!fQuoteSeen && !fAfterCr) {
                std::size_t j = i;
                if (fInQuotes) {
                    while (j < size && !IsQuotedStop(data[j])) ++j;
                } else {
                    while (j < size && !IsPlainStop(data[j])) ++j;
                }
                if (j > i) {
                    fLineBytes += j - i;
                    fCellBytes += j - i;
                    if (!fInQuotes) fCellStart = false;
                    CheckLimits();
                    i = j;
                    continue;
                }
            }
            Step(data[i++]);
        }
    }

private:
    void Step(char c) {
        if (fQuoteSeen) {
            fQuoteSeen = false;
            if (c == '"') {  // a doubled quote inside the quoted field
                Grow();
                return;
            }
            fInQuotes = false;
        }
        if (c == '\n' && fAfterCr) {  // the LF of a CRLF
            fAfterCr = false;
            if (fInQuotes) Grow();
            return;
        }
        fAfterCr = c == '\r';
        const bool lineBreak = c == '\n' || c == '\r';
        if (lineBreak) ++fLine;
        if (fInQuotes) {
            if (c == '"') {
                fQuoteSeen = true;
            } else if (lineBreak) {
                fLineBytes = 0;
            } else {
                ++fLineBytes;
            }
            Grow();
            return;
        }
        if (lineBreak || c == ',') {
            if (lineBreak) fLineBytes = 0;
            fCellBytes = 0;
            fCellStart = true;
            fCellLine = fLine;
            if (c == ',' && ++fLineBytes > fLimit) Refuse(fLine, "the line is longer than");
            return;
        }
        if (c == '"' && fCellStart && fQuoted) fInQuotes = true;
        fCellStart = false;
        ++fLineBytes;
        Grow();
    }

    static bool IsQuotedStop(char c) { return c == '"' || c == '\n' || c == '\r'; }
    static bool IsPlainStop(char c) { return c == '"' || c == '\n' || c == '\r' || c == ','; }

    void Grow() {
        ++fCellBytes;
        CheckLimits();
    }

    void CheckLimits() const {
        if (fLineBytes > fLimit) Refuse(fLine, "the line is longer than");
        if (fCellBytes > fLimit) Refuse(fCellLine, "the quoted field that starts on this line is longer than");
    }

    [[noreturn]] void Refuse(std::size_t line, const char* what) const {
        throw ToolError::Input(fPath + ":" + std::to_string(line) + ": " + what + " " +
                               std::to_string(fLimit >> 20) + " MB (" + std::to_string(fLimit) +
                               " bytes); this is no " + (fQuoted ? "CSV" : "LIBSVM") + " file the tool can read");
    }

    const std::string& fPath;
    const std::size_t fLimit;
    const bool fQuoted;  // false: a quote is a byte like any other
    std::size_t fLine = 1;
    std::size_t fCellLine = 1;
    std::size_t fLineBytes = 0;
    std::size_t fCellBytes = 0;
    bool fInQuotes = false;
    bool fQuoteSeen = false;
    bool fAfterCr = false;
    bool fCellStart = true;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fFd(fd) {}
    ~Descriptor() {
        if (fFd >= 0) ::close(fFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

}  // namespace

bool CsvInput::Read(const std::string& path, std::string& content, std::size_t maxLineBytes, bool quotedFields) {
    const bool standard = StandardStreams::IsDash(path);
    const std::string name = standard ? StandardStreams::kInputName : path;
    struct stat info {};
    if ((standard ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info)) != 0) {
        throw ToolError::Input(name + ": cannot open: " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw ToolError::Input(name + ": is a directory, not a " + (quotedFields ? "CSV" : "LIBSVM") + " file");

    // The signal handlers do not restart calls: a signal while a pipe waits
    // for a writer or for data ends the call with EINTR, checked here.
    int fd = standard ? ::dup(STDIN_FILENO) : -1;
    while (fd < 0) {
        if (standard) throw ToolError::Input(name + ": cannot open: " + std::strerror(errno));
        if (CancelWatch::ReceivedSignal()) return false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != EINTR) throw ToolError::Input(path + ": cannot open: " + std::strerror(errno));
    }
    const Descriptor file(fd);

    LengthGuard guard(name, maxLineBytes, quotedFields);
    // Read straight into the content: a regular file in one call (its size
    // and one byte more, to see its end), anything else in growing chunks.
    // A separate buffer would be zeroed, faulted in and copied again.
    const bool regular = S_ISREG(info.st_mode) && info.st_size > 0;
    content.assign(regular ? static_cast<std::size_t>(info.st_size) + 1 : std::size_t{1} << 16, '\0');
    std::size_t used = 0;
    for (;;) {
        if (CancelWatch::ReceivedSignal()) return false;
        if (used == content.size()) content.resize(2 * content.size());
        const ssize_t n = ::read(file.Get(), &content[used], content.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ToolError::Input(name + ": read error: " + std::strerror(errno));
        }
        const auto size = static_cast<std::size_t>(n);
        guard.Feed(content.data() + used, size);
        used += size;
    }
    content.resize(used);
    return true;
}
