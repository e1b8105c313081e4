/*
 * Scores one fold's predictions with a chosen figure of merit. A table ties each kind to its name,
 * label, task and direction, and the lookups by name and by kind read it. Compute picks the static
 * function for the kind and passes on just the fields that function needs, so the others may stay
 * empty. The functions keep no state and return a fixed value where an empty or one-sided fold
 * would lead to a division by zero.
 */
#include "tools/search/Metrics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

struct Named {
    Metric::Kind kind;
    const char* name;
    const char* label;
    bool regression;
    bool higherIsBetter;
};

// A new kind needs a row here and a case in Compute. The order matters twice: Names() lists the
// rows as they stand, and the first row is what Find returns for a kind without one.
const Named kMetrics[] = {
    {Metric::Kind::Accuracy, "accuracy", "accuracy", false, true},
    {Metric::Kind::BalancedAccuracy, "balanced-accuracy", "balanced-accuracy", false, true},
    {Metric::Kind::F1Macro, "f1-macro", "f1-macro", false, true},
    {Metric::Kind::RocAuc, "roc-auc", "roc-auc", false, true},
    {Metric::Kind::LogLoss, "log-loss", "log-loss", false, false},
    {Metric::Kind::Rmse, "rmse", "RMSE", true, false},
    {Metric::Kind::Mae, "mae", "MAE", true, false},
    {Metric::Kind::R2, "r2", "R2", true, true},
};

const Named& Find(Metric::Kind kind) {
    for (const Named& m : kMetrics) {
        if (m.kind == kind) return m;
    }
    return kMetrics[0];
}

double Share(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Counts per class: records of the class, records predicted as it, and both.
struct ClassCounts {
    std::vector<std::size_t> actual, predicted, both;

    ClassCounts(const std::vector<int>& a, const std::vector<int>& p, std::size_t numOfClasses)
        : actual(numOfClasses, 0), predicted(numOfClasses, 0), both(numOfClasses, 0) {
        for (std::size_t r = 0; r < a.size() && r < p.size(); ++r) {
            // A negative class turns into a huge unsigned value, so the bounds check below catches
            // it too. A record with either class out of range is left out of all three counts.
            const auto ac = static_cast<std::size_t>(a[r]), pc = static_cast<std::size_t>(p[r]);
            if (ac >= numOfClasses || pc >= numOfClasses) continue;
            ++actual[ac];
            ++predicted[pc];
            if (ac == pc) ++both[ac];
        }
    }
};

}  // namespace

Metric Metric::Default(bool regression) { return Metric(regression ? Kind::Rmse : Kind::Accuracy); }

bool Metric::FromName(const std::string& name, Metric& metric) {
    // An exact comparison with the name, not the label: "rmse" is found, "RMSE" is not. On failure
    // the metric keeps its value.
    for (const Named& m : kMetrics) {
        if (name == m.name) {
            metric = Metric(m.kind);
            return true;
        }
    }
    return false;
}

std::vector<std::string> Metric::Names() {
    std::vector<std::string> names;
    for (const Named& m : kMetrics) names.emplace_back(m.name);
    return names;
}

std::string Metric::GetName() const { return Find(fKind).name; }
std::string Metric::GetLabel() const { return Find(fKind).label; }
bool Metric::IsForRegression() const { return Find(fKind).regression; }
bool Metric::IsHigherBetter() const { return Find(fKind).higherIsBetter; }

double Metric::Compute(const FoldPredictions& fold, std::size_t numOfClasses) const {
    // There is no default case, so a compiler that checks enum switches can report a kind left
    // out.
    switch (fKind) {
        case Kind::Accuracy: return Accuracy(fold.actualClasses, fold.predictedClasses);
        case Kind::BalancedAccuracy: return BalancedAccuracy(fold.actualClasses, fold.predictedClasses, numOfClasses);
        case Kind::F1Macro: return F1Macro(fold.actualClasses, fold.predictedClasses, numOfClasses);
        case Kind::RocAuc: return RocAuc(fold.actualClasses, fold.probabilities);
        case Kind::LogLoss: return LogLoss(fold.actualClasses, fold.probabilities);
        case Kind::Rmse: return Rmse(fold.actualValues, fold.predictedValues);
        case Kind::Mae: return Mae(fold.actualValues, fold.predictedValues);
        case Kind::R2: return R2(fold.actualValues, fold.predictedValues);
    }
    return 0.0;
}

double Metric::Accuracy(const std::vector<int>& actual, const std::vector<int>& predicted) {
    std::size_t correct = 0;
    for (std::size_t r = 0; r < actual.size() && r < predicted.size(); ++r) correct += actual[r] == predicted[r];
    // Divides by the number of actual records, so one without a prediction counts as wrong.
    return Share(correct, actual.size());
}

