/*
 * Writes man pages and a bash completion script from the command-line definition itself, so both
 * follow the options as they are declared. Handle is the entry: it recognises two special first
 * arguments, opens the output files and passes the streams to WritePage or WriteCompletion. Both
 * walk the subcommands and the options that --help shows, and the app is only read. Descriptions
 * pass through Roff for the pages, while the script gets names and choices as they stand.
 */
#include "tools/commands/ManPage.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Text as man(7) shows it: backslashes and dashes escaped, no line that
// starts like a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lineStart = i == 0 || text[i - 1] == '\n';
        // A dot or apostrophe at the start of a line would be taken as a roff request; the
        // zero-width \& in front makes it ordinary text, so .svm becomes \&.svm.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare dash may be typeset as a hyphen character, and an option copied from the page
            // would then not work; \- gives the minus sign of the command line.
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative char values, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
    // The filter matters: without one, CLI11 returns the subcommands found while parsing instead
    // of all those defined.
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// A null command stands for the program itself, here and in WritePage.
std::string PageName(const CLI::App* command) { return command ? "zansvm-" + command->get_name() : "zansvm"; }

// "-q, --quiet", "--data FILE".
std::string OptionHead(const CLI::Option& option) {
    // In the pieces below \fB starts bold, \fI italic, and \fR returns to roman; each name closes
    // its own font so that the commas stay plain.
    std::string head;
    for (const std::string& name : option.get_snames()) head += (head.empty() ? "" : ", ") + std::string("\\fB\\-") + name + "\\fR";
    for (const std::string& name : option.get_lnames()) {
        head += (head.empty() ? "" : ", ") + std::string("\\fB\\-\\-") + Roff(name) + "\\fR";
    }
    // A flag needs no value, so its minimum is 0 and no placeholder follows.
    if (option.get_expected_min() > 0) head += " \\fI" + Roff(option.get_type_name()) + "\\fR";
    return head;
}

// Paragraphs of a footer: one per line of the text.
void WriteParagraphs(const std::string& text, std::ostream& out) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Empty lines are dropped, as .PP already makes the gap.
        if (!line.empty()) out << ".PP\n" << Roff(line) << "\n";
    }
}

}  // namespace

std::vector<const CLI::Option*> ManPage::ShownOptions(const CLI::App& command) {
    // In CLI11 an empty group name hides an option from the help.
    return command.get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
}

std::vector<std::string> ManPage::Choices(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // In TEXT:{a,b} the list opens at 4 and closes at 9, so the 3 characters from position 6 are
    // split into a and b. A type without such a list gives an empty result, which WriteCompletion
    // takes as no fixed choices.
    const std::size_t open = type.find(":{"), close = type.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    std::vector<std::string> choices;
    std::istringstream items(type.substr(open + 2, close - open - 2));
    for (std::string item; std::getline(items, item, ',');) choices.push_back(item);
    return choices;
}

void ManPage::WriteOptions(const CLI::App& command, std::ostream& out) {
    // Groups in the order of their first option, as --help shows them.
    std::vector<std::string> groups;
    for (const CLI::Option* o : ShownOptions(command)) {
        if (std::find(groups.begin(), groups.end(), o->get_group()) == groups.end()) groups.push_back(o->get_group());
    }
    out << ".SH OPTIONS\n";
    for (const std::string& group : groups) {
        // A subheading for this group would only repeat the section heading.
        if (group != "Options") out << ".SS " << Roff(group) << "\n";
        for (const CLI::Option* o : ShownOptions(command)) {
            if (o->get_group() != group) continue;
            out << ".TP\n" << OptionHead(*o) << "\n" << Roff(o->get_description());
            if (o->get_required()) out << " (required)";
            if (!o->get_default_str().empty()) out << " [default: " << Roff(o->get_default_str()) << "]";
            out << "\n";
        }
    }
}

void ManPage::WritePage(const CLI::App& app, const CLI::App* command, const std::string& version, std::ostream& out) {
    const CLI::App& shown = command ? *command : app;
    // The third field of .TH, the date, is left empty, so the page depends on the definition and
    // the version alone.
    out << ".\\\" Written by zansvm --help-man from the options of --help.\n"
        << ".TH " << Upper(PageName(command)) << " 1 \"\" \"" << Roff(version) << "\" \"User Commands\"\n"
        << ".SH NAME\n" << Roff(PageName(command)) << " \\- " << Roff(shown.get_description()) << "\n"
        << ".SH SYNOPSIS\n.B zansvm\n";
    if (command) {
        out << ".B " << command->get_name() << "\n[\\fIOPTIONS\\fR]\n";
    } else {
        out << "\\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n.SH COMMANDS\n";
        for (const CLI::App* sub : Commands(app)) {
            out << ".TP\n.B " << sub->get_name() << "\n" << Roff(sub->get_description()) << "; see \\fB"
                << PageName(sub) << "\\fR(1).\n";
        }
    }
    WriteOptions(shown, out);
    if (!shown.get_footer().empty()) {
        out << ".SH NOTES\n";
        WriteParagraphs(shown.get_footer(), out);
    }
    out << ".SH SEE ALSO\n";
    std::string seeAlso;
    for (const CLI::App* sub : Commands(app)) {
        // A page leaves itself out; on the main page command is null, so all subcommands are
        // listed.
        if (sub != command) seeAlso += (seeAlso.empty() ? "" : ",\n") + std::string("\\fB") + PageName(sub) + "\\fR(1)";
    }
    // A subcommand's page names the main page first, with the separator only if others follow.
    out << (command ? "\\fBzansvm\\fR(1)" + std::string(seeAlso.empty() ? "" : ",\n") : "") << seeAlso << "\n";
}

