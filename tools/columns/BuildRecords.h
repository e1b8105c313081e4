#ifndef ZANSVM_TOOLS_BUILDRECORDS_H
#define ZANSVM_TOOLS_BUILDRECORDS_H

#include <cstddef>

#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/columns/RefusalCounter.h"
#include "tools/csv/CsvTable.h"

class ProgressPrinter;

// The records of a training or probability file, ready for the library's
// Build. A record with a value the model does not know, or one the library
// would skip for a value (LibraryRowCheck, under the settings' scaling), is
// left out and counted by reason; one with an empty cell is kept (the
// library skips it) and counted.
class BuildRecords {
public:
    // Throws ToolError (exit status 2) when the file lacks a column of the model.
    BuildRecords(const ColumnTypes& types, const CsvTable& table, const SVMSettings& settings = SVMSettings());
    BuildRecords(const BuildRecords&) = delete;
    BuildRecords& operator=(const BuildRecords&) = delete;

    // Prints the left-out and skipped records as warnings. Throws ToolError
    // (exit status 2) when no record is usable.
    void Report(ProgressPrinter& progress) const;

    MemoryRecordSource* GetSource() { return &fSource; }
    // Records without an empty cell: the rows the library will train on.
    std::size_t GetNumOfUsable() const { return fUsable; }
    // Records of the file that are not trained on, and why in short
    // ("2 with an empty cell in a model column, 1 with ..."); empty when none.
    std::size_t GetNumOfUnused() const { return fTable.records.size() - fUsable; }
    std::string UnusedSummary() const;
    const RefusalCounter& GetRefused() const { return fRefused; }
    std::size_t GetNumOfWithMissing() const { return fWithMissing; }
    const CsvTable& GetTable() const { return fTable; }

private:
    const CsvTable& fTable;
    MemoryRecordSource fSource;
    std::size_t fUsable = 0;
    std::size_t fWithMissing = 0;
    std::size_t fFirstMissingLine = 0;
    RefusalCounter fRefused;
};

#endif
