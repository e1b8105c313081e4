// The whole tool in process: an input is a command line (one argument a
// line) and, after a NUL byte, the CSV file it reads. The options are
// declared and parsed as the tool's main does, empty values refused, and
// `train` runs; a model it wrote is then scored again with `score`. `score`
// runs, and so does `tune` with a small grid (see SmallSearch). Names
// starting with @ are files in a private folder: @data the CSV text, @link a
// symbolic link to linked.csv, any other a file that does not exist yet.
// Other arguments naming a path (holding a slash, or "-") are not run, and
// the commands run in the private folder: nothing outside it is touched.
// Faults: any exception other than ToolError, an exit status other than 0, 1
// or 2, an output missing after success, and, after a failure, an output
// that was written or a temporary file left behind.

#include <CLI/CLI.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands/Options.h"
#include "tools/commands/ScoreCommand.h"
#include "tools/commands/ScoreOptions.h"
#include "tools/commands/TrainCommand.h"
#include "tools/commands/TuneCommand.h"
#include "tools/commands/TuneOptions.h"
#include "tools/runtime/ToolError.h"
#include "tools/search/ValueList.h"

namespace fs = std::filesystem;

namespace {

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_tool: %s\n", what);
    std::abort();
}

// libFuzzer ends with _Exit, which runs no cleanup: the folder is named by
// the process, and one left by a process that has gone is removed here.
const fs::path& Folder() {
    static const fs::path folder = [] {
        const std::string prefix = "zansvm-fuzz-tool-";
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
        }
        const fs::path made = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        fs::remove_all(made, ignored);
        Require(::mkdir(made.c_str(), 0700) == 0, "no private folder");
        Require(::chdir(made.c_str()) == 0, "the private folder cannot be entered");
        return made;
    }();
    return folder;
}

// Empties the folder and writes the CSV text and the link.
void Prepare(const std::string& csv) {
    for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
    std::ofstream(Folder() / "data.csv", std::ios::binary) << csv;
    fs::create_symlink("linked.csv", Folder() / "link");
}

// Every entry of the folder other than the inputs.
std::vector<std::string> Outputs() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        if (name != "data.csv" && name != "link") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The command line; empty when an argument names a path outside the folder.
std::vector<std::string> Arguments(const std::string& text, std::vector<std::string>& outputs) {
    std::vector<std::string> args{"zansvm"};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line) && args.size() < 64;) {
        if (line.find('/') != std::string::npos || line == "-") return {};
        if (line.size() > 1 && line[0] == '@') {
            const std::string name = line.substr(1);
            if (name == "data") {
                line = (Folder() / "data.csv").string();
            } else {
                line = (Folder() / name).string();
                outputs.push_back(name == "link" ? "linked.csv" : name);
            }
        }
        args.push_back(line);
    }
    return args;
}

// Whether a search is small enough to run within a fraction of a second:
// --C given, at most 8 points and 24 fold builds, at most 4 threads. A larger
// one (every search of the default grid) is only parsed. Values the search
// refuses it refuses before any build, so such a search runs.
bool SmallSearch(const TuneOptions& o) {
    if (o.cValues.empty()) return false;
    const auto number = [](const std::string& text, long otherwise) {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        return text.empty() || *end != 0 ? otherwise : value;
    };
    if (number(o.jobs, 1) > 4 || o.jobs.empty()) return false;
    try {
        const std::size_t points = ValueList::Parse("--C", o.cValues).size() *
                                   (o.gammaGiven ? ValueList::Parse("--gamma", o.gammaValues).size()
                                                 : (o.model.kernel == "linear" ? 1u : 5u)) *
                                   (o.epsilonGiven ? ValueList::Parse("--epsilon", o.epsilonValues).size() : 1u);
        const long folds = std::max(number(o.folds, 2), 2L);
        return points <= 8 && folds <= 24 && points * static_cast<std::size_t>(folds) <= 24;
    } catch (const ToolError&) {
        return true;
    }
}

// Parses and runs one command line as main does; the exit status. A search
// too large to run is only parsed: then parsedOnly is set.
int Run(std::vector<std::string> args, bool& parsedOnly) {
    parsedOnly = false;
    CLI::App app{"zansvm", "zansvm"};
    app.require_subcommand(1, 1);
    Options options;
    options.AddTo(*app.add_subcommand("train", ""));
    ScoreOptions scoreOptions;
    CLI::App* score = app.add_subcommand("score", "");
    scoreOptions.AddTo(*score);
    TuneOptions tuneOptions;
    CLI::App* tune = app.add_subcommand("tune", "");
    tuneOptions.AddTo(*tune);
    Options::RefuseEmptyValues(app);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        if (tune->parsed()) {
            parsedOnly = !SmallSearch(tuneOptions);
            return parsedOnly ? 0 : TuneCommand(tuneOptions, out, err).Run();
        }
        if (score->parsed()) return ScoreCommand(scoreOptions, out, err).Run();
        return TrainCommand(options, out, err).Run();
    } catch (const CLI::ParseError&) {
        return ExitStatus::UsageError;
    } catch (const ToolError& e) {
        Require(*e.what() != '\0', "a tool error without a message");
        return e.GetExitStatus();
    }
}

void Check(int status, const std::vector<std::string>& expected, const std::vector<std::string>& before) {
    Require(status == 0 || status == 1 || status == 2, "an exit status other than 0, 1 or 2");
    const std::vector<std::string> found = Outputs();
    for (const std::string& name : found) {
        Require(name.find(".zansvm-tmp-") == std::string::npos, "a temporary file was left behind");
    }
    if (status != 0) {
        Require(found == before, "a failed command changed an output");
        return;
    }
    for (const std::string& name : expected) {
        // An option given twice is refused; one given once writes its file.
        if (std::count(expected.begin(), expected.end(), name) == 1) {
            Require(fs::exists(Folder() / name) || name == "linked.csv", "an output of a successful command is missing");
        }
    }
}

// Runs the command line; after a successful train, the model it wrote scores the data again.
void RunAndCheck(const std::vector<std::string>& args, const std::vector<std::string>& outputs) {
    bool parsedOnly = false;
    if (args.size() < 2 || args[1] != "train") {
        const int status = Run(args, parsedOnly);
        Check(status, parsedOnly ? std::vector<std::string>{} : outputs, {});
        return;
    }
    const int status = Run(args, parsedOnly);
    Check(status, outputs, {});
    const fs::path model = Folder() / "m.pmml";
    if (status != 0 || !fs::exists(model)) return;
    const std::vector<std::string> before = Outputs();
    const fs::path predictions = Folder() / "p.csv";
    std::vector<std::string> scored{"zansvm", "score", "--model", model.string(), "--data",
                                    (Folder() / "data.csv").string(), "--predictions", predictions.string()};
    const bool existed = fs::exists(predictions);
    const int again = Run(scored, parsedOnly);
    Check(again, again == 0 ? std::vector<std::string>{"p.csv"} : std::vector<std::string>{}, before);
    if (again == 0 && !existed) Require(fs::file_size(predictions) > 0, "the predictions of a stored model are empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    if (nul == std::string::npos || nul > 2000 || size - nul > 4000) return 0;
    Prepare(input.substr(nul + 1));
    std::vector<std::string> outputs;
    const std::vector<std::string> args = Arguments(input.substr(0, nul), outputs);
    if (!args.empty()) RunAndCheck(args, outputs);
    // Nothing but the empty folder stays between inputs.
    for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
    return 0;
}
