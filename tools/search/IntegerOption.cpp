/*
 * Turns option text into an integer within bounds, or throws an error that shows the text and
 * spells out the accepted range.
 */
#include "tools/search/IntegerOption.h"

#include <climits>

#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"

int IntegerOption::Parse(const std::string& option, const std::string& text, int min, int max) {
    int value = 0;
    if (NumberText::ParseInt(text, value) && value >= min && value <= max) return value;
    // Blank text is quoted untrimmed, so the message still shows something.
    const std::string shown = NumberText::Trim(text).empty() ? "\"" + text + "\"" : std::string(NumberText::Trim(text));
    // INT_MAX as the maximum stands for no upper bound.
    const std::string range = max == INT_MAX ? "an integer >= " + std::to_string(min)
                                             : "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    throw ToolError::Input(option + " " + shown + " is refused: the accepted range is " + range);
}
