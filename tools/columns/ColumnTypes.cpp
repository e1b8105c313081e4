/*
 * Decides which columns of the training table belong to the model and whether each is continuous
 * or categorical. The user's choices are checked first, then one pass over the cells records for
 * each column whether it holds text and the range of its numbers. From this the constructor builds
 * the list of model columns in table order, with categories or a range, and notes the empty ones
 * it leaves out. MakeVarList turns such a list into the library's variables.
 */
#include "tools/columns/ColumnTypes.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "tools/runtime/ListText.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanMV.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Trims the names, skips blank ones and throws at the first that is not a column of the table. The
// set drops repeated names.
std::set<std::string> CheckNames(const CsvTable& table, const std::vector<std::string>& names, const char* option) {
    std::set<std::string> result;
    for (const std::string& raw : names) {
        std::string name(NumberText::Trim(raw));
        if (name.empty()) continue;
        if (table.ColumnIndex(name) < 0) {
            throw ToolError::Input(std::string(option) + ": " + Quoted(name) + " is not a column of " + table.path);
        }
        result.insert(name);
    }
    return result;
}

// Throws on a name found in both sets, since a column can have only one treatment. Two empty sets
// pass.
void CheckDisjoint(const std::set<std::string>& a, const char* optionA, const std::set<std::string>& b,
                   const char* optionB) {
    for (const std::string& name : a) {
        if (b.count(name) != 0) {
            throw ToolError::Input("column " + Quoted(name) + " is named by both " + optionA + " and " + optionB);
        }
    }
}

// Fills a categorical column's categories from the training cells.
void MakeCategories(ModelColumn& column, const CsvTable& table, bool numeric) {
    if (numeric) {
        // The set sorts the numbers and merges equal ones, so "2.50" and "2.5" become one
        // category. Negative zero is stored as plain zero, so the category's text does not depend
        // on which of them came first.
        std::set<double> values;
        for (const CsvRecord& rec : table.records) {
            double v = 0.0;
            if (NumberText::Parse(rec.cells[column.trainingIndex], v)) values.insert(v == 0.0 ? 0.0 : v);
        }
        column.kind = ColumnKind::NumericCategorical;
        for (double v : values) {
            // The two lists are filled in step: position k holds the same category as a number and
            // as text.
            column.categoryValues.push_back(v);
            column.categories.push_back(NumberText::Format(v));
        }
    } else {
        std::set<std::string> values;
        for (const CsvRecord& rec : table.records) {
            std::string_view cell = NumberText::Trim(rec.cells[column.trainingIndex]);
            // Blank cells count as missing values and not as a category. The set also puts the
            // texts in sorted order, whatever the order of the records.
            if (!cell.empty()) values.emplace(cell);
        }
        column.kind = ColumnKind::StringCategorical;
        column.categories.assign(values.begin(), values.end());
    }
}

// The columns the choices name, checked against the table and each other.
struct NamedColumns {
    std::set<std::string> categorical;
    std::set<std::string> continuous;
    std::set<std::string> ignore;
};

// Checks the names against the table first, then the three lists pairwise, and last the target
// against the model type. Naming the target as categorical for a classifier, or as continuous for
// a regressor, is accepted as it agrees with the type.
NamedColumns CheckChoices(const CsvTable& table, const ColumnTypes::Choices& choices, const std::string& target) {
    NamedColumns named;
    named.categorical = CheckNames(table, choices.categorical, "--categorical");
    named.continuous = CheckNames(table, choices.continuous, "--continuous");
    named.ignore = CheckNames(table, choices.ignore, "--ignore");
    CheckDisjoint(named.categorical, "--categorical", named.continuous, "--continuous");
    CheckDisjoint(named.categorical, "--categorical", named.ignore, "--ignore");
    CheckDisjoint(named.continuous, "--continuous", named.ignore, "--ignore");
    if (named.ignore.count(target) != 0) {
        throw ToolError::Input("--ignore: the target " + Quoted(target) + " cannot be ignored");
    }
    if (!choices.regression && named.continuous.count(target) != 0) {
        throw ToolError::Input("--continuous: the target " + Quoted(target) +
                               " of a classifier is categorical (use --type epsilon-svr for a continuous target)");
    }
    if (choices.regression && named.categorical.count(target) != 0) {
        throw ToolError::Input("--categorical: the target " + Quoted(target) +
                               " of a regressor is continuous (use --type csvc for a categorical target)");
    }
    return named;
}

// The first cell of a column that is not a number, and the range of the numbers.
struct CellSurvey {
    // Points into the surveyed table, so it is valid only while that table lives; null means that
    // no text was found.
    const CsvRecord* firstText = nullptr;
    // While this count is zero, the two limits below carry no meaning.
    std::size_t numbers = 0;
    double lo = 0.0;
    double hi = 0.0;
};

