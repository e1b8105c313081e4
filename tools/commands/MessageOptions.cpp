/*
 * Binds the two message options to the caller's variables, then turns the parsed values into one
 * printer mode. AddTo must run before the parse and Mode after it, and both strings must outlive
 * the parse.
 */
#include "tools/commands/MessageOptions.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdlib>

void MessageOptions::AddTo(CLI::App& command, std::string& progress, bool& quiet) {
    const char* output = "Messages";
    command
        .add_option("--progress", progress,
                    "Progress on standard error: a live line (live), one line per finished stage (lines), "
                    "or live on a terminal and lines otherwise (auto)")
        ->check(CLI::IsMember({"auto", "live", "lines"}))
        ->capture_default_str()
        ->group(output);
    command.add_flag("-q,--quiet", quiet, "Print no progress")->group(output);
}

ProgressPrinter::Mode MessageOptions::Mode(bool quiet, const std::string& progress) {
    if (quiet) return ProgressPrinter::Mode::None;
    if (progress == "live") return ProgressPrinter::Mode::Live;
    if (progress == "lines") return ProgressPrinter::Mode::Lines;
    // Reached for "auto" and for any other text. An unset TERM does not count as dumb, so standard
    // error being a terminal then decides alone.
    const char* term = std::getenv("TERM");
    const bool dumb = term != nullptr && std::string(term) == "dumb";
    return ::isatty(STDERR_FILENO) && !dumb ? ProgressPrinter::Mode::Live : ProgressPrinter::Mode::Lines;
}
