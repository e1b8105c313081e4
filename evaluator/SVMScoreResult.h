#ifndef ZANSVM_EVALUATOR_SVMSCORERESULT_H
#define ZANSVM_EVALUATOR_SVMSCORERESULT_H

#include <vector>

// The result of scoring one record. Kept by the caller and reused: its arrays
// keep their capacity from record to record.
struct SVMScoreResult {
    // Classifier: one decision value per pair of categories (i, j), i < j, in
    // the order (0,1), (0,2), ..., (1,2), ...; a regressor: the prediction.
    std::vector<double> decisionValues;
    // Classifier with probability parameters: one per target category.
    std::vector<double> probabilities;
    // Classifier: the index of the predicted target category (most probable;
    // without probability parameters, the one winning most pairs). Ties go
    // to the lowest index.
    int winner = -1;
    // Regressor: prediction, error scale and the 95 % interval (the error
    // scale is 0 and the interval a point when the document holds no scale).
    double predicted = 0.0;
    double stdDev = 0.0;
    double lower = 0.0;
    double upper = 0.0;
};

#endif
