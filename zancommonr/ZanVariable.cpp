/*
 * Implements the getters and setters for the data common to all variable kinds; setters store what
 * they get without checking it.
 */
#include "zancommonr/ZanVariable.h"

#include <utility>

ZanVariable::ZanVariable(std::string name, int role) : fName(std::move(name)), fRole(role) {}

ZanVariable::~ZanVariable() = default;

std::string ZanVariable::GetName() const { return fName; }
std::string ZanVariable::GetLabel() const { return fLabel; }
int ZanVariable::GetRole() const { return fRole; }
// Points at a member, so it is never null and lives as long as the variable.
const VariableValueInfo* ZanVariable::GetValueInfo() const { return &fValueInfo; }
int ZanVariable::GetCheckCode() const { return fCheckCode; }

void ZanVariable::SetName(std::string name) { fName = std::move(name); }
void ZanVariable::SetLabel(std::string label) { fLabel = std::move(label); }
void ZanVariable::SetRole(int role) { fRole = role; }
void ZanVariable::SetCheckCode(int code) { fCheckCode = code; }
VariableValueInfo& ZanVariable::ValueInfo() { return fValueInfo; }