// Every column's survey in one pass over the records, row by row: a wide
// table read column by column misses the cache at every cell.
std::vector<CellSurvey> Survey(const CsvTable& table) {
    std::vector<CellSurvey> surveys(table.header.size());
    for (const CsvRecord& rec : table.records) {
        for (std::size_t c = 0; c < surveys.size(); ++c) {
            CellSurvey& s = surveys[c];
            const std::string& cell = rec.cells[c];
            double v = 0.0;
            if (!NumberText::Parse(cell, v)) {
                if (NumberText::IsBlank(cell)) continue;
                // Only the first text is remembered, to give the line in an error message; its
                // mere presence already rules out an all-number column.
                if (s.firstText == nullptr) s.firstText = &rec;
                continue;
            }
            // The library reads this number as a missing value: it must not stretch the range.
            if (v == ZanMV::gMissingValue) continue;
            // The first number sets both limits, so the initial zeros do not widen the range: 3,
            // 7, 5 gives 3 to 7 and not 0 to 7.
            s.lo = s.numbers == 0 ? v : std::min(s.lo, v);
            s.hi = s.numbers == 0 ? v : std::max(s.hi, v);
            ++s.numbers;
        }
    }
    return surveys;
}

}  // namespace

// Checks the target and the choices, then classifies the columns one by one. It throws an input
// error at the first contradiction between the choices and the data.
ColumnTypes::ColumnTypes(const CsvTable& table, const Choices& choices) {
    const std::string target(NumberText::Trim(choices.target));
    const int targetIndex = table.ColumnIndex(target);
    if (targetIndex < 0) {
        throw ToolError::Input("--target: " + Quoted(target) + " is not a column of " + table.path +
                               " (its columns: " + ListText::Comma(table.header) + ")");
    }
    const NamedColumns named = CheckChoices(table, choices, target);
    const std::set<std::string>& categorical = named.categorical;
    const std::set<std::string>& continuous = named.continuous;
    const std::set<std::string>& ignore = named.ignore;

    const std::vector<CellSurvey> surveys = Survey(table);
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        const std::string& name = table.header[c];
        if (ignore.count(name) != 0) continue;
        ModelColumn column;
        column.name = name;
        column.trainingIndex = c;
        column.isTarget = static_cast<int>(c) == targetIndex;

        const CellSurvey& survey = surveys[c];
        const CsvRecord* firstText = survey.firstText;
        // This is also true for a column without any value, which is why the next line is needed
        // as well. A column with nothing but blanks and the library's missing-value number has
        // neither numbers nor text and counts as empty.
        const bool allNumbers = firstText == nullptr;
        const bool hasValues = survey.numbers > 0 || firstText != nullptr;

        if (!hasValues) {
            // A predictor without values can be dropped, but there is no model without a target.
            if (column.isTarget) throw ToolError::Input(table.path + ": the target column " + Quoted(name) + " is empty");
            fEmptyColumns.push_back(name);
            continue;
        }
        // The target follows the model type alone. A predictor is continuous if named so, or if it
        // holds only numbers and is not named categorical: 1, 2, 3 becomes continuous by default,
        // while 1, 2, red becomes categorical.
        const bool wantContinuous =
            column.isTarget ? choices.regression : (continuous.count(name) != 0 || (allNumbers && categorical.count(name) == 0));
        if (wantContinuous) {
            // Reached by a column named continuous or by a regressor's target; the message cites
            // the first text cell and counts columns from 1.
            if (!allNumbers) {
                throw ToolError::Input(table.Where(firstText->line) + ": column " + std::to_string(c + 1) + " " +
                                       Quoted(name) + ": " + Quoted(std::string(NumberText::Trim(firstText->cells[c]))) +
                                       " is not a number, but the column is continuous" +
                                       (column.isTarget ? " (the target of a regressor)" : ""));
            }
            column.kind = ColumnKind::Continuous;
            column.min = survey.lo;
            column.max = survey.hi;
        } else {
            // An all-number column gets numeric categories. A single text cell makes the whole
            // column compare as text.
            MakeCategories(column, table, allNumbers);
        }
        // This is the position among the kept columns, so it is taken before the column is added.
        // If column 0 is ignored and the target is column 2, the position is 1.
        if (column.isTarget) fTargetPosition = fColumns.size();
        fColumns.push_back(std::move(column));
    }

    // The target is certain to be in the list here, as it can be neither ignored nor empty, so
    // fewer than two entries means no predictor.
    if (fColumns.size() < 2) {
        throw ToolError::Input(table.path + ": no predictor column is left besides the target " + Quoted(target));
    }
    const ModelColumn& t = GetTarget();
    // A categorical target has at least one value at this point, so taking the first for the
    // message is valid.
    if (t.IsCategorical() && t.categories.size() < 2) {
        throw ToolError::Input(table.path + ": the target " + Quoted(target) + " has only one value (" +
                               Quoted(t.categories.front()) + "); a classifier needs at least two");
    }
}

ZanVarList ColumnTypes::MakeVarList() const { return MakeVarList(fColumns); }

// Keeps the order of the columns. A continuous variable carries the training range, a categorical
// one its categories and whether they are numbers.
ZanVarList ColumnTypes::MakeVarList(const std::vector<ModelColumn>& columns) {
    ZanVarList list;
    for (const ModelColumn& c : columns) {
        const int role = c.isTarget ? ZanRole::Target : ZanRole::Predictor;
        if (c.kind == ColumnKind::Continuous) {
            list.Add(std::make_unique<ZanContVar>(c.name, role, c.min, c.max));
        } else {
            list.Add(std::make_unique<ZanCatVar>(c.name, role, c.categories, c.kind == ColumnKind::NumericCategorical));
        }
    }
    return list;
}
