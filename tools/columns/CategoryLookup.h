#ifndef ZANSVM_TOOLS_CATEGORYLOOKUP_H
#define ZANSVM_TOOLS_CATEGORYLOOKUP_H

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The category index of a cell of one categorical column, the same for a
// model trained here and one read from a PMML document. Numeric categories
// are compared as numbers (so that "2.50" is the category "2.5"), others as
// text without surrounding blanks.
class CategoryLookup {
public:
    // `numeric`: the categories are numbers; a category text that is no
    // number is then still found as text.
    CategoryLookup(const std::vector<std::string>& categories, bool numeric);

    // The position of the cell's category in the list; -1 when it is none.
    int Find(const std::string& cell) const;

private:
    bool fNumeric;
    std::map<double, int> fNumbers;
    std::unordered_map<std::string, int> fTexts;
};

#endif
