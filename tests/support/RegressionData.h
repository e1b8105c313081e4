#ifndef ZANSVM_TESTS_SUPPORT_REGRESSIONDATA_H
#define ZANSVM_TESTS_SUPPORT_REGRESSIONDATA_H

// Regression data and a modeler-level harness: the data sets, the kernel
// matrix and the regressor built directly, as the build would build them.

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "interface/SVMSettings.h"
#include "regressor/SVMEpsRegressor.h"
#include "support/Generators.h"
#include "support/ModelerHarness.h"

namespace testdata {

// 1 - 0.95 in double arithmetic: the tail of the 95 % prediction interval.
constexpr double kIntervalTail = 0.050000000000000044;

// The trimmed mean absolute error, written out independently of the library:
// errors above 5 sqrt(2) times their mean are left out.
inline double TrimmedMae(const std::vector<double>& errors) {
    double mae = 0.0;
    for (double e : errors) mae += e;
    mae /= static_cast<double>(errors.size());
    const double threshold = 5.0 * std::sqrt(2.0) * mae;
    double sum = 0.0;
    std::size_t kept = 0;
    for (double e : errors) {
        if (e <= threshold) {
            sum += e;
            ++kept;
        }
    }
    return sum / static_cast<double>(kept);
}

// Every target equal to `value`; d predictors uniform in [0, 10].
inline DataSet ConstantTarget(int rows, int d, double value, unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unif(0.0, 10.0);
    DataSet ds;
    for (int n = 0; n < rows; ++n) {
        std::vector<double> v{value};
        for (int p = 0; p < d; ++p) v.push_back(unif(rng));
        ds.records.emplace_back(v);
    }
    ds.varList = RegressionList(ds.records, d, value, value);
    return ds;
}

// The records with `shift` added to every target (index 0).
inline std::vector<ZanCommon::Record> ShiftTargets(const std::vector<ZanCommon::Record>& records, double shift) {
    std::vector<ZanCommon::Record> out;
    for (const auto& r : records) {
        std::vector<double> v = r.Values();
        v[0] += shift;
        out.emplace_back(v);
    }
    return out;
}

inline SVMSettings RegressionSettings(SVMConst::KernelFunctionType kernel, double c = 1.0, double epsilon = 0.1) {
    SVMSettings s;
    s.SetModelType(SVMConst::EpsilonSVR);
    s.SetKernelType(kernel);
    s.SetC(c);
    s.SetEpsilon(epsilon);
    return s;
}

// Owns everything a regressor borrows. The probability set is the training
// set unless separate probability records are given.
struct RegressionHarness : ModelerHarness<SVMEpsRegressor> {
    std::unique_ptr<SVMEpsRegressor>& regressor = modeler;

    RegressionHarness(const SVMSettings& s, const DataSet& data,
                      const std::vector<ZanCommon::Record>* probabilityRecords = nullptr)
        : ModelerHarness(data, s, probabilityRecords) {}
};

}  // namespace testdata

#endif
