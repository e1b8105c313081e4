#ifndef ZANSVM_INTERFACE_PROGRESSLISTENER_H
#define ZANSVM_INTERFACE_PROGRESSLISTENER_H

#include "interface/ZanSvmExport.h"

class ProgressReport;

// The host's progress listener; receives a report after each finished stage.
class ZANSVM_EXPORT ProgressListener {
public:
    virtual ~ProgressListener();
    virtual void Report(ProgressReport* report) = 0;
};

#endif