void ManPage::WriteCompletion(const CLI::App& app, std::ostream& out) {
    // The emitted function scans the words before the cursor for a subcommand, then sets options,
    // values and kind for it, and last offers the matches for the current word.
    out << "# bash completion for zansvm, written by zansvm --help-completion from the options of --help.\n"
        << "_zansvm() {\n"
        << "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" command=\"\" i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case \"${COMP_WORDS[i]}\" in\n";
    std::vector<std::string> commandNames;
    for (const CLI::App* sub : Commands(app)) commandNames.push_back(sub->get_name());
    const std::string commands = CLI::detail::join(commandNames, " ");
    std::string main;
    for (const CLI::Option* o : ShownOptions(app)) {
        for (const std::string& n : o->get_snames()) main += (main.empty() ? "-" : " -") + n;
        for (const std::string& n : o->get_lnames()) main += (main.empty() ? "--" : " --") + n;
    }
    // Joined with bars, the names form one case pattern, and the first word that matches ends the
    // scan.
    out << "            " << CLI::detail::join(commandNames, "|") << ") command=\"${COMP_WORDS[i]}\"; break ;;\n"
        << "        esac\n    done\n"
        << "    local options=\"" << main << "\" values=\"\" kind=\"\"\n"
        << "    case \"$command\" in\n";
    for (const CLI::App* sub : Commands(app)) {
        std::string names, valueCases;
        for (const CLI::Option* o : ShownOptions(*sub)) {
            for (const std::string& n : o->get_snames()) names += " -" + n;
            for (const std::string& n : o->get_lnames()) {
                names += " --" + n;
                // The word after a flag is not its value, so a flag gets no case on the previous
                // word.
                if (o->get_expected_min() == 0) continue;
                const std::vector<std::string> choices = Choices(*o);
                const std::string type = o->get_type_name();
                // A free text is a file or a column name: files are offered, the shell's default.
                const std::string action = !choices.empty() ? "kind=choices values=\"" + CLI::detail::join(choices, " ") + "\""
                                           : type.rfind("TEXT", 0) == 0 ? "kind=files"
                                                                        : "kind=none";
                valueCases += "                --" + n + ") " + action + " ;;\n";
            }
        }
        // Each name was added with a space in front, and substr drops the first: " -q --quiet"
        // becomes "-q --quiet". Every subcommand needs at least one shown option, as substr(1)
        // throws on an empty string.
        out << "        " << sub->get_name() << ")\n            options=\"" << names.substr(1) << "\"\n"
            << "            case \"$prev\" in\n" << valueCases << "            esac\n            ;;\n";
    }
    // A known kind returns at once, so commands and options are offered only when the previous
    // word does not call for a value.
    out << "    esac\n"
        << "    case \"$kind\" in\n"
        << "        choices) COMPREPLY=($(compgen -W \"$values\" -- \"$cur\")); return ;;\n"
        << "        files) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        << "        none) COMPREPLY=(); return ;;\n"
        << "    esac\n"
        << "    if [[ -z \"$command\" && \"$cur\" != -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"" << commands << "\" -- \"$cur\"))\n"
        << "    elif [[ \"$cur\" == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        << "    fi\n"
        << "}\n"
        << "complete -o default -F _zansvm zansvm\n";
}

bool ManPage::Handle(const CLI::App& app, const std::vector<std::string>& args, const std::string& version,
                     std::ostream& err, int& status) {
    // False leaves status untouched and means that the arguments are not for this method.
    if (args.empty() || (args[0] != "--help-man" && args[0] != "--help-completion")) return false;
    // Preset so that the early return for a wrong argument count reports failure.
    status = 2;
    if (args.size() != 2) {
        err << "zansvm: " << args[0] << " takes one path" << std::endl;
        return true;
    }
    const auto write = [&](const std::string& path, const auto& content) {
        std::ofstream out(path, std::ios::binary);
        content(out);
        // Closing flushes the buffer, so a late error such as a full disk shows in the stream
        // state that is tested next; a failed open shows there too.
        out.close();
        if (!out) err << "zansvm: " << args[0] << ": cannot write " << path << std::endl;
        return static_cast<bool>(out);
    };
    if (args[0] == "--help-completion") {
        status = write(args[1], [&](std::ostream& out) { WriteCompletion(app, out); }) ? 0 : 2;
        return true;
    }
    // The path is a directory here, and it must exist, since opening a file does not create one.
    bool written = write(args[1] + "/zansvm.1", [&](std::ostream& out) { WritePage(app, nullptr, version, out); });
    for (const CLI::App* sub : Commands(app)) {
        // The left operand stops further writes after a failure, so one message is printed and the
        // pages already written remain.
        written = written && write(args[1] + "/" + PageName(sub) + ".1",
                                   [&](std::ostream& out) { WritePage(app, sub, version, out); });
    }
    status = written ? 0 : 2;
    return true;
}
