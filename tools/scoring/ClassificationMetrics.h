#ifndef ZANSVM_TOOLS_CLASSIFICATIONMETRICS_H
#define ZANSVM_TOOLS_CLASSIFICATIONMETRICS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Accuracy and confusion matrix of scored records whose target is known.
class ClassificationMetrics {
public:
    explicit ClassificationMetrics(std::vector<std::string> categories);

    void Add(int actual, int predicted);
    std::size_t GetCount() const { return fCount; }
    std::size_t GetCorrect() const { return fCorrect; }
    double GetAccuracy() const;
    std::size_t GetCell(int actual, int predicted) const;

    // Accuracy line and the matrix, rows actual and columns predicted.
    void Print(std::ostream& out, const std::string& targetName) const;

private:
    std::vector<std::string> fCategories;
    std::vector<std::size_t> fCells;  // row-major, actual x predicted
    std::size_t fCount = 0;
    std::size_t fCorrect = 0;
};

#endif
