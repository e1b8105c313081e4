#ifndef ZANSVM_TOOLS_SCORECOMMAND_H
#define ZANSVM_TOOLS_SCORECOMMAND_H

#include <memory>
#include <ostream>
#include <string>

#include "evaluator/SVMDocumentModel.h"
#include "tools/commands/ScoreOptions.h"

class RunSummary;
class ScoringPass;

// `zansvm score`: scores the records of a data file (CSV or LIBSVM) with a model read from a
// PMML document through the evaluator library; nothing is trained. The
// document and the data file are checked before anything is written, and the
// predictions file appears only when every record has been through.
class ScoreCommand {
public:
    ScoreCommand(const ScoreOptions& options, std::ostream& out, std::ostream& err);

    // The exit status. Throws ToolError for usage and input errors.
    int Run();

private:
    // Refuses a second `-` and an output over an input.
    void CheckOutputPath() const;
    // Throws ToolError (exit status 2) for a document that cannot score;
    // empty and `cancelled` when a signal ended reading standard input.
    std::unique_ptr<const SVMDocumentModel> ReadModel(bool& cancelled) const;
    // The model file for messages.
    std::string ModelName() const;
    void WriteSummary(RunSummary& summary, const SVMDocumentModel& model, const ScoringPass& pass,
                      std::ostream& out) const;

    const ScoreOptions& fOptions;
    std::ostream& fOut;
    std::ostream& fErr;
};

#endif
