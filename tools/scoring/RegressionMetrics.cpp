/*
 * Keeps running sums of the errors, so the metrics need no stored records and can be read after
 * any number of Add calls. With no record counted the getters return 0.0 rather than divide by
 * zero, and Print says so instead of showing zeros.
 */
#include "tools/scoring/RegressionMetrics.h"

#include <cmath>

#include "tools/runtime/NumberText.h"

void RegressionMetrics::Add(double actual, double predicted, double lower, double upper) {
    const double error = predicted - actual;
    fSquares += error * error;
    fAbsolutes += std::fabs(error);
    // Both bounds count as inside. A NaN bound makes the comparison false, so such a record counts
    // as outside.
    if (lower <= actual && actual <= upper) ++fInside;
    ++fCount;
}

// Errors of 2 and -1 give squares of 5 over 2 records, so an RMSE of about 1.5811; their MAE is 3
// / 2 = 1.5.
double RegressionMetrics::GetRMSE() const { return fCount == 0 ? 0.0 : std::sqrt(fSquares / static_cast<double>(fCount)); }

double RegressionMetrics::GetMAE() const { return fCount == 0 ? 0.0 : fAbsolutes / static_cast<double>(fCount); }

double RegressionMetrics::GetShareInside() const {
    return fCount == 0 ? 0.0 : static_cast<double>(fInside) / static_cast<double>(fCount);
}

void RegressionMetrics::Print(std::ostream& out, bool withInterval) const {
    if (fCount == 0) {
        out << "RMSE: no scored record has a known target value" << std::endl;
        return;
    }
    out << "RMSE: " << NumberText::Fixed(GetRMSE(), 4) << std::endl;
    out << "MAE: " << NumberText::Fixed(GetMAE(), 4) << std::endl;
    if (withInterval) {
        out << "Inside the 95% interval: " << NumberText::Fixed(GetShareInside(), 4) << " (" << fInside << " of "
            << fCount << " records)" << std::endl;
    } else {
        out << "Inside the 95% interval: not estimated (built with --no-probability)" << std::endl;
    }
    out << "Records: " << fCount << std::endl;
}
