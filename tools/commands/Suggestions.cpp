/*
 * Turns a failed parse into an error that names the mistyped word and, where one is close enough,
 * the word probably meant. ReportUsageError has UnknownWord walk the arguments again, separately
 * from the parser, and falls back on the parser's own message when every word is known. Candidates
 * come from the CLI::App itself, so new options and commands are covered without changes here.
 * Nearest picks the suggestion, using Distance once simpler matches have failed.
 */
#include "tools/commands/Suggestions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes outside ASCII.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The long and short option names of a command, with their dashes.
std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// An option word, not a value such as -1 or -.5: its name, without "=VALUE".
bool IsOptionWord(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    // Looks past one or two dashes. For `--` alone it sees the second dash, which is no letter, so
    // the separator does not count as an option.
    const char next = word[1] == '-' && word.size() > 2 ? word[2] : word[1];
    return std::isalpha(static_cast<unsigned char>(next)) != 0;
}

std::vector<std::string> LongNames(const std::vector<std::string>& names) {
    std::vector<std::string> longNames;
    for (const std::string& n : names) {
        if (n.rfind("--", 0) == 0) longNames.push_back(n);
    }
    return longNames;
}

// `lookedUp`: the word as compared with the candidates, when not as written.
std::string Unknown(const std::string& kind, const std::string& word, const std::string& where,
                    const std::vector<std::string>& candidates, const std::string& lookedUp = "") {
    // The search may use another spelling, but the message shows the word as the user typed it.
    const std::string nearest = Suggestions::Nearest(lookedUp.empty() ? word : lookedUp, candidates);
    return "unknown " + kind + " " + word + where + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
}

}  // namespace

std::size_t Suggestions::Distance(const std::string& a, const std::string& b) {
    // Optimal string alignment over three rows of the table.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // Two neighbouring letters swapped count as one edit: `ab` against `ba` costs 2 by
            // substitutions, but before[0] + 1 = 1 here. `before` is read only from the second row
            // on, so its initial zeros are never used.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows: `before` takes the last row but one, `previous` the row just filled,
        // and `row` the oldest, to be overwritten. The result is therefore in `previous`, also
        // when `a` is empty and the loop never runs.
        before.swap(previous);
        previous.swap(row);
    }
    return previous[b.size()];
}

std::string Suggestions::Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    // Counts the characters after the leading dashes, so that dashes do not earn a longer word
    // more tolerance. A word of dashes alone gives 0.
    const std::size_t length = word.size() - std::min<std::size_t>(word.find_first_not_of('-'), word.size());
    std::vector<std::string> begun;
    for (const std::string& c : candidates) {
        if (Lower(c) == Lower(word)) return c;
        // An abbreviation can be many edits away from the full name: `--pre` is 8 from
        // `--predictions`. It is accepted without measuring, but only if exactly one candidate
        // begins with it.
        if (length >= 2 && c.compare(0, word.size(), word) == 0) begun.push_back(c);
    }
    if (begun.size() == 1) return begun[0];
    // One edit for up to 5 characters, two for 6 to 8, three from 9 on. Starting bestDistance one
    // above this means a more distant candidate is never suggested; on a tie the earlier candidate
    // stays.
    const std::size_t allowed = std::clamp<std::size_t>(length / 3, 1, 3);
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string& c : candidates) {
        const std::size_t d = Distance(word, c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

std::string Suggestions::UnknownWord(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> commands;
    // The filter that accepts everything is needed: without a filter, CLI11 returns only the
    // subcommands that were parsed.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        commands.push_back(sub->get_name());
    }
    std::size_t i = 0;
    const CLI::App* command = &app;
    // Words before the command are checked against the application's own options, and the first
    // word that is not an option is taken as the command.
    for (; i < args.size() && IsOptionWord(args[i]); ++i) {
        const std::string name = args[i].substr(0, args[i].find('='));
        const std::vector<std::string> names = OptionNames(app);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            return Unknown("option", name, "", names) + "; a command (" + CLI::detail::join(commands, ", ") +
                   ") comes first";
        }
    }
    if (i < args.size()) {
        if (std::find(commands.begin(), commands.end(), args[i]) == commands.end()) {
            return Unknown("command", args[i], "", commands);
        }
        // get_subcommand throws for a name it does not know, so the check above has to come first.
        command = app.get_subcommand(args[i]);
        ++i;
    }
    const std::vector<std::string> names = OptionNames(*command);
    // Everything after `--` is positional and is not checked.
    for (; i < args.size() && args[i] != "--"; ++i) {
        if (!IsOptionWord(args[i])) continue;
        const std::string name = args[i].substr(0, args[i].find('='));
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        // LIBSVM's style, -g or -gamma, is looked up among the long names.
        const std::string asLong = name[1] != '-' ? "-" + name : name;
        return Unknown("option", name, command == &app ? "" : " for " + command->get_name(),
                       asLong != name ? LongNames(names) : names, asLong);
    }
    return "";
}

void Suggestions::ReportUsageError(const CLI::App& app, const std::string& what, const std::vector<std::string>& args,
                                   std::ostream& err) {
    const std::string unknown = UnknownWord(app, args);
    err << "zansvm: " << (unknown.empty() ? what : unknown) << std::endl;
    std::string command;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        // The trailing space belongs to the name, so the hint reads `zansvm score --help` with a
        // command and `zansvm --help` without one.
        if (sub->parsed()) command = sub->get_name() + " ";
    }
    err << "Run 'zansvm " << command << "--help' for the options." << std::endl;
}
