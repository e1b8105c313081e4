#ifndef ZANSVM_TOOLS_MESSAGEOPTIONS_H
#define ZANSVM_TOOLS_MESSAGEOPTIONS_H

#include <string>

#include "tools/runtime/ProgressPrinter.h"

namespace CLI {
class App;
}

// --progress and -q,--quiet, the same on every command.
class MessageOptions {
public:
    // Declares both in the group "Messages".
    static void AddTo(CLI::App& command, std::string& progress, bool& quiet);
    // None when quiet; auto is live on a terminal (not TERM=dumb), lines otherwise.
    static ProgressPrinter::Mode Mode(bool quiet, const std::string& progress);
};

#endif
