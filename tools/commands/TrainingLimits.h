#ifndef ZANSVM_TOOLS_TRAININGLIMITS_H
#define ZANSVM_TOOLS_TRAININGLIMITS_H

#include <cstddef>
#include <cstdint>
#include <string>

class ProgressPrinter;
struct ModelColumn;

// What a build will take, said before it starts: the kernel matrix holds
// n(n+1)/2 doubles for n training rows, and one-against-one trains a model
// for each of the K(K-1)/2 pairs of target categories.
class TrainingLimits {
public:
    static constexpr std::size_t kManyCategories = 100;
    // More distinct numbers than this in a classifier's target look like a quantity.
    static constexpr std::size_t kManyNumbers = 20;

    // 8 n(n+1)/2 bytes, without overflow.
    static double KernelMatrixBytes(std::size_t rows);
    // MemAvailable of /proc/meminfo; false when it cannot be read.
    static bool AvailableMemory(std::uint64_t& bytes);
    // "40.0 GB": decimal units.
    static std::string Bytes(double bytes);

    // Throws ToolError (exit status 2) naming both figures when the kernel
    // matrix of `rows` rows needs more than the available memory; with
    // `force` it warns instead. Nothing happens when the figure is unknown.
    static void CheckKernelMemory(std::size_t rows, bool force, const std::string& file, ProgressPrinter& progress);
    // Warns when the target has more than kManyCategories categories.
    static void CheckCategories(const std::string& target, std::size_t categories, ProgressPrinter& progress);
    // Warns, suggesting the regressor, when a classifier's target holds more
    // than kManyNumbers distinct numbers.
    static void CheckNumericTarget(const ModelColumn& target, ProgressPrinter& progress);
};

#endif
