#ifndef ZANSVM_INTERFACE_MEMORYRECORDSOURCE_H
#define ZANSVM_INTERFACE_MEMORYRECORDSOURCE_H

#include <cstddef>
#include <vector>

#include "interface/RecordSource.h"

// A record source over records held in memory. GetNextRecord yields null
// past the last record; a yielded record stays valid until the next Add.
class ZANSVM_EXPORT MemoryRecordSource : public RecordSource {
public:
    MemoryRecordSource();
    explicit MemoryRecordSource(std::vector<ZanCommon::Record> records);
    ~MemoryRecordSource() override;

    bool HasNextRecord() override;
    const ZanCommon::Record* GetNextRecord() override;

    void Add(ZanCommon::Record record);
    // Starts again at the first record.
    void Rewind();
    std::size_t Size() const;
    // How often each operation was called, for hosts that watch a read.
    std::size_t GetHasNextCalls() const;
    std::size_t GetNextCalls() const;

private:
    std::vector<ZanCommon::Record> fRecords;
    std::size_t fPosition = 0;
    std::size_t fHasNextCalls = 0;
    std::size_t fNextCalls = 0;
};

#endif
