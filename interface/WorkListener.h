#ifndef ZANSVM_INTERFACE_WORKLISTENER_H
#define ZANSVM_INTERFACE_WORKLISTENER_H

#include <cstdint>

#include "interface/BuildStage.h"
#include "interface/ProgressListener.h"
#include "interface/SVMSettings.h"
#include "interface/ZanSvmExport.h"

// A host object that wants to know, while a stage runs, how much of its work
// is done. The host's progress listener reports only finished stages; a
// listener that also derives from WorkListener hears the work within them, so
// the settings need no field of their own and a host that does not ask sees
// nothing new. `stage` names the stage under way by the report that
// will end it; `done` never decreases within a stage's run and equals `total`
// only when the stage's work is complete.
class ZANSVM_EXPORT WorkListener {
public:
    virtual ~WorkListener();
    virtual void ReportWork(ZanSvm::BuildStage stage, std::uint64_t done, std::uint64_t total) = 0;
};

// The work listener of a build with these settings: their progress listener
// when it is one too, else null.
inline WorkListener* WorkListenerOf(SVMSettings& settings) {
    return dynamic_cast<WorkListener*>(settings.GetProgressListener());
}

#endif
