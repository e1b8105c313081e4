#ifndef ZANSVM_TOOLS_MANPAGE_H
#define ZANSVM_TOOLS_MANPAGE_H

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The manual pages (man(7) markup) and the bash completion script, written
// from the same option definitions as --help, so they cannot drift apart.
// The build writes them with the hidden options
//   zansvm --help-man DIR          zansvm.1 and zansvm-COMMAND.1 in DIR
//   zansvm --help-completion FILE  the bash completion script
class ManPage {
public:
    // True when the command line asks for one of them; `status` is then the
    // exit status, after writing (2 for a missing or unwritable path).
    static bool Handle(const CLI::App& app, const std::vector<std::string>& args, const std::string& version,
                       std::ostream& err, int& status);

    // The page of the app (command null) or of one of its commands.
    static void WritePage(const CLI::App& app, const CLI::App* command, const std::string& version,
                          std::ostream& out);
    static void WriteCompletion(const CLI::App& app, std::ostream& out);

    // The options --help shows: not the hidden ones (no group).
    static std::vector<const CLI::Option*> ShownOptions(const CLI::App& command);
    // The choices of a value, from CLI11's "TEXT:{a,b}" type name; empty when free.
    static std::vector<std::string> Choices(const CLI::Option& option);

private:
    static void WriteOptions(const CLI::App& command, std::ostream& out);
};

#endif
