#include "solver/SVMQPProblem.h"

#include <algorithm>
#include <cstddef>

#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"

SVMQPProblem::SVMQPProblem(SVMDataSet* dataSet_, SVMSettings* settings_, SVMKernelMatrix* kernelMatrix_)
    : settings(settings_),
      dataSet(dataSet_),
      kernelMatrix(kernelMatrix_),
      labelsFolded(settings_ != nullptr && settings_->GetModelType() >= SVMConst::CSVC &&
                   settings_->GetModelType() <= SVMConst::EpsilonSVR),
      positiveCount(0),
      negativeCount(0),
      kernelValues(kernelMatrix_ != nullptr ? kernelMatrix_->GetValues() : nullptr) {}

SVMQPProblem::~SVMQPProblem() = default;

void SVMQPProblem::Clear() {
    indexMap.clear();
    labels.clear();
    positiveCount = 0;
    negativeCount = 0;
}

void SVMQPProblem::AddVariable(int row, std::int16_t label) {
    indexMap.push_back(row);
    labels.push_back(label);
    if (label > 0) {
        ++positiveCount;
    } else {
        ++negativeCount;
    }
}

ZanSvm::ZanStatus SVMQPProblem::SetUpRegression() {
    Clear();
    std::size_t n = dataSet != nullptr ? dataSet->GetNumOfRows() : 0;
    // A variable may only name a row the kernel matrix holds.
    n = std::min(n, kernelMatrix != nullptr ? kernelMatrix->GetNumOfRows() : std::size_t{0});
    if (settings != nullptr && settings->GetModelType() == SVMConst::EpsilonSVR) {
        indexMap.reserve(2 * n);
        labels.reserve(2 * n);
        for (std::size_t r = 0; r < n; ++r) AddVariable(static_cast<int>(r), 1);
        for (std::size_t r = 0; r < n; ++r) AddVariable(static_cast<int>(r), -1);
    }
    return ZanSvm::ZanStatus();
}