double Metric::BalancedAccuracy(const std::vector<int>& actual, const std::vector<int>& predicted,
                                std::size_t numOfClasses) {
    const ClassCounts counts(actual, predicted, numOfClasses);
    // Classes weigh the same whatever their size. With actual 0, 0, 0, 1 and all predicted 0, the
    // recalls are 1 and 0 and the result is 0.5, where the accuracy is 0.75.
    double sum = 0.0;
    std::size_t classes = 0;
    for (std::size_t c = 0; c < numOfClasses; ++c) {
        if (counts.actual[c] == 0) continue;
        sum += Share(counts.both[c], counts.actual[c]);
        ++classes;
    }
    return classes == 0 ? 0.0 : sum / static_cast<double>(classes);
}

double Metric::F1Macro(const std::vector<int>& actual, const std::vector<int>& predicted, std::size_t numOfClasses) {
    const ClassCounts counts(actual, predicted, numOfClasses);
    double sum = 0.0;
    std::size_t classes = 0;
    for (std::size_t c = 0; c < numOfClasses; ++c) {
        // Actual 0, 0, 1 against predicted 0, 1, 1 gives 2 * 1 / (2 + 1) for both classes, so a
        // mean of 0.667.
        const std::size_t denominator = counts.actual[c] + counts.predicted[c];
        if (denominator == 0) continue;
        // 2 precision recall / (precision + recall) = 2 tp / (actual + predicted)
        sum += Share(2 * counts.both[c], denominator);
        ++classes;
    }
    return classes == 0 ? 0.0 : sum / static_cast<double>(classes);
}

double Metric::RocAuc(const std::vector<int>& actual, const std::vector<std::vector<double>>& probabilities) {
    const std::size_t n = std::min(actual.size(), probabilities.size());
    std::vector<double> scores(n);
    // A record with fewer than two probabilities is ranked with score 0.
    for (std::size_t r = 0; r < n; ++r) scores[r] = probabilities[r].size() > 1 ? probabilities[r][1] : 0.0;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    // Rank-sum form of the Mann-Whitney statistic; equal scores share their mean rank.
    double positiveRanks = 0.0;
    std::size_t positives = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && scores[order[j]] == scores[order[i]]) ++j;
        // Positions i to j - 1 hold ranks i + 1 to j, and this is their mean. Scores 0.2, 0.5,
        // 0.5, 0.9 get ranks 1, 2.5, 2.5, 4.
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (std::size_t k = i; k < j; ++k) {
            if (actual[order[k]] == 1) {
                positiveRanks += rank;
                ++positives;
            }
        }
        i = j;
    }
    const std::size_t negatives = n - positives;
    if (positives == 0 || negatives == 0) return 0.5;
    const double p = static_cast<double>(positives);
    // p(p + 1) / 2 is the least rank sum p positives can have; the excess counts the pairs ranked
    // right. With the ranks above and positives at 2.5 and 4, (6.5 - 3) / (2 * 2) = 0.875.
    return (positiveRanks - p * (p + 1.0) / 2.0) / (p * static_cast<double>(negatives));
}

double Metric::LogLoss(const std::vector<int>& actual, const std::vector<std::vector<double>>& probabilities) {
    const std::size_t n = std::min(actual.size(), probabilities.size());
    double sum = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        const auto c = static_cast<std::size_t>(actual[r]);
        const double p = c < probabilities[r].size() ? probabilities[r][c] : 0.0;
        // The lower bound keeps the logarithm finite: a missing or zero probability costs about
        // 34.5 instead of infinity, while 0.5 costs 0.693.
        sum -= std::log(std::clamp(p, 1e-15, 1.0));
    }
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

double Metric::Rmse(const std::vector<double>& actual, const std::vector<double>& predicted) {
    double squares = 0.0;
    for (std::size_t r = 0; r < actual.size() && r < predicted.size(); ++r) {
        const double error = predicted[r] - actual[r];
        squares += error * error;
    }
    // The divisor of at least 1 makes an empty fold 0 instead of NaN.
    return std::sqrt(squares / static_cast<double>(std::max<std::size_t>(actual.size(), 1)));
}

double Metric::Mae(const std::vector<double>& actual, const std::vector<double>& predicted) {
    double sum = 0.0;
    for (std::size_t r = 0; r < actual.size() && r < predicted.size(); ++r) sum += std::fabs(predicted[r] - actual[r]);
    return sum / static_cast<double>(std::max<std::size_t>(actual.size(), 1));
}

double Metric::R2(const std::vector<double>& actual, const std::vector<double>& predicted) {
    const std::size_t n = std::min(actual.size(), predicted.size());
    if (n == 0) return 0.0;
    double mean = 0.0;
    for (std::size_t r = 0; r < n; ++r) mean += actual[r];
    mean /= static_cast<double>(n);
    double residual = 0.0, total = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        residual += (actual[r] - predicted[r]) * (actual[r] - predicted[r]);
        total += (actual[r] - mean) * (actual[r] - mean);
    }
    if (total == 0.0) return residual == 0.0 ? 1.0 : 0.0;
    // Actual 1, 2, 3 against predicted 1, 2, 4 has residual 1 and total 2, so 0.5. Predictions
    // worse than the plain mean make the result negative.
    return 1.0 - residual / total;
}
