/*
 * Implements the continuous variable: a fixed type code, no categories, and a range stored beside
 * the shared base data.
 */
#include "zancommonr/ZanContVar.h"

#include <utility>

ZanContVar::ZanContVar(std::string name, int role, double min, double max)
    : ZanVariable(std::move(name), role), fMin(min), fMax(max) {}

ZanContVar::~ZanContVar() = default;

int ZanContVar::GetVarType() const { return ZanVarType::Continuous; }
int ZanContVar::GetNumOfCategories() const { return 0; }
// The copy constructor carries over the range and everything held by the base.
std::unique_ptr<IZanVariable> ZanContVar::Clone() const { return std::make_unique<ZanContVar>(*this); }

double ZanContVar::GetMin() const { return fMin; }
double ZanContVar::GetMax() const { return fMax; }

void ZanContVar::SetRange(double min, double max) {
    fMin = min;
    fMax = max;
}
