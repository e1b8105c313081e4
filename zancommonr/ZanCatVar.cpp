/*
 * Implements the categorical variable on top of the shared base, which stores the category values
 * while this class keeps their count and kind.
 */
#include "zancommonr/ZanCatVar.h"

#include <utility>

ZanCatVar::ZanCatVar(std::string name, int role, std::vector<std::string> values, bool numericValues)
    : ZanVariable(std::move(name), role),
      fNumeric(numericValues),
      fNumOfCategories(static_cast<int>(values.size())) {
    // The count was taken in the initialiser list, before this move gives the values away.
    ValueInfo().SetValues(std::move(values));
}

ZanCatVar::~ZanCatVar() = default;

int ZanCatVar::GetVarType() const {
    return fNumeric ? ZanVarType::NumericCategorical : ZanVarType::StringCategorical;
}

int ZanCatVar::GetNumOfCategories() const { return fNumOfCategories; }

std::unique_ptr<IZanVariable> ZanCatVar::Clone() const { return std::make_unique<ZanCatVar>(*this); }

// Changes the count alone; the stored values stay.
void ZanCatVar::SetNumOfCategories(int n) { fNumOfCategories = n; }
