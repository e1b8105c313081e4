/*
 * Joins strings into one line of text, cutting the list at a limit and counting what is left out;
 * both public forms share Joined and differ only in the separator before the last item.
 */
#include "tools/runtime/ListText.h"

namespace {

std::string Joined(const std::vector<std::string>& items, std::size_t limit, bool lastWithAnd) {
    const std::size_t shown = items.size() > limit ? limit : items.size();
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        // The last item gets its "and" only when none is left out: with limit 2, three items give
        // "a, b and 1 more".
        const bool last = i + 1 == shown && shown == items.size();
        text += (i == 0 ? "" : last && lastWithAnd ? " and " : ", ") + items[i];
    }
    if (shown < items.size()) text += " and " + std::to_string(items.size() - shown) + " more";
    return text;
}

}  // namespace

std::string ListText::Comma(const std::vector<std::string>& items, std::size_t limit) {
    return Joined(items, limit, false);
}

std::string ListText::Sentence(const std::vector<std::string>& items, std::size_t limit) {
    return Joined(items, limit, true);
}
