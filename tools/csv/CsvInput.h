#ifndef ZANSVM_TOOLS_CSVINPUT_H
#define ZANSVM_TOOLS_CSVINPUT_H

#include <cstddef>
#include <string>

// Reads the bytes of a data file (CSV or LIBSVM), which may be a pipe or another special file.
// A blocking open or read that a SIGINT or SIGTERM interrupts (CancelWatch
// receives the signals) ends the read, which then tells its caller so;
// what that means for the command is the caller's to decide. A line, or a quoted cell running over lines, longer than the
// limit is refused (exit status 2) with the line it starts on as soon as it
// passes the limit, so that an endless source such as /dev/zero ends too.
class CsvInput {
public:
    static constexpr std::size_t kDefaultMaxLineBytes = std::size_t{64} << 20;

    // False when a signal interrupted the read; `content` then holds part
    // of the file or nothing. The path `-` reads standard input. Without
    // `quotedFields` (a LIBSVM file) a quote opens no field over lines.
    static bool Read(const std::string& path, std::string& content,
                     std::size_t maxLineBytes = kDefaultMaxLineBytes, bool quotedFields = true);
};

#endif
