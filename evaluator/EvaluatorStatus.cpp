/*
 * Stores a refusal's code, line and message, and formats them as one text.
 */
#include "evaluator/EvaluatorStatus.h"

#include <utility>

EvaluatorStatus::EvaluatorStatus(Code code, long line, std::string message)
    : fCode(code), fLine(line), fMessage(std::move(message)) {}

std::string EvaluatorStatus::Text(const std::string& source) const {
    std::string text = source;
    // A line of 0 adds nothing.
    if (fLine > 0) text += ":" + std::to_string(fLine);
    return text + ": " + fMessage;
}
