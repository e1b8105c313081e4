#ifndef ZANSVM_INTERFACE_WORKLISTENER_H
#define ZANSVM_INTERFACE_WORKLISTENER_H

#include <cstdint>

#include "interface/BuildStage.h"
#include "interface/ZanSvmExport.h"

// A host object that wants to know, while a stage runs, how much of its work
// is done (settings field WorkListener). Apart from the progress listener,
// whose reports come only when a stage has finished, and asked for only by
// hosts that set one. `stage` names the stage under way by the report that
// will end it; `done` never decreases within a stage's run and equals `total`
// only when the stage's work is complete.
class ZANSVM_EXPORT WorkListener {
public:
    virtual ~WorkListener();
    virtual void ReportWork(ZanSvm::BuildStage stage, std::uint64_t done, std::uint64_t total) = 0;
};

#endif
