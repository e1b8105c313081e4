#ifndef ZANSVM_TOOLS_STATUSTEXT_H
#define ZANSVM_TOOLS_STATUSTEXT_H

#include <string>

#include "interface/ZanStatus.h"

// What the library's status codes mean, for messages.
class StatusText {
public:
    static std::string Meaning(long code);
    // "status CODE (MEANING)"
    static std::string Describe(const ZanSvm::ZanStatus& status);
};

#endif
