#ifndef ZANSVM_TESTS_SUPPORT_GENERATORS_H
#define ZANSVM_TESTS_SUPPORT_GENERATORS_H

// Small generated data sets shared by the test suites.

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace testdata {

struct DataSet {
    ZanVarList varList;
    std::vector<ZanCommon::Record> records;  // values in list order
};

inline std::vector<std::string> ClassNames(int k) {
    std::vector<std::string> names;
    for (int c = 0; c < k; ++c) names.push_back("c" + std::to_string(c));
    return names;
}

// The variable list: a string categorical target with the given classes
// (index 0), then d continuous predictors with their observed ranges.
inline ZanVarList ClassificationList(int numClasses, const std::vector<std::pair<double, double>>& ranges) {
    ZanVarList list;
    list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, ClassNames(numClasses), false));
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, ranges[p].first,
                                              ranges[p].second));
    }
    return list;
}

// Ranges of the predictor columns 1..d of the records.
inline std::vector<std::pair<double, double>> Ranges(const std::vector<ZanCommon::Record>& records, int d) {
    std::vector<std::pair<double, double>> ranges(d, {1e300, -1e300});
    for (const auto& r : records) {
        for (int p = 0; p < d; ++p) {
            ranges[p].first = std::min(ranges[p].first, r[p + 1]);
            ranges[p].second = std::max(ranges[p].second, r[p + 1]);
        }
    }
    return ranges;
}

// numClasses Gaussian blobs in d dimensions: class 0 at the origin, class
// c > 0 on axis (c - 1) mod d at separation * (1 + (c - 1) / d); perClass rows
// per class, interleaved by class (row r has class r mod numClasses).
// Record layout: class index, then d predictors.
inline DataSet Blobs(int numClasses, int perClass, int d, double separation, double spread, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, spread);
    DataSet ds;
    for (int n = 0; n < perClass; ++n) {
        for (int c = 0; c < numClasses; ++c) {
            std::vector<double> v{static_cast<double>(c)};
            for (int p = 0; p < d; ++p) {
                double centre = 0.0;
                if (c > 0 && p == (c - 1) % d) centre = separation * (1 + (c - 1) / d);
                v.push_back(centre + noise(rng));
            }
            ds.records.emplace_back(v);
        }
    }
    ds.varList = ClassificationList(numClasses, Ranges(ds.records, d));
    return ds;
}

// The variable list of regression records: a continuous target "y" with
// the given range (index 0), then d predictors with their observed ranges.
inline ZanVarList RegressionList(const std::vector<ZanCommon::Record>& records, int d, double tmin, double tmax) {
    ZanVarList list;
    list.Add(std::make_unique<ZanContVar>("y", ZanRole::Target, tmin, tmax));
    const auto ranges = Ranges(records, d);
    for (int p = 0; p < d; ++p) {
        list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, ranges[p].first,
                                              ranges[p].second));
    }
    return list;
}

// A continuous target (index 0) = slope . x + intercept (+ noise), then d predictors uniform in [0, 10].
inline DataSet LinearRegression(int rows, int d, double intercept, double noiseSd = 0.0, unsigned seed = 11) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unif(0.0, 10.0);
    std::normal_distribution<double> noise(0.0, noiseSd > 0 ? noiseSd : 1.0);
    DataSet ds;
    double tmin = 1e300, tmax = -1e300;
    for (int n = 0; n < rows; ++n) {
        std::vector<double> x;
        double t = intercept;
        for (int p = 0; p < d; ++p) {
            x.push_back(unif(rng));
            t += (p + 1) * 0.5 * x.back();
        }
        if (noiseSd > 0) t += noise(rng);
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
        std::vector<double> v{t};
        v.insert(v.end(), x.begin(), x.end());
        ds.records.emplace_back(v);
    }
    ds.varList = RegressionList(ds.records, d, tmin, tmax);
    return ds;
}

// A classification data set from explicit records (class index, then d
// predictors), with the predictor ranges taken from the records.
inline DataSet FromRecords(int numClasses, const std::vector<std::vector<double>>& rows) {
    DataSet ds;
    for (const auto& v : rows) ds.records.emplace_back(v);
    const int d = rows.empty() ? 0 : static_cast<int>(rows.front().size()) - 1;
    ds.varList = ClassificationList(numClasses, Ranges(ds.records, d));
    return ds;
}

// The records of a data set whose class (column 0) is not in `drop`.
inline std::vector<ZanCommon::Record> WithoutClasses(const std::vector<ZanCommon::Record>& records,
                                                     const std::vector<int>& drop) {
    std::vector<ZanCommon::Record> kept;
    for (const auto& r : records) {
        if (std::find(drop.begin(), drop.end(), static_cast<int>(r[0])) == drop.end()) kept.push_back(r);
    }
    return kept;
}

// Three rows of class 0 and five of class 1 on one predictor, 1 apart and
// separable: the probability fit's priors are then 3 and 5.
inline DataSet ThreeAgainstFive() {
    return FromRecords(2, {{0, 0.0}, {1, 3.0}, {0, 0.2}, {1, 3.2}, {0, 0.4}, {1, 3.4}, {1, 3.6}, {1, 3.8}});
}

// Two classes on one continuous predictor x (index 1, range 0 to 10) and one
// string categorical predictor "colour" with three categories (index 2):
// class 0 lies low with colour 0 or 1, class 1 high with colour 1 or 2.
inline DataSet Mixed(int perClass, unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unif(0.0, 4.0);
    DataSet ds;
    for (int n = 0; n < perClass; ++n) {
        ds.records.emplace_back(std::vector<double>{0.0, unif(rng), static_cast<double>(n % 2)});
        ds.records.emplace_back(std::vector<double>{1.0, 6.0 + unif(rng), static_cast<double>(1 + n % 2)});
    }
    ds.varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, ClassNames(2), false));
    ds.varList.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, 0.0, 10.0));
    ds.varList.Add(std::make_unique<ZanCatVar>("colour", ZanRole::Predictor,
                                               std::vector<std::string>{"red", "green", "blue"}, false));
    return ds;
}

}  // namespace testdata

#endif
