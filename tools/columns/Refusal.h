#ifndef ZANSVM_TOOLS_REFUSAL_H
#define ZANSVM_TOOLS_REFUSAL_H

#include <string>

// Why a record could not be given to the library. Records refused for the
// same key are counted together.
struct Refusal {
    std::string key;
    std::string example;
};

#endif
