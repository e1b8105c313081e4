#ifndef ZANSVM_TOOLS_LISTTEXT_H
#define ZANSVM_TOOLS_LISTTEXT_H

#include <cstddef>
#include <string>
#include <vector>

// Lists in messages: at most kLimit items, the rest as a count, so that a
// message about a file of a thousand columns stays one readable line.
class ListText {
public:
    static constexpr std::size_t kLimit = 10;

    // "a, b, c" or "a, b, ..., j and 5 more".
    static std::string Comma(const std::vector<std::string>& items, std::size_t limit = kLimit);
    // "a, b and c" or "a, b, ..., j and 5 more".
    static std::string Sentence(const std::vector<std::string>& items, std::size_t limit = kLimit);
};

#endif
