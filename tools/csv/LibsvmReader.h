#ifndef ZANSVM_TOOLS_LIBSVMREADER_H
#define ZANSVM_TOOLS_LIBSVMREADER_H

#include <cstddef>
#include <optional>
#include <string>

#include "tools/csv/CsvTable.h"

// Reads LIBSVM-format files ("label index:value ..." per line, indices
// 1-based and increasing, entries that are absent are 0) into the table the
// CSV reader makes: the columns "label", "f1", "f2", ... up to the largest
// index (at least `minFeatures`), every cell the text of its value, an
// absent entry "0". Blank lines are skipped; `#` starts a comment that runs
// to the end of the line.
//
// A label or value that is no finite decimal number, an index that is no
// integer >= 1 or does not increase, an entry without its colon, or a
// non-zero value at an index above `maxFeatures` (when it is not 0) throws a
// ToolError with exit status 2 whose message names the file, line and column.
class LibsvmReader {
public:
    struct Limits {
        std::size_t minFeatures = 0;
        std::size_t maxFeatures = 0;  // 0: any
        const char* maxOwner = "the training file";  // whose largest index maxFeatures is, for messages
    };

    static constexpr const char* kLabel = "label";

    // Reads the file through CsvInput (its limits, `-` and signal handling).
    // Empty when a SIGINT or SIGTERM interrupted the read.
    static std::optional<CsvTable> ReadFile(const std::string& path, const Limits& limits);
    // `name` stands for the file in messages.
    static CsvTable Parse(const std::string& text, const std::string& name, const Limits& limits);

    // Whether a file of this name is a LIBSVM file by its extension: .libsvm, .svm or .svmlight.
    static bool HasLibsvmExtension(const std::string& path);
    // "f<index>"
    static std::string FeatureName(std::size_t index);
    // The index of a feature column "f<index>"; 0 for any other name.
    static std::size_t FeatureIndex(const std::string& name);
};

#endif
