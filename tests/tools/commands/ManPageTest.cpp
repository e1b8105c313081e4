// The manual pages and the bash completion that the build writes: every
// option that --help lists is in them, for every command.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "ToolRunner.h"

using tooltest::Describe;
using tooltest::Lines;
using tooltest::ReadFile;
using tooltest::RunResult;
using tooltest::RunTool;

namespace {

namespace fs = std::filesystem;

using ManPageTest = tooltest::ToolFixture;

// Checks the manual pages and the bash completion found beside the tool's binary against the
// tool's own --help. The option names are parsed out of the help text and then looked for in the
// page of the same command, while the completion script is run in a real bash and must offer
// exactly that set. A second test has the tool write the pages and the script again and compares
// them with the stored ones. The folder is taken from the path of the tool, so man and completion
// must lie next to it.
const fs::path kToolDir = fs::path(ZANSVM_TOOL_PATH).parent_path();

// The option names of --help: "-q", "--quiet", "--data", ...
std::set<std::string> HelpOptions(const std::vector<std::string>& command) {
    // An empty command asks for the help of the tool itself.
    std::vector<std::string> args = command;
    args.push_back("--help");
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    // Option lines start with two blanks and "-q,--quiet" or "--data".
    std::set<std::string> names;
    for (const std::string& line : Lines(r.out)) {
        // rfind with position 0 tests only the start of the line. Headings, usage lines and
        // wrapped descriptions do not begin with two blanks and a dash, so they are passed over.
        if (line.rfind("  -", 0) != 0) continue;
        // Takes the text between the two leading blanks and the next blank: "  -q,--quiet   ..."
        // gives "-q,--quiet". If no blank follows, the length becomes huge and substr stops at the
        // end of the line.
        const std::string head = line.substr(2, line.find(' ', 2) - 2);
        std::istringstream parts(head);
        // Splits at the commas, so the short and the long form enter the set as separate names.
        for (std::string name; std::getline(parts, name, ',');) names.insert(name);
    }
    return names;
}

// What the completion offers after `words` and a last word `current`.
std::set<std::string> Completions(const std::string& words, const std::string& current) {
    const std::string script = (kToolDir / "completion" / "zansvm").string();
    // Sets the variables that bash sets before it calls a completion function, calls _zansvm and
    // prints its replies one per line. The last word is quoted so that an empty one still counts
    // as a word: "zansvm tune --metric" and "r" make four words, and COMP_CWORD is 3. The single
    // quotes keep the outer shell from expanding the variables before bash sees them.
    const std::string command = "bash -c 'source " + script + "; COMP_WORDS=(" + words + " \"" + current +
                                "\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _zansvm; printf \"%s\\n\" "
                                "\"${COMPREPLY[@]}\"'";
    std::set<std::string> offered;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return offered;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string word(line);
        while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
        // With no replies, printf still prints one empty line. Skipping it makes "nothing offered"
        // an empty set.
        if (!word.empty()) offered.insert(word);
    }
    pclose(pipe);
    return offered;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "--probability-data" as man(7) writes it.
std::string Roff(const std::string& option) {
    // A dash is written as a backslash and a dash, so "--data" becomes "\-\-data".
    std::string text;
    for (char c : option) text += c == '-' ? std::string("\\-") : std::string(1, c);
    return text;
}

// Takes the help as the reference, so a new option is covered without a change here as long as its
// help line keeps the usual layout.
TEST_F(ManPageTest, PagesAndCompletionListEveryOptionOfTheHelp) {
    for (const std::string command : {"", "train", "score", "tune"}) {
        const std::set<std::string> options = HelpOptions(command.empty() ? std::vector<std::string>{}
                                                                          : std::vector<std::string>{command});
        // Without a lower bound, a changed help layout could yield an empty set, and the loop over
        // the options below would pass without checking anything.
        ASSERT_GE(options.size(), command.empty() ? 2u : 8u) << command;
        // The empty command stands for the main page zansvm.1; the others have the command in the
        // name, such as zansvm-train.1.
        const fs::path page = kToolDir / "man" / (command.empty() ? "zansvm.1" : "zansvm-" + command + ".1");
        const std::string text = ReadFile(page);
        ASSERT_FALSE(text.empty()) << page;
        EXPECT_NE(text.find(".TH ZANSVM" + (command.empty() ? "" : "-" + Upper(command)) + " 1 "),
                  std::string::npos)
            << text.substr(0, 200);
        for (const std::string& option : options) {
            // The bold mark before the name and the font change after it enclose the whole option,
            // so a longer option that merely starts with the same letters does not count as a
            // match.
            EXPECT_NE(text.find("\\fB" + Roff(option) + "\\fR"), std::string::npos) << option << " in " << page;
        }
        // The completion offers exactly the options of the help.
        EXPECT_EQ(Completions("zansvm " + command, "-"), options) << command;
    }
    EXPECT_EQ(Completions("zansvm", ""), (std::set<std::string>{"score", "train", "tune"}));
    // After an option with a fixed list of values, the values that begin with the typed letters
    // are offered instead of options.
    EXPECT_EQ(Completions("zansvm tune --metric", "r"), (std::set<std::string>{"rmse", "roc-auc", "r2"}));
    EXPECT_EQ(Completions("zansvm train --kernel", ""),
              (std::set<std::string>{"linear", "polynomial", "rbf", "sigmoid"}));
    // --C takes a number, so there is nothing to suggest.
    EXPECT_EQ(Completions("zansvm tune --C", ""), std::set<std::string>{});
    // The main page names every command.
    const std::string main = ReadFile(kToolDir / "man" / "zansvm.1");
    for (const char* command : {"train", "score", "tune"}) {
        EXPECT_NE(main.find(".B " + std::string(command) + "\n"), std::string::npos) << command;
    }
}

// Writes the pages and the script into the test's own folder and compares them byte for byte with
// those beside the tool, which shows that the stored ones are not out of date.
TEST_F(ManPageTest, TheHiddenOptionsWriteTheSameFilesAndRefuseABadPath) {
    const RunResult pages = RunTool({"--help-man", dir.string()});
    ASSERT_EQ(pages.exitCode, 0) << Describe(pages);
    const RunResult completion = RunTool({"--help-completion", Path("zansvm")});
    ASSERT_EQ(completion.exitCode, 0) << Describe(completion);
    for (const char* name : {"zansvm.1", "zansvm-train.1", "zansvm-score.1", "zansvm-tune.1"}) {
        EXPECT_EQ(ReadFile(dir / name), ReadFile(kToolDir / "man" / name)) << name;
    }
    EXPECT_EQ(ReadFile(dir / "zansvm"), ReadFile(kToolDir / "completion" / "zansvm"));
    const RunResult bad = RunTool({"--help-man", Path("no/such/folder")});
    EXPECT_EQ(bad.exitCode, 2) << Describe(bad);
    // The message names the first page to be written, not just the folder.
    EXPECT_NE(bad.err.find("zansvm: --help-man: cannot write " + Path("no/such/folder") + "/zansvm.1"),
              std::string::npos)
        << bad.err;
    // Without its folder argument the option is refused with the same exit code.
    EXPECT_EQ(RunTool({"--help-man"}).exitCode, 2);
}

}  // namespace
