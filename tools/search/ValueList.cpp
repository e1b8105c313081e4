/*
 * Turns the text of an option into a vector of positive doubles, either from a comma list or from
 * a three-part range. Colons decide which: without one the text is a list, otherwise it must split
 * into exactly three parts. Each item or range end is parsed and checked first; a range then gets
 * its count, and only after that its values. Every refusal goes through one helper that throws
 * with the option, the text and the syntax.
 */
#include "tools/search/ValueList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"

namespace {

const char* const kSyntax =
    "a list V1,V2,... or a range LO:HI:xF (F > 1), B^E1:B^E2:S (S > 0) or LO:HI:+S (S > 0), "
    "every value finite and > 0";

// Base and exponent are kept beside the result because a plain-step range walks the exponents;
// they mean something only when isPower is set.
struct Value {
    double value = 0.0;
    bool isPower = false;
    double base = 0.0;
    double exponent = 0.0;
};

[[noreturn]] void Refuse(const std::string& option, const std::string& text, const std::string& why) {
    throw ToolError::Input(option + " " + text + " is refused: " + why + "; the accepted syntax is " + kSyntax);
}

// Empty parts are kept, so "1,,2" gives three parts and the blank one can be refused. Text without
// the separator gives one part.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool ParseValue(const std::string& text, Value& out) {
    const std::size_t caret = text.find('^');
    if (caret == std::string::npos) {
        out.isPower = false;
        return NumberText::Parse(text, out.value);
    }
    out.isPower = true;
    if (!NumberText::Parse(text.substr(0, caret), out.base) ||
        !NumberText::Parse(text.substr(caret + 1), out.exponent) || !(out.base > 0.0)) {
        // A positive base keeps pow real for fractional exponents; "2^-3" gives 0.125.
        return false;
    }
    out.value = std::pow(out.base, out.exponent);
    return true;
}

void CheckValue(const std::string& option, const std::string& text, const std::string& item, double value) {
    if (!std::isfinite(value) || !(value > 0.0)) {
        Refuse(option, text, std::string(NumberText::Trim(item)) + " is not finite and > 0");
    }
}

std::string Short(double v) {
    char buffer[32];
    // Four significant digits, so a label can be rounder than its value: 0.123456 becomes
    // "0.1235".
    std::snprintf(buffer, sizeof buffer, "%.4g", v);
    return buffer;
}

// "2^-3": the base as written in `first`, with the exponent.
std::string PowerText(const std::string& first, double exponent) {
    const std::string written(NumberText::Trim(first));
    char buffer[32];
    // Rounding can leave a tiny remainder where zero is meant, as in -0.3 + 0.1 * 3; it is written
    // as 0.
    std::snprintf(buffer, sizeof buffer, "%.6g", std::fabs(exponent) < 1e-12 ? 0.0 : exponent);
    return written.substr(0, written.find('^')) + "^" + buffer;
}

}  // namespace

