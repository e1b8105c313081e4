// zansvm: train, score and export support vector machines from CSV files.

#include <CLI/CLI.hpp>

#include <iostream>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "tools/commands/ManPage.h"
#include "tools/commands/Options.h"
#include "tools/commands/ScoreCommand.h"
#include "tools/commands/Suggestions.h"
#include "tools/commands/TrainCommand.h"
#include "tools/commands/TuneCommand.h"
#include "tools/commands/TuneOptions.h"
#include "tools/runtime/ToolError.h"

#ifndef ZANSVM_TOOL_VERSION
#define ZANSVM_TOOL_VERSION "1.0.0"
#endif

namespace {

// A kernel matrix, its square copy and the solver's buffers of a few
// thousand rows are allocated and freed once per gamma and fold. By
// default glibc maps each such block afresh and unmaps it when freed, so
// every one costs its page faults, zeroing and (with threads running) the
// unmapping's cross-processor flushes again. Kept in the heap up to 32 MiB
// (glibc's largest threshold), freed blocks serve the next ones.
void KeepFreedBlocks() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    KeepFreedBlocks();
    CLI::App app{"zansvm: support vector machines (C-SVC and epsilon-SVR) trained from CSV files", "zansvm"};
    app.set_version_flag("--version", std::string("zansvm ") + ZANSVM_TOOL_VERSION);
    app.require_subcommand(1, 1);
    app.footer("Run 'zansvm train --help', 'zansvm score --help' or 'zansvm tune --help' for the options of each.");
    CLI::App* train = app.add_subcommand(
        "train", "Train a model from a CSV file; optionally score a CSV file and write the model as PMML");
    Options options;
    options.AddTo(*train);
    CLI::App* score = app.add_subcommand(
        "score", "Score a CSV file with a model stored as PMML (by `train --pmml`), without training");
    ScoreOptions scoreOptions;
    scoreOptions.AddTo(*score);
    CLI::App* tune = app.add_subcommand(
        "tune", "Search C, gamma (and epsilon) by k-fold cross-validation on every core; print the best and its "
                "train command");
    TuneOptions tuneOptions;
    tuneOptions.AddTo(*tune);

    Options::RefuseEmptyValues(app);

    int written = 0;
    const std::string version = std::string("zansvm ") + ZANSVM_TOOL_VERSION;
    if (ManPage::Handle(app, std::vector<std::string>(argv + 1, argv + argc), version, std::cerr, written)) {
        return written;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Suggestions::ReportUsageError(app, e.what(), std::vector<std::string>(argv + 1, argv + argc), std::cerr);
        return ExitStatus::UsageError;
    }

    try {
        if (score->parsed()) return ScoreCommand(scoreOptions, std::cout, std::cerr).Run();
        if (tune->parsed()) return TuneCommand(tuneOptions, std::cout, std::cerr).Run();
        TrainCommand command(options, std::cout, std::cerr);
        return command.Run();
    } catch (const ToolError& e) {
        std::cerr << "zansvm: " << (e.GetExitStatus() == ExitStatus::LibraryError ? "error: " : "") << e.what()
                  << std::endl;
        return e.GetExitStatus();
    } catch (const std::bad_alloc&) {
        std::cerr << "zansvm: error: out of memory" << std::endl;
        return ExitStatus::LibraryError;
    } catch (const std::exception& e) {
        std::cerr << "zansvm: error: " << e.what() << std::endl;
        return ExitStatus::LibraryError;
    }
}
