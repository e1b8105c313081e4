/*
 * Converts between numbers and text. Both parsers trim spaces and tabs, drop one leading plus sign
 * and must use up all the remaining text; they set the result only on success, so a caller's
 * default survives a false return.
 */
#include "tools/runtime/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

// The result points into the caller's text and must not outlive it.
std::string_view NumberText::Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}

bool NumberText::IsBlank(std::string_view text) { return Trim(text).empty(); }

bool NumberText::Parse(std::string_view text, double& value) {
    // A lone digit, most often the "0" of an absent LIBSVM entry: the same
    // value as from_chars gives, without its setup.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
        value = static_cast<double>(text[0] - '0');
        return true;
    }
    std::string_view t = Trim(text);
    // from_chars takes no leading '+', which people do write.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return false;
    double v = 0.0;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, v, std::chars_format::general);
    // The whole text must be a number, so "1.5x" fails; from_chars does accept "inf" and "nan",
    // which the finite check refuses.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool NumberText::ParseInt(std::string_view text, int& value) {
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return false;
    int v = 0;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, v);
    // "7.0" stops at the point and fails, and a value outside the range of int is reported through
    // ec.
    if (ec != std::errc() || ptr != end) return false;
    value = v;
    return true;
}

std::string NumberText::Format(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1".
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, ptr);
}

std::string NumberText::Fixed(double value, int decimals) {
    char buffer[64];
    // Rounds to the given number of digits: 3.14159 with 2 decimals gives "3.14".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}
