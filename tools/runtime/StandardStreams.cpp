/*
 * Handles `-` as a file name: CheckOneDash refuses two uses of one stream, and ReadAll collects
 * standard input in memory, watching for cancellation between reads.
 */
#include "tools/runtime/StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/ToolError.h"

void StandardStreams::CheckOneDash(const Named& files, const char* stream) {
    const std::string* first = nullptr;
    for (const auto& [option, path] : files) {
        if (!IsDash(path)) continue;
        if (first == nullptr) {
            first = &option;
            continue;
        }
        throw ToolError::Input(*first + " - and " + option + " - are refused together: only one file can be " +
                               stream);
    }
}

bool StandardStreams::ReadAll(std::string& content, std::size_t limit) {
    content.clear();
    std::vector<char> buffer(std::size_t{1} << 16);
    // An input longer than `limit` ends the loop with content.size() above `limit`, which the
    // caller must test.
    while (content.size() <= limit) {
        if (CancelWatch::ReceivedSignal()) return false;
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            // Back to the top, where the signal check tells a cancellation from a harmless
            // interruption.
            if (errno == EINTR) continue;
            throw ToolError::Input(std::string(kInputName) + ": read error: " + std::strerror(errno));
        }
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}
