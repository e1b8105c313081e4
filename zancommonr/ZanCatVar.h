#ifndef ZANCOMMONR_ZANCATVAR_H
#define ZANCOMMONR_ZANCATVAR_H

#include <string>
#include <vector>

#include "zancommonr/ZanVariable.h"

// A categorical variable. Its record values are category indices 0 to n-1;
// the category values themselves are numbers (type 2) or strings (type 3).
class ZANCOMMONR_EXPORT ZanCatVar : public ZanVariable {
public:
    // The number of categories is the number of values unless set otherwise.
    ZanCatVar(std::string name, int role, std::vector<std::string> values, bool numericValues);
    ~ZanCatVar() override;

    int GetVarType() const override;
    int GetNumOfCategories() const override;
    std::unique_ptr<IZanVariable> Clone() const override;

    void SetNumOfCategories(int n);

private:
    bool fNumeric;
    int fNumOfCategories;
};

#endif
