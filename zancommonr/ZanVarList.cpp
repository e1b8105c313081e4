/*
 * Owns a host's variables through unique pointers and finds them by position or by target role.
 * Lookups return borrowed pointers, valid while the list still holds the variable; assigning to
 * the list replaces them all.
 */
#include "zancommonr/ZanVarList.h"

#include <utility>

ZanVarList::ZanVarList() = default;

ZanVarList::ZanVarList(const ZanVarList& other) {
    fVars.reserve(other.fVars.size());
    // No entry is null, because Add refuses null, so each can be cloned unchecked.
    for (const auto& v : other.fVars) fVars.push_back(v->Clone());
}

ZanVarList& ZanVarList::operator=(const ZanVarList& other) {
    if (this != &other) {
        // Copy first, so a failing copy leaves this list as it was.
        ZanVarList copy(other);
        // The old variables move into the local copy and are destroyed with it.
        fVars.swap(copy.fVars);
    }
    return *this;
}

ZanVarList::~ZanVarList() = default;

unsigned ZanVarList::Size() const { return static_cast<unsigned>(fVars.size()); }

const IZanVariable* ZanVarList::GetVarAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= fVars.size()) return nullptr;
    return fVars[static_cast<std::size_t>(index)].get();
}

int ZanVarList::GetTargetIndex() const {
    for (std::size_t i = 0; i < fVars.size(); ++i) {
        if (fVars[i]->GetRole() == ZanRole::Target) return static_cast<int>(i);
    }
    return -1;
}

// Without a target the index is -1, which GetVarAt turns into null.
const IZanVariable* ZanVarList::GetTargetRespVariable() const { return GetVarAt(GetTargetIndex()); }

int ZanVarList::Add(std::unique_ptr<IZanVariable> variable) {
    if (!variable) return -1;
    fVars.push_back(std::move(variable));
    return static_cast<int>(fVars.size()) - 1;
}

IZanVariable* ZanVarList::GetMutableVarAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= fVars.size()) return nullptr;
    return fVars[static_cast<std::size_t>(index)].get();
}
