#ifndef ZANCOMMONR_ZANVARLIST_H
#define ZANCOMMONR_ZANVARLIST_H

#include <memory>
#include <vector>

#include "zancommonr/IZanVariable.h"

// A host's list of variables. Copying copies every variable.
class ZANCOMMONR_EXPORT ZanVarList {
public:
    ZanVarList();
    ZanVarList(const ZanVarList& other);
    ZanVarList& operator=(const ZanVarList& other);
    virtual ~ZanVarList();

    unsigned Size() const;
    // Null outside the list.
    const IZanVariable* GetVarAt(int index) const;
    // Index of the first variable with the target role (ZanRole::Target);
    // -1 when there is none.
    int GetTargetIndex() const;
    // Null when there is no target.
    const IZanVariable* GetTargetRespVariable() const;

    // Takes ownership; returns the new variable's index (-1 for null).
    int Add(std::unique_ptr<IZanVariable> variable);
    IZanVariable* GetMutableVarAt(int index);

private:
    std::vector<std::unique_ptr<IZanVariable>> fVars;
};

#endif
