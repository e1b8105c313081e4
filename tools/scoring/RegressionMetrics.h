#ifndef ZANSVM_TOOLS_REGRESSIONMETRICS_H
#define ZANSVM_TOOLS_REGRESSIONMETRICS_H

#include <cstddef>
#include <ostream>

// RMSE, MAE and the share of targets inside the prediction interval of
// scored records whose target is known.
class RegressionMetrics {
public:
    void Add(double actual, double predicted, double lower, double upper);
    std::size_t GetCount() const { return fCount; }
    double GetRMSE() const;
    double GetMAE() const;
    double GetShareInside() const;
    std::size_t GetNumOfInside() const { return fInside; }

    // withInterval false: the model has no error scale, so its intervals are empty.
    void Print(std::ostream& out, bool withInterval) const;

private:
    std::size_t fCount = 0;
    std::size_t fInside = 0;
    double fSquares = 0.0;
    double fAbsolutes = 0.0;
};

#endif
