#ifndef ZANSVM_TOOLS_NUMBERTEXT_H
#define ZANSVM_TOOLS_NUMBERTEXT_H

#include <string>
#include <string_view>

// Locale-independent number texts for CSV cells.
class NumberText {
public:
    // The text without surrounding blanks (spaces and tabs).
    static std::string_view Trim(std::string_view text);
    // A cell that holds nothing but blanks counts as empty.
    static bool IsBlank(std::string_view text);
    // Parses a whole cell (blanks around it allowed) as a finite decimal
    // number. Hexadecimal, "inf", "nan" and out-of-range values are refused.
    static bool Parse(std::string_view text, double& value);
    // Parses a whole cell (blanks around it allowed) as a decimal integer
    // that fits an int.
    static bool ParseInt(std::string_view text, int& value);
    // The shortest text that reads back to the same double.
    static std::string Format(double value);
    // Fixed-point text with the given number of decimals.
    static std::string Fixed(double value, int decimals);
};

#endif
