#include "data/SVMDesignMatrixRow.h"

#include <cmath>
#include <cstddef>

#include "zancommonr/ZanMV.h"

SVMDesignMatrixRow::SVMDesignMatrixRow(int numOfCategories_, int firstColumn_, int sourceIndex_, double valBelongCat,
                                       double valNotBelongCat)
    : entry{},
      numOfCategories(numOfCategories_ > 0 ? numOfCategories_ : 0),
      firstColumn(firstColumn_),
      fValBelongCat(valBelongCat),
      fValNotBelongCat(valNotBelongCat),
      sourceIndex(sourceIndex_),
      hasEntry(false),
      cursor(-1) {
    if (fValNotBelongCat == 0.0) {
        entries.push_back(SVMDataEntry{-1, fValBelongCat});
    } else {
        // Also taken for a NaN fValNotBelongCat, which compares unequal to 0.0.
        entries.reserve(static_cast<std::size_t>(numOfCategories));
        for (std::int32_t k = 0; k < numOfCategories; ++k) entries.push_back(SVMDataEntry{firstColumn + k, fValNotBelongCat});
    }
}

SVMDesignMatrixRow::~SVMDesignMatrixRow() = default;

bool SVMDesignMatrixRow::IsSingleEntryForm() const { return fValNotBelongCat == 0.0; }

void SVMDesignMatrixRow::SetValue(double value, bool /*scale*/) {
    if (!AcceptsValue(value, false)) {
        // No category to code: the value contributes nothing rather than
        // naming a column of another predictor or an element that does not exist.
        hasEntry = false;
        cursor = static_cast<std::int32_t>(entries.size());
        return;
    }
    const std::int32_t k = static_cast<std::int32_t>(value);  // truncation toward zero
    if (IsSingleEntryForm()) {
        entries[0].column = firstColumn + k;
    } else {
        for (SVMDataEntry& e : entries) e.value = fValNotBelongCat;
        entries[static_cast<std::size_t>(k)].value = fValBelongCat;
    }
    hasEntry = true;
    cursor = 0;
}

bool SVMDesignMatrixRow::HasEntry() { return hasEntry; }

SVMDataEntry* SVMDesignMatrixRow::GetEntry() {
    const std::int32_t size = static_cast<std::int32_t>(entries.size());
    if (cursor >= 0 && cursor < size) {
        entry = entries[static_cast<std::size_t>(cursor)];
        ++cursor;
    }
    hasEntry = cursor >= 0 && cursor < size;
    return &entry;
}

void SVMDesignMatrixRow::Display(std::ostream& out) {
    out << "Index in source varlist: " << sourceIndex << ", Source variable type = Categorical." << std::endl;
    out << "Index of Colums now: " << firstColumn << " to " << firstColumn + numOfCategories - 1
        << ", fValBelongCat = " << fValBelongCat << ", fValNotBelongCat = " << fValNotBelongCat << std::endl;
}

int SVMDesignMatrixRow::GetSourceIndex() const { return sourceIndex; }

bool SVMDesignMatrixRow::AcceptsValue(double value, bool /*scale*/) const {
    if (value == ZanMV::gMissingValue || !std::isfinite(value)) return false;
    // Truncation toward zero lands in 0..n-1 exactly for -1 < value < n;
    // without categories there is no index, not even for -1 < value < 0.
    return numOfCategories > 0 && value > -1.0 && value < static_cast<double>(numOfCategories);
}
