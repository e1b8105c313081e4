#ifndef ZANSVM_TOOLS_LIBRARYROWCHECK_H
#define ZANSVM_TOOLS_LIBRARYROWCHECK_H

#include <vector>

#include "tools/columns/ColumnTypes.h"
#include "tools/csv/CsvRecord.h"
#include "tools/columns/Refusal.h"
#include "zancommonr/Record.h"

class SVMSettings;

// Finds the encoded training records the library would skip for a value,
// not for an empty cell: a number equal to the system-missing code, and a
// continuous predictor whose scaled value is not finite (a column whose
// range or interval overflows). The library only counts such records, and
// its count is not exported; the tool leaves them out with their reason so
// that the records it reports are the records trained on. The scaling
// follows the library's: (v - min) / (max - min) * (upper - lower) + lower
// without intermediate overflow, the lower bound for a constant column, the
// value itself unscaled.
class LibraryRowCheck {
public:
    LibraryRowCheck(const ColumnTypes& types, const SVMSettings& settings);

    // False, with the reason, for a record the library would skip.
    bool Accepts(const CsvRecord& in, const ZanCommon::Record& record, Refusal& why) const;

private:
    double Scaled(const ModelColumn& column, double value) const;

    const ColumnTypes& fTypes;
    bool fScaling;
    double fLower;
    double fUpper;
};

#endif
