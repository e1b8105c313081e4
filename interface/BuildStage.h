#ifndef ZANSVM_INTERFACE_BUILDSTAGE_H
#define ZANSVM_INTERFACE_BUILDSTAGE_H

#include <cstdint>

namespace ZanSvm {

// The stages of a build and of a PMML export, by the number a progress
// report gives under "BuildStage". The numbers are fixed: hosts compare them.
// 3 is never sent.
enum class BuildStage : std::int32_t {
    None = -1,  // before the first report
    TrainingDataRead = 0,
    ProbabilityDataRead = 1,
    KernelMatrixComputed = 2,
    ClassifierTrained = 4,
    RegressorTrained = 5,
    DocumentWritten = 6,
};

}  // namespace ZanSvm

#endif
