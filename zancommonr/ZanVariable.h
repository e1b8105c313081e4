/*
 * Declares the shared base of the concrete variable kinds, leaving the type code, category count
 * and cloning to them.
 */
#ifndef ZANCOMMONR_ZANVARIABLE_H
#define ZANCOMMONR_ZANVARIABLE_H

#include <string>

#include "zancommonr/IZanVariable.h"
#include "zancommonr/VariableValueInfo.h"

// What every variable kind shares: name, label, role, check code and value
// information.
class ZANCOMMONR_EXPORT ZanVariable : public IZanVariable {
public:
    ZanVariable(std::string name, int role);
    ~ZanVariable() override;

    std::string GetName() const override;
    std::string GetLabel() const override;
    int GetRole() const override;
    const VariableValueInfo* GetValueInfo() const override;
    int GetCheckCode() const override;

    void SetName(std::string name);
    void SetLabel(std::string label);
    void SetRole(int role);
    void SetCheckCode(int code);
    // Gives write access to the same object that GetValueInfo shows read-only.
    VariableValueInfo& ValueInfo();

private:
    std::string fName;
    std::string fLabel;
    int fRole;
    int fCheckCode = 0;
    // Held by value, so copying a variable copies its value information too.
    VariableValueInfo fValueInfo;
};

#endif
