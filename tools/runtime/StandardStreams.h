#ifndef ZANSVM_TOOLS_STANDARDSTREAMS_H
#define ZANSVM_TOOLS_STANDARDSTREAMS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// `-` as a file name: standard input for a file read, standard output for a
// file written.
namespace StandardStreams {

inline constexpr const char* kDash = "-";
// How messages name the streams.
inline constexpr const char* kInputName = "standard input";
inline constexpr const char* kOutputName = "standard output";

inline bool IsDash(const std::string& path) { return path == kDash; }

// Pairs of an option and its file name, in the order of the command line.
using Named = std::vector<std::pair<std::string, std::string>>;

// Throws ToolError (exit status 2) naming both options when two of them are
// `-`: one stream cannot carry two files.
void CheckOneDash(const Named& files, const char* stream);

// Reads standard input whole, at most `limit` bytes and one more (so that
// the caller sees a longer input). False when a SIGINT or SIGTERM came.
// Throws ToolError (exit status 2) when it cannot be read.
bool ReadAll(std::string& content, std::size_t limit);

}  // namespace StandardStreams

#endif
