/*
 * Pairs the message of a std::runtime_error with the exit status the tool ends with.
 */
#include "tools/runtime/ToolError.h"

ToolError::ToolError(int exitStatus, const std::string& message)
    : std::runtime_error(message), fExitStatus(exitStatus) {}

int ToolError::GetExitStatus() const { return fExitStatus; }

ToolError ToolError::Input(const std::string& message) { return ToolError(ExitStatus::UsageError, message); }
