#ifndef ZANSVM_TOOLS_TOOLERROR_H
#define ZANSVM_TOOLS_TOOLERROR_H

#include <stdexcept>
#include <string>

// Exit statuses of the tool.
namespace ExitStatus {
inline constexpr int OK = 0;
inline constexpr int LibraryError = 1;
inline constexpr int UsageError = 2;
inline constexpr int Cancelled = 130;
}  // namespace ExitStatus

// An error that ends the tool: the message is shown to the user as it is and
// the tool exits with the given status.
class ToolError : public std::runtime_error {
public:
    ToolError(int exitStatus, const std::string& message);
    int GetExitStatus() const;

    // A usage or input error (exit status 2).
    static ToolError Input(const std::string& message);

private:
    int fExitStatus;
};

#endif
