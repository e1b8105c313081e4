#ifndef ZANSVM_TOOLS_SUGGESTIONS_H
#define ZANSVM_TOOLS_SUGGESTIONS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The nearest valid word for a mistyped option or command: "did you mean
// --gamma?".
class Suggestions {
public:
    // Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
    static std::size_t Distance(const std::string& a, const std::string& b);
    // The candidate nearest to `word`: one that differs only in case, else
    // the only one the word begins, else the nearest within a third of the
    // word's length in edits (at least 1, at most 3). Empty when none is near.
    static std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

    // The first word of the command line that names no command or option of
    // the app, with the nearest valid one: "unknown option --gama for tune;
    // did you mean --gamma?". Empty when every word is known.
    static std::string UnknownWord(const CLI::App& app, const std::vector<std::string>& args);

    // The message of a refused command line on `err`: the unknown word
    // with its suggestion when there is one, CLI11's `what` otherwise, and
    // where the help is.
    static void ReportUsageError(const CLI::App& app, const std::string& what, const std::vector<std::string>& args,
                                 std::ostream& err);
};

#endif
