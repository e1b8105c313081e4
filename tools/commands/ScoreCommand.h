#ifndef ZANSVM_TOOLS_SCORECOMMAND_H
#define ZANSVM_TOOLS_SCORECOMMAND_H

#include <memory>
#include <ostream>

#include "evaluator/SVMDocumentModel.h"
#include "tools/commands/ScoreOptions.h"

// `zansvm score`: scores the records of a CSV file with a model read from a
// PMML document through the evaluator library; nothing is trained. The
// document and the data file are checked before anything is written, and the
// predictions file appears only when every record has been through.
class ScoreCommand {
public:
    ScoreCommand(const ScoreOptions& options, std::ostream& out, std::ostream& err);

    // The exit status. Throws ToolError for usage and input errors.
    int Run();

private:
    void CheckOutputPath() const;
    // Throws ToolError (exit status 2) for a document that cannot score.
    std::unique_ptr<const SVMDocumentModel> ReadModel() const;

    const ScoreOptions& fOptions;
    std::ostream& fOut;
    std::ostream& fErr;
};

#endif
