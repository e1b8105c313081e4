/*
 * Walks a vector of records owned by the object with a single cursor: fetching advances it,
 * rewinding resets it, and asking whether more remain leaves it alone.
 */
#include "interface/MemoryRecordSource.h"

#include <utility>

MemoryRecordSource::MemoryRecordSource() = default;

MemoryRecordSource::MemoryRecordSource(std::vector<ZanCommon::Record> records) : fRecords(std::move(records)) {}

MemoryRecordSource::~MemoryRecordSource() = default;

bool MemoryRecordSource::HasNextRecord() {
    ++fHasNextCalls;
    return fPosition < fRecords.size();
}

const ZanCommon::Record* MemoryRecordSource::GetNextRecord() {
    ++fNextCalls;
    if (fPosition >= fRecords.size()) return nullptr;
    // The pointer leads into the vector's own storage, which push_back in Add may reallocate.
    return &fRecords[fPosition++];
}

void MemoryRecordSource::Add(ZanCommon::Record record) { fRecords.push_back(std::move(record)); }

// Only the cursor returns to the start; the call counters keep their totals.
void MemoryRecordSource::Rewind() { fPosition = 0; }

std::size_t MemoryRecordSource::Size() const { return fRecords.size(); }

std::size_t MemoryRecordSource::GetHasNextCalls() const { return fHasNextCalls; }

std::size_t MemoryRecordSource::GetNextCalls() const { return fNextCalls; }
