#ifndef ZANSVM_TOOLS_METRICS_H
#define ZANSVM_TOOLS_METRICS_H

#include <cstddef>
#include <string>
#include <vector>

// What the model of one test fold made of the fold's records, with their
// truth: the input of every metric. A classifier fills the class fields
// (category indexes, and each record's probabilities in category order), a
// regressor the value fields.
struct FoldPredictions {
    std::vector<int> actualClasses;
    std::vector<int> predictedClasses;
    std::vector<std::vector<double>> probabilities;
    std::vector<double> actualValues;
    std::vector<double> predictedValues;
};

// A figure of merit of one fold, as `tune --metric` names it. Every metric
// is computed from a FoldPredictions alone, whatever produced it.
class Metric {
public:
    enum class Kind { Accuracy, BalancedAccuracy, F1Macro, RocAuc, LogLoss, Rmse, Mae, R2 };

    explicit Metric(Kind kind = Kind::Accuracy) : fKind(kind) {}

    // accuracy for a classifier, rmse for a regressor.
    static Metric Default(bool regression);
    // False for a name that is none of Names().
    static bool FromName(const std::string& name, Metric& metric);
    // The names --metric takes: the classifier's, then the regressor's.
    static std::vector<std::string> Names();

    Kind GetKind() const { return fKind; }
    // As --metric takes it: "balanced-accuracy", "rmse".
    std::string GetName() const;
    // As tables and lines show it: "accuracy", "RMSE", "R2".
    std::string GetLabel() const;
    bool IsForRegression() const;
    bool IsHigherBetter() const;

    // The fold's figure. Classes that neither occur nor are predicted in
    // the fold take no part in the balanced accuracy and the macro F1.
    double Compute(const FoldPredictions& fold, std::size_t numOfClasses) const;

    // The single figures, for the fold's records.
    static double Accuracy(const std::vector<int>& actual, const std::vector<int>& predicted);
    // The mean recall of the classes that occur.
    static double BalancedAccuracy(const std::vector<int>& actual, const std::vector<int>& predicted,
                                   std::size_t numOfClasses);
    // The mean F1 of the classes that occur or are predicted; a class never
    // predicted right has F1 0.
    static double F1Macro(const std::vector<int>& actual, const std::vector<int>& predicted, std::size_t numOfClasses);
    // Area under the ROC curve of two classes, ranked by the probability of
    // class 1, ties counted as half; 0.5 when the fold lacks a class.
    static double RocAuc(const std::vector<int>& actual, const std::vector<std::vector<double>>& probabilities);
    // Mean of -ln p(actual class), p kept within [1e-15, 1].
    static double LogLoss(const std::vector<int>& actual, const std::vector<std::vector<double>>& probabilities);
    static double Rmse(const std::vector<double>& actual, const std::vector<double>& predicted);
    static double Mae(const std::vector<double>& actual, const std::vector<double>& predicted);
    // 1 - residual / total sum of squares about the fold's mean; for a
    // constant target 1 when every prediction is exact and 0 otherwise.
    static double R2(const std::vector<double>& actual, const std::vector<double>& predicted);

private:
    Kind fKind;
};

#endif
