#ifndef ZANSVM_INTERFACE_ZANQUERYCANCEL_H
#define ZANSVM_INTERFACE_ZANQUERYCANCEL_H

#include "interface/ZanSvmExport.h"

// The host's cancel-query object, polled between units of work.
class ZANSVM_EXPORT ZanQueryCancel {
public:
    virtual ~ZanQueryCancel();
    virtual bool IsCancelled() = 0;
};

#endif