std::vector<double> ValueList::Parse(const std::string& option, const std::string& text,
                                     std::vector<std::string>* labels) {
    // Blank text is shown in quotes so that the message still has something visible to name.
    const std::string shown = NumberText::Trim(text).empty() ? "\"" + text + "\"" : std::string(NumberText::Trim(text));
    std::vector<double> values;
    const std::vector<std::string> range = SplitOn(text, ':');
    if (range.size() == 1) {
        for (const std::string& item : SplitOn(text, ',')) {
            Value v;
            if (NumberText::IsBlank(item)) Refuse(option, shown, "an empty value");
            if (!ParseValue(item, v)) Refuse(option, shown, "\"" + item + "\" is no number");
            CheckValue(option, shown, item, v.value);
            // Numbers are compared, not spellings, so "8" and "2^3" count as the same value.
            if (std::find(values.begin(), values.end(), v.value) != values.end()) {
                Refuse(option, shown, std::string(NumberText::Trim(item)) + " is listed twice");
            }
            values.push_back(v.value);
            // Labels are appended without clearing the vector, and a later refusal leaves those
            // already added.
            if (labels) labels->emplace_back(NumberText::Trim(item));
            if (values.size() > kMaxValues) Refuse(option, shown, "more than 1000 values");
        }
        return values;
    }
    if (range.size() != 3) Refuse(option, shown, "a range has three parts LO:HI:STEP");
    Value lo, hi;
    if (!ParseValue(range[0], lo)) Refuse(option, shown, "\"" + range[0] + "\" is no number");
    if (!ParseValue(range[1], hi)) Refuse(option, shown, "\"" + range[1] + "\" is no number");
    CheckValue(option, shown, range[0], lo.value);
    CheckValue(option, shown, range[1], hi.value);
    // Equal ends pass and give a single value.
    if (!(lo.value <= hi.value)) Refuse(option, shown, "the range's start is above its end");

    const std::string step(NumberText::Trim(range[2]));
    double by = 0.0;
    const bool multiply = !step.empty() && step[0] == 'x';
    const bool add = !step.empty() && step[0] == '+';
    if (!NumberText::Parse(multiply || add ? step.substr(1) : step, by)) {
        Refuse(option, shown, "the step \"" + range[2] + "\" is no number");
    }
    // The count first, so that a tiny step is refused before any value is made.
    double count = 0.0;
    const double slack = 1e-9;
    if (multiply) {
        if (!(by > 1.0)) Refuse(option, shown, "the factor of a range LO:HI:xF must be > 1");
        // The slack keeps the last step when the quotient lands just below a whole number:
        // 1e-3:1e3:x10 has 6 steps, hence 7 values.
        count = std::floor(std::log(hi.value / lo.value) / std::log(by) + slack) + 1.0;
    } else if (add) {
        if (!(by > 0.0)) Refuse(option, shown, "the step of a range LO:HI:+S must be > 0");
        // Steps plus the start: 0.05:0.5:+0.05 has 9 steps, hence 10 values.
        count = std::floor((hi.value - lo.value) / by + slack) + 1.0;
    } else {
        if (!lo.isPower || !hi.isPower || lo.base != hi.base) {
            Refuse(option, shown, "a range with a plain step S needs both ends as powers of one base, B^E1:B^E2:S");
        }
        if (!(by > 0.0)) Refuse(option, shown, "the exponent step of a range B^E1:B^E2:S must be > 0");
        // Counted in exponents: 2^-5:2^15:2 gives 20 / 2 + 1 = 11 values.
        count = std::floor((hi.exponent - lo.exponent) / by + slack) + 1.0;
    }
    // Written negated so that a NaN count is refused too, and placed before the cast because
    // converting too large a double is undefined.
    if (!(count <= static_cast<double>(kMaxValues))) Refuse(option, shown, "more than 1000 values");
    const std::size_t n = static_cast<std::size_t>(count);
    for (std::size_t k = 0; k < n; ++k) {
        const double i = static_cast<double>(k);
        double v = 0.0;
        if (multiply) {
            // Each value is computed from the start and its index, so rounding errors do not pile
            // up from step to step.
            v = lo.value * std::pow(by, i);
        } else if (add) {
            v = lo.value + by * i;
        } else {
            v = std::pow(lo.base, lo.exponent + by * i);
        }
        // The end as written, not its rounded neighbour.
        if (k + 1 == n && std::fabs(v - hi.value) <= slack * hi.value) v = hi.value;
        CheckValue(option, shown, range[1], v);
        // A step below the precision of the start adds nothing: 1 + 1e-17 is still 1, which would
        // repeat a value.
        if (!values.empty() && !(v > values.back())) Refuse(option, shown, "the step is too small to advance");
        values.push_back(v);
        if (labels) labels->push_back(multiply || add ? Short(v) : PowerText(range[0], lo.exponent + by * i));
    }
    return values;
}
