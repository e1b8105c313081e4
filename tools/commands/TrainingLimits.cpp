/*
 * Estimates what a training run will cost and warns or refuses before it starts. The memory check
 * compares the kernel matrix size with the memory the system reports and can stop the run; the two
 * target checks only print warnings. No state is kept between calls.
 */
#include "tools/commands/TrainingLimits.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/columns/ModelColumn.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/ToolError.h"

// Worked out in double, so a huge row count loses precision instead of wrapping round. 100000 rows
// give 40000400000 bytes, printed as 40.0 GB.
double TrainingLimits::KernelMatrixBytes(std::size_t rows) {
    const double n = static_cast<double>(rows);
    return 8.0 * n * (n + 1.0) / 2.0;
}

// On false, `bytes` is left unchanged. A missing file ends the loop at once.
bool TrainingLimits::AvailableMemory(std::uint64_t& bytes) {
    std::ifstream in("/proc/meminfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key, unit;
        std::uint64_t value = 0;
        if (!(fields >> key >> value) || key != "MemAvailable:") continue;
        fields >> unit;
        // The kernel's kB is 1024 bytes: 16000000 kB becomes 16384000000, which Bytes shows as
        // 16.4 GB.
        bytes = unit == "kB" ? value * 1024 : value;
        return true;
    }
    return false;
}

std::string TrainingLimits::Bytes(double bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t u = 0;
    // Stops at the last unit, so larger values keep growing in EB.
    while (bytes >= 1000.0 && u + 1 < sizeof units / sizeof units[0]) {
        bytes /= 1000.0;
        ++u;
    }
    char text[64];
    std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return text;
}

void TrainingLimits::CheckKernelMemory(std::size_t rows, bool force, const std::string& file,
                                       ProgressPrinter& progress) {
    std::uint64_t available = 0;
    if (!AvailableMemory(available)) return;
    const double needed = KernelMatrixBytes(rows);
    // An exact fit passes.
    if (needed <= static_cast<double>(available)) return;
    const std::string what = "the kernel matrix of " + std::to_string(rows) + " records needs " + Bytes(needed) +
                             " (8 n(n+1)/2 bytes), more than the " + Bytes(static_cast<double>(available)) +
                             " of memory available";
    if (!force) {
        throw ToolError::Input(file + ": " + what + "; train on fewer records, or use --force to try anyway");
    }
    progress.Message("zansvm: warning: " + what + "; trying anyway (--force)");
}

void TrainingLimits::CheckCategories(const std::string& target, std::size_t categories, ProgressPrinter& progress) {
    if (categories <= kManyCategories) return;
    // 101 categories, the first count that warns, make 101 * 100 / 2 = 5050 pairs.
    const std::size_t pairs = categories * (categories - 1) / 2;
    progress.Message("zansvm: warning: the target \"" + target + "\" has " + std::to_string(categories) +
                     " categories: one-against-one trains a model for each of their " + std::to_string(pairs) +
                     " pairs, which takes long and makes a large PMML document");
}

void TrainingLimits::CheckNumericTarget(const ModelColumn& target, ProgressPrinter& progress) {
    // Text categories are exempt however many there are; 20 distinct numbers pass and 21 warn.
    if (target.kind != ColumnKind::NumericCategorical || target.categories.size() <= kManyNumbers) return;
    progress.Message("zansvm: warning: the target \"" + target.name + "\" holds " +
                     std::to_string(target.categories.size()) +
                     " distinct numbers, each trained as a category of a classifier; for a quantity use --type "
                     "epsilon-svr");
}
