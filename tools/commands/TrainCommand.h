#ifndef ZANSVM_TOOLS_TRAINCOMMAND_H
#define ZANSVM_TOOLS_TRAINCOMMAND_H

#include <ostream>

#include "tools/commands/Options.h"

class ProgressPrinter;

// `zansvm train`: reads the CSV files, builds the model through the
// library's exported interface, and exports, scores and reports on request.
// Every input is checked and every output file opened before the build, so
// a mistake shows before a long training run. Outputs are put in place only
// when everything succeeded.
class TrainCommand {
public:
    TrainCommand(const Options& options, std::ostream& out, std::ostream& err);

    // The exit status. Throws ToolError for usage, input and library errors.
    int Run();

private:
    void CheckOutputPaths() const;
    int Cancelled(ProgressPrinter& progress) const;

    const Options& fOptions;
    std::ostream& fOut;
    std::ostream& fErr;
};

#endif
