#ifndef ZANSVM_TOOLS_VALUELIST_H
#define ZANSVM_TOOLS_VALUELIST_H

#include <cstddef>
#include <string>
#include <vector>

// The values of a search axis (--C, --gamma, --epsilon of `zansvm tune`),
// written as one of:
//   V1,V2,...       a list, e.g. 0.1,1,10
//   LO:HI:xF        LO, LO*F, LO*F^2, ... up to HI, e.g. 1e-3:1e3:x10 (F > 1)
//   B^E1:B^E2:S     B^E1, B^(E1+S), ... up to B^E2, e.g. 2^-5:2^15:2 (S > 0)
//   LO:HI:+S        LO, LO+S, LO+2S, ... up to HI, e.g. 0.05:0.5:+0.05 (S > 0)
// A value is a decimal number or a power B^E (B > 0). Every value must be
// finite and > 0; a list holds each value once; an axis holds at most
// kMaxValues values. The end HI is reached within a relative 1e-9.
class ValueList {
public:
    static constexpr std::size_t kMaxValues = 1000;

    // Throws ToolError (exit status 2) naming the option and the syntax.
    // With labels, also each value as written: a list's items as given, a
    // range of powers as B^E, other ranges' values as numbers.
    static std::vector<double> Parse(const std::string& option, const std::string& text,
                                     std::vector<std::string>* labels = nullptr);
};

#endif
