// The metrics of `tune --metric`, each against a direct computation from its
// definition on small folds, and against figures worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/search/Metrics.h"

namespace {

// The definitions, written out the long way: a confusion matrix, every
// positive/negative pair, every term.
struct Reference {
    // Rows are the actual classes and columns the predicted ones, so m[a][p] counts the records of
    // class a predicted as p. The classes have to lie in 0 to k - 1, because they are used as
    // indexes without a check.
    static std::vector<std::vector<double>> Confusion(const FoldPredictions& f, std::size_t k) {
        std::vector<std::vector<double>> m(k, std::vector<double>(k, 0.0));
        for (std::size_t r = 0; r < f.actualClasses.size(); ++r) {
            m[static_cast<std::size_t>(f.actualClasses[r])][static_cast<std::size_t>(f.predictedClasses[r])] += 1.0;
        }
        return m;
    }
    static double Accuracy(const FoldPredictions& f, std::size_t k) {
        const auto m = Confusion(f, k);
        double diagonal = 0.0;
        for (std::size_t c = 0; c < k; ++c) diagonal += m[c][c];
        return diagonal / static_cast<double>(f.actualClasses.size());
    }
    // The mean recall over the classes that occur in the fold.
    static double BalancedAccuracy(const FoldPredictions& f, std::size_t k) {
        const auto m = Confusion(f, k);
        double sum = 0.0, classes = 0.0;
        for (std::size_t c = 0; c < k; ++c) {
            double row = 0.0;
            for (double v : m[c]) row += v;
            // A class without records has no recall: it would be 0 / 0. It is left out of the
            // divisor too, so with k = 3 and recalls of 1 and 2/3 for the two classes present the
            // result is (1 + 2/3) / 2.
            if (row == 0.0) continue;
            sum += m[c][c] / row;
            classes += 1.0;
        }
        return sum / classes;
    }
    // The plain mean of the F1 values per class, without weighting by class size.
    static double F1Macro(const FoldPredictions& f, std::size_t k) {
        const auto m = Confusion(f, k);
        double sum = 0.0, classes = 0.0;
        for (std::size_t c = 0; c < k; ++c) {
            double row = 0.0, column = 0.0;
            for (std::size_t o = 0; o < k; ++o) {
                row += m[c][o];
                column += m[o][c];
            }
            // Unlike in balanced accuracy, a class that does not occur but is predicted still
            // counts, with an F1 of 0. It is left out only if it is neither actual nor predicted.
            if (row == 0.0 && column == 0.0) continue;
            // The guards here and in the next two lines turn 0 / 0 into 0. For a class that occurs
            // but is never predicted, the column is 0, so precision, recall and F1 all become 0.
            const double precision = column == 0.0 ? 0.0 : m[c][c] / column;
            const double recall = row == 0.0 ? 0.0 : m[c][c] / row;
            sum += precision + recall == 0.0 ? 0.0 : 2.0 * precision * recall / (precision + recall);
            classes += 1.0;
        }
        return sum / classes;
    }
    // The share of positive/negative pairs in which the positive record has the higher score. The
    // fold needs at least one record of each class, or the divisor is 0.
    static double RocAuc(const FoldPredictions& f) {
        double wins = 0.0, pairs = 0.0;
        for (std::size_t p = 0; p < f.actualClasses.size(); ++p) {
            for (std::size_t n = 0; n < f.actualClasses.size(); ++n) {
                // Class 1 is the positive one. The two loops visit all ordered pairs of records,
                // and this keeps just those of a positive with a negative.
                if (f.actualClasses[p] != 1 || f.actualClasses[n] != 0) continue;
                const double sp = f.probabilities[p][1], sn = f.probabilities[n][1];
                // A tie counts half, so a model that gives all records the same score gets 0.5.
                wins += sp > sn ? 1.0 : sp == sn ? 0.5 : 0.0;
                pairs += 1.0;
            }
        }
        return wins / pairs;
    }
    static double LogLoss(const FoldPredictions& f) {
        double sum = 0.0;
        for (std::size_t r = 0; r < f.actualClasses.size(); ++r) {
            const double p = f.probabilities[r][static_cast<std::size_t>(f.actualClasses[r])];
            // Only the probability given to the true class counts. The lower bound keeps a
            // probability of 0 from making the sum infinite.
            sum += -std::log(std::max(p, 1e-15));
        }
        return sum / static_cast<double>(f.actualClasses.size());
    }
    static double Rmse(const FoldPredictions& f) {
        double sum = 0.0;
        for (std::size_t r = 0; r < f.actualValues.size(); ++r) {
            sum += std::pow(f.actualValues[r] - f.predictedValues[r], 2.0);
        }
        return std::sqrt(sum / static_cast<double>(f.actualValues.size()));
    }
    static double Mae(const FoldPredictions& f) {
        double sum = 0.0;
        for (std::size_t r = 0; r < f.actualValues.size(); ++r) {
            sum += std::fabs(f.actualValues[r] - f.predictedValues[r]);
        }
        return sum / static_cast<double>(f.actualValues.size());
    }
    static double R2(const FoldPredictions& f) {
        double mean = 0.0;
        for (double a : f.actualValues) mean += a / static_cast<double>(f.actualValues.size());
        // The residual is measured against the predictions and the total against the mean. A
        // constant target makes the total 0, so the test checks that case on Metric::R2 directly
        // and not against this function.
        double residual = 0.0, total = 0.0;
        for (std::size_t r = 0; r < f.actualValues.size(); ++r) {
            residual += std::pow(f.actualValues[r] - f.predictedValues[r], 2.0);
            total += std::pow(f.actualValues[r] - mean, 2.0);
        }
        return 1.0 - residual / total;
    }
};

// Looks a metric up by its name. An unknown name is reported as a failure but does not stop the
// test, which goes on with a default-made Metric.
Metric Named(const std::string& name) {
    Metric m;
    EXPECT_TRUE(Metric::FromName(name, m)) << name;
    return m;
}

// Builds a fold for the classifier metrics and leaves the regression fields empty. The
// probabilities may be empty as well when only metrics on predicted classes are computed.
FoldPredictions Classified(std::vector<int> actual, std::vector<int> predicted, std::vector<std::vector<double>> p) {
    FoldPredictions f;
    f.actualClasses = std::move(actual);
    f.predictedClasses = std::move(predicted);
    f.probabilities = std::move(p);
    return f;
}

TEST(MetricsTest, ClassifierMetricsAgreeWithTheirDefinitions) {
    struct Case {
        const char* what;
        FoldPredictions fold;
        std::size_t classes;
        double accuracy, balanced, f1;  // worked out by hand
    };
    // In the first row class 0 is hit 2 times out of 3, class 1 once out of 2 and class 2 once out
    // of 1, which gives the recalls 2/3, 0.5 and 1. Their precisions are 1, 0.5 and 0.5, so the F1
    // values are 0.8, 0.5 and 2/3.
    const std::vector<Case> cases = {
        {"three classes, each missed once or hit",
         Classified({0, 0, 0, 1, 1, 2}, {0, 0, 1, 1, 2, 2}, {}), 3, 4.0 / 6, (2.0 / 3 + 0.5 + 1) / 3,
         (0.8 + 0.5 + 2.0 / 3) / 3},
        // Class 2 never occurs and is never predicted: it takes no part.
        {"a class absent from the fold", Classified({0, 1, 1, 1}, {0, 1, 1, 0}, {}), 3, 0.75, (1 + 2.0 / 3) / 2,
         (2.0 / 3 + 0.8) / 2},
        // Class 1 is never predicted: its F1 is 0, its recall 0.
        {"a class never predicted", Classified({0, 0, 1, 1}, {0, 0, 0, 0}, {}), 2, 0.5, 0.5, (2.0 / 3 + 0) / 2},
        {"all right", Classified({1, 0, 2}, {1, 0, 2}, {}), 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // The metrics looked up by name are held against the figures worked out by hand, and the
        // static functions below against the reference. A mistake in either kind of expectation
        // thus shows as a disagreement.
        EXPECT_NEAR(Named("accuracy").Compute(c.fold, c.classes), c.accuracy, 1e-12) << c.what;
        EXPECT_NEAR(Named("balanced-accuracy").Compute(c.fold, c.classes), c.balanced, 1e-12) << c.what;
        EXPECT_NEAR(Named("f1-macro").Compute(c.fold, c.classes), c.f1, 1e-12) << c.what;
        EXPECT_NEAR(Metric::Accuracy(c.fold.actualClasses, c.fold.predictedClasses),
                    Reference::Accuracy(c.fold, c.classes), 1e-12) << c.what;
        EXPECT_NEAR(Metric::BalancedAccuracy(c.fold.actualClasses, c.fold.predictedClasses, c.classes),
                    Reference::BalancedAccuracy(c.fold, c.classes), 1e-12) << c.what;
        EXPECT_NEAR(Metric::F1Macro(c.fold.actualClasses, c.fold.predictedClasses, c.classes),
                    Reference::F1Macro(c.fold, c.classes), 1e-12) << c.what;
    }
}

TEST(MetricsTest, RocAucAndLogLossAgreeWithTheirDefinitions) {
    struct Case {
        const char* what;
        FoldPredictions fold;
        double auc, logLoss;  // worked out by hand
    };
    // In the last row both records score 0 for class 1, so the single pair is a tie and the AUC is
    // 0.5. Its log loss is the mean of -log(1e-15) for the wrong record and -log(1) = 0 for the
    // right one.
    const std::vector<Case> cases = {
        {"ranked perfectly", Classified({0, 1, 0, 1}, {0, 1, 0, 1}, {{0.9, 0.1}, {0.2, 0.8}, {0.6, 0.4}, {0.3, 0.7}}),
         1.0, -(std::log(0.9) + std::log(0.8) + std::log(0.6) + std::log(0.7)) / 4},
        // Pairs (positive, negative): (0.4 vs 0.3) win, (0.4 vs 0.6) loss, (0.6 vs 0.3) win, (0.6 vs 0.6) tie.
        {"a tie and a swap", Classified({1, 0, 1, 0}, {0, 0, 1, 1}, {{0.6, 0.4}, {0.7, 0.3}, {0.4, 0.6}, {0.4, 0.6}}),
         2.5 / 4, -(std::log(0.4) + std::log(0.7) + std::log(0.6) + std::log(0.4)) / 4},
        // A probability of 0 for the true class counts as 1e-15.
        {"certain and wrong", Classified({1, 0}, {0, 0}, {{1.0, 0.0}, {1.0, 0.0}}), 0.5, -std::log(1e-15) / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Named("roc-auc").Compute(c.fold, 2), c.auc, 1e-12) << c.what;
        EXPECT_NEAR(Named("log-loss").Compute(c.fold, 2), c.logLoss, 1e-12) << c.what;
        // Checks the reference itself against the hand figures, because the larger fold below has
        // nothing else to be compared with.
        EXPECT_NEAR(c.auc, Reference::RocAuc(c.fold), 1e-12) << c.what;
        EXPECT_NEAR(c.logLoss, Reference::LogLoss(c.fold), 1e-12) << c.what;
    }
    // Many tied and untied scores: the rank sum agrees with counting every pair.
    FoldPredictions many;
    // Every third record is positive: 67 of 200, which leaves 133 negatives and 67 * 133 = 8911
    // pairs.
    for (int r = 0; r < 200; ++r) {
        many.actualClasses.push_back((r * 7) % 3 == 0 ? 1 : 0);
        // The scores are the 17 multiples of 1/16 from 0 to 1, spread over 200 records, so many
        // are shared. Sixteenths are exact in binary, which makes equal scores compare as true
        // ties.
        const double p = static_cast<double>((r * 13) % 17) / 16.0;
        many.probabilities.push_back({1.0 - p, p});
    }
    // The predicted classes stay empty, as the AUC is computed from the actual classes and the
    // probabilities alone.
    EXPECT_NEAR(Metric::RocAuc(many.actualClasses, many.probabilities), Reference::RocAuc(many), 1e-12);
}

TEST(MetricsTest, RegressorMetricsAgreeWithTheirDefinitions) {
    struct Case {
        const char* what;
        std::vector<double> actual, predicted;
        double rmse, mae, r2;  // worked out by hand
    };
    // In the last row the mean is 5, so the total is 25 + 25 = 50 while the residuals give 100 +
    // 100 = 200, and R2 is 1 - 200 / 50 = -3.
    const std::vector<Case> cases = {
        // Mean 2; residuals 0.5, -0.5, 1: squares 1.5, total 2.
        {"three values", {1, 2, 3}, {1.5, 1.5, 4}, std::sqrt(1.5 / 3), 2.0 / 3, 1 - 1.5 / 2},
        {"exact", {-1, 4}, {-1, 4}, 0, 0, 1},
        // Predicting the mean explains nothing; worse than the mean is negative.
        {"the mean", {0, 10}, {5, 5}, 5, 5, 0},
        {"worse than the mean", {0, 10}, {10, 0}, 10, 10, -3},
    };
    for (const Case& c : cases) {
        FoldPredictions f;
        f.actualValues = c.actual;
        f.predictedValues = c.predicted;
        // The number of classes has no meaning for a regression, so 0 is passed.
        EXPECT_NEAR(Named("rmse").Compute(f, 0), c.rmse, 1e-12) << c.what;
        EXPECT_NEAR(Named("mae").Compute(f, 0), c.mae, 1e-12) << c.what;
        EXPECT_NEAR(Named("r2").Compute(f, 0), c.r2, 1e-12) << c.what;
        EXPECT_NEAR(c.rmse, Reference::Rmse(f), 1e-12) << c.what;
        EXPECT_NEAR(c.mae, Reference::Mae(f), 1e-12) << c.what;
        EXPECT_NEAR(c.r2, Reference::R2(f), 1e-12) << c.what;
    }
    // A constant target: R2 is 1 for exact predictions, 0 otherwise.
    EXPECT_EQ(Metric::R2({3, 3}, {3, 3}), 1.0);
    // The total is 0 here, so the usual formula would divide by zero. One wrong prediction is
    // enough to get 0.
    EXPECT_EQ(Metric::R2({3, 3}, {3, 4}), 0.0);
}

TEST(MetricsTest, NamesKindsAndDirections) {
    struct Case {
        const char* name;
        const char* label;
        bool regression, higherIsBetter;
    };
    // The label is the form with capitals for the regression metrics and equals the name for the
    // classifier ones. The last two columns say whether the metric is for regression and whether a
    // higher value is better.
    const std::vector<Case> cases = {
        {"accuracy", "accuracy", false, true},  {"balanced-accuracy", "balanced-accuracy", false, true},
        {"f1-macro", "f1-macro", false, true},  {"roc-auc", "roc-auc", false, true},
        {"log-loss", "log-loss", false, false}, {"rmse", "RMSE", true, false},
        {"mae", "MAE", true, false},            {"r2", "R2", true, true},
    };
    // A metric added to Names() without a row here fails this check, and stopping at once keeps
    // the message clear.
    ASSERT_EQ(Metric::Names().size(), cases.size());
    for (const Case& c : cases) {
        const Metric m = Named(c.name);
        EXPECT_EQ(m.GetName(), c.name);
        EXPECT_EQ(m.GetLabel(), c.label);
        EXPECT_EQ(m.IsForRegression(), c.regression) << c.name;
        EXPECT_EQ(m.IsHigherBetter(), c.higherIsBetter) << c.name;
    }
    Metric m;
    // Names are matched with their case, so the label RMSE is not accepted in place of rmse.
    EXPECT_FALSE(Metric::FromName("RMSE", m));
    // The argument tells whether the task is a regression.
    EXPECT_EQ(Metric::Default(false).GetName(), "accuracy");
    EXPECT_EQ(Metric::Default(true).GetName(), "rmse");
}

}  // namespace
