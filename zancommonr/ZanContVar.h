/*
 * Declares the continuous kind of variable, which adds a minimum and a maximum to the shared data.
 */
#ifndef ZANCOMMONR_ZANCONTVAR_H
#define ZANCOMMONR_ZANCONTVAR_H

#include "zancommonr/ZanVariable.h"

// A continuous variable with its observed range.
class ZANCOMMONR_EXPORT ZanContVar : public ZanVariable {
public:
    ZanContVar(std::string name, int role, double min, double max);
    ~ZanContVar() override;

    int GetVarType() const override;          // 1
    int GetNumOfCategories() const override;  // 0
    std::unique_ptr<IZanVariable> Clone() const override;

    double GetMin() const;
    double GetMax() const;
    // Stores both ends as given, without comparing them or looking at any data.
    void SetRange(double min, double max);

private:
    double fMin;
    double fMax;
};

#endif
