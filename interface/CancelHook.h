#ifndef ZANSVM_INTERFACE_CANCELHOOK_H
#define ZANSVM_INTERFACE_CANCELHOOK_H

#include "interface/ZanQueryCancel.h"

// A borrowed pointer to the host's cancel object and an own cancelled flag.
// Once a poll has answered true (or Cancel was called) the flag stays set
// and the host is not asked again by this holder.
class CancelHook {
public:
    explicit CancelHook(ZanQueryCancel* query = nullptr) : fQuery(query), fCancelled(false) {}

    // Asks the host unless cancellation is already known; true once cancelled.
    bool Poll() {
        if (!fCancelled && fQuery != nullptr) fCancelled = fQuery->IsCancelled();
        return fCancelled;
    }
    bool IsCancelled() const { return fCancelled; }
    void Cancel() { fCancelled = true; }

    ZanQueryCancel* GetQuery() const { return fQuery; }
    // Points the hook at another host object; the flag keeps its value.
    void SetQuery(ZanQueryCancel* query) { fQuery = query; }

private:
    ZanQueryCancel* fQuery;
    bool fCancelled;
};

#endif
