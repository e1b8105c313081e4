#ifndef ZANSVM_INTERFACE_RECORDSOURCE_H
#define ZANSVM_INTERFACE_RECORDSOURCE_H

#include "interface/ZanSvmExport.h"
#include "zancommonr/Record.h"

// The host's record iterator. The library never deletes it.
class ZANSVM_EXPORT RecordSource {
public:
    virtual ~RecordSource();
    // True while another record can be fetched; does not advance.
    virtual bool HasNextRecord() = 0;
    // Advances and yields the next record, valid until the next call.
    virtual const ZanCommon::Record* GetNextRecord() = 0;
};

#endif
