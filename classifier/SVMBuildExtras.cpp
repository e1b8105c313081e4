/*
 * Tests the fold count before the weights and stops at the first violation.
 */
#include "classifier/SVMBuildExtras.h"

#include <cmath>

bool AreUsableExtras(const SVMBuildExtras& extras, bool classifier, unsigned numOfCategories) {
    // A single fold would hold out every row and leave none to train on.
    if (extras.calibrationFolds < 0 || extras.calibrationFolds == 1) return false;
    if (extras.classWeights.empty()) return true;
    if (!classifier || extras.classWeights.size() != numOfCategories) return false;
    for (const double w : extras.classWeights) {
        if (!(std::isfinite(w) && w > 0.0)) return false;
    }
    return true;
}
