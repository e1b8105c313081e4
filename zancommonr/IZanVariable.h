/*
 * Defines the abstract view of a variable through which lists handle continuous and categorical
 * kinds alike, with the integer codes its getters return.
 */
#ifndef ZANCOMMONR_IZANVARIABLE_H
#define ZANCOMMONR_IZANVARIABLE_H

#include <memory>
#include <string>

#include "zancommonr/ZanCommonrExport.h"

// A forward declaration is enough, as the interface only passes a pointer.
class VariableValueInfo;

// Type codes returned by GetVarType.
namespace ZanVarType {
inline constexpr int Continuous = 1;
inline constexpr int NumericCategorical = 2;
inline constexpr int StringCategorical = 3;
}

// Role codes returned by GetRole.
namespace ZanRole {
inline constexpr int None = 0;
inline constexpr int Response = 1;
inline constexpr int Target = 2;
inline constexpr int Input = 3;
inline constexpr int Predictor = 4;
inline constexpr int Both = 5;
}

// One variable of a host's variable list.
class ZANCOMMONR_EXPORT IZanVariable {
public:
    // Virtual because owners delete variables through this base.
    virtual ~IZanVariable();

    virtual int GetVarType() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetLabel() const = 0;
    virtual int GetNumOfCategories() const = 0;
    virtual int GetRole() const = 0;
    virtual const VariableValueInfo* GetValueInfo() const = 0;
    virtual int GetCheckCode() const = 0;

    // Lets a list copy a variable without knowing its concrete class.
    virtual std::unique_ptr<IZanVariable> Clone() const = 0;
};

#endif
