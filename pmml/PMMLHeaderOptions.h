#ifndef ZANSVM_PMML_PMMLHEADEROPTIONS_H
#define ZANSVM_PMML_PMMLHEADEROPTIONS_H

#include <string>

// The host's options for the PMML header and the document encoding.
// Empty strings select the defaults.
struct PMMLHeaderOptions {
    bool writeUTF8 = false;
    std::string applicationName;
    std::string applicationVersion;
    std::string copyrightText;
};

#endif
