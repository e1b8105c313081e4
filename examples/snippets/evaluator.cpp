// Scores one record with a stored model (model.pmml, or the file given),
// without the training library.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "evaluator/SVMDocumentReader.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "model.pmml";

    std::unique_ptr<const SVMDocumentModel> model;
    EvaluatorStatus status = SVMDocumentReader().ReadFile(path, model);
    if (!status.IsOK()) {
        std::cerr << status.Text(path) << '\n';  // "FILE:LINE: what"
        return 1;
    }
    SVMScoreScratch scratch(*model);  // one per thread; sized once, reused
    SVMScoreResult result;            // reused: keeps its capacity

    // One value per input: a number, a category index, NaN when missing.
    std::vector<double> values;
    for (const SVMDocumentModel::Input& input : model->GetInputs()) {
        std::cout << "input " << input.name << '\n';
        values.push_back(7.5);
    }
    status = model->Score(values.data(), values.size(), scratch, result);
    if (!status.IsOK()) {
        std::cerr << status.Text(path) << '\n';
        return 1;
    }
    if (model->IsRegression()) {
        std::cout << "predicted: " << result.predicted << " (" << result.lower << " to " << result.upper << ")\n";
    } else {
        std::cout << "winner: " << model->GetTargetCategories()[static_cast<std::size_t>(result.winner)] << '\n';
    }
    return 0;
}
