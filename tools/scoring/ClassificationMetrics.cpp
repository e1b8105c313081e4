/*
 * Counts scored records in a square confusion matrix and prints it with the accuracy. Add fills a
 * flat array row by row, the actual category choosing the row and the predicted one the column,
 * and keeps the totals that GetAccuracy and Print use.
 */
#include "tools/scoring/ClassificationMetrics.h"

#include <algorithm>
#include <iomanip>

#include "tools/runtime/NumberText.h"

// The size comes from the member, as the parameter has been moved from; fCategories must therefore
// be declared before fCells.
ClassificationMetrics::ClassificationMetrics(std::vector<std::string> categories)
    : fCategories(std::move(categories)), fCells(fCategories.size() * fCategories.size(), 0) {}

void ClassificationMetrics::Add(int actual, int predicted) {
    const int k = static_cast<int>(fCategories.size());
    // A record with an index outside 0 to k - 1 is left out of the accuracy too.
    if (actual < 0 || actual >= k || predicted < 0 || predicted >= k) return;
    // With k = 3, actual 1 and predicted 2 land in cell 5.
    ++fCells[static_cast<std::size_t>(actual * k + predicted)];
    ++fCount;
    if (actual == predicted) ++fCorrect;
}

double ClassificationMetrics::GetAccuracy() const {
    return fCount == 0 ? 0.0 : static_cast<double>(fCorrect) / static_cast<double>(fCount);
}

// Unlike Add, this does not check the range; the caller must.
std::size_t ClassificationMetrics::GetCell(int actual, int predicted) const {
    const int k = static_cast<int>(fCategories.size());
    return fCells[static_cast<std::size_t>(actual * k + predicted)];
}

void ClassificationMetrics::Print(std::ostream& out, const std::string& targetName) const {
    if (fCount == 0) {
        out << "Accuracy: no scored record has a known target value" << std::endl;
        return;
    }
    out << "Accuracy: " << NumberText::Fixed(GetAccuracy(), 4) << " (" << fCorrect << " of " << fCount
        << " records)" << std::endl;
    out << "Confusion matrix (rows: actual " << targetName << ", columns: predicted):" << std::endl;
    std::size_t width = 1;
    for (const std::string& c : fCategories) width = std::max(width, c.size());
    // No cell exceeds the total, so every count fits this width.
    width = std::max(width, std::to_string(fCount).size());
    out << std::setw(static_cast<int>(width)) << "";
    for (const std::string& c : fCategories) out << "  " << std::setw(static_cast<int>(width)) << c;
    out << '\n';
    const int k = static_cast<int>(fCategories.size());
    for (int a = 0; a < k; ++a) {
        // Alignment persists in the stream while setw lasts for one item, hence the return to
        // right for the counts.
        out << std::left << std::setw(static_cast<int>(width)) << fCategories[static_cast<std::size_t>(a)] << std::right;
        for (int p = 0; p < k; ++p) out << "  " << std::setw(static_cast<int>(width)) << GetCell(a, p);
        out << '\n';
    }
    out << std::flush;
}
