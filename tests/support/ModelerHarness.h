#ifndef ZANSVM_TESTS_SUPPORT_MODELERHARNESS_H
#define ZANSVM_TESTS_SUPPORT_MODELERHARNESS_H

// A modeler trained the way a build trains it (data sets, kernel matrix,
// modeler), without the algorithm object, so tests can reach the modeler and
// its model store directly.

#include <memory>
#include <vector>

#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "kernel/SVMKernelMatrix.h"
#include "support/Generators.h"
#include "support/TrainingHarness.h"

namespace testdata {

template <class Modeler>
struct ModelerHarness {
    SVMSettings settings;
    ZanVarList varList;
    std::unique_ptr<SVMDataSet> training;
    std::unique_ptr<SVMDataSet> probability;  // null: the training set serves
    std::unique_ptr<SVMKernelMatrix> kernel;
    std::unique_ptr<Modeler> modeler;
    ZanSvm::ZanStatus readStatus;
    ZanSvm::ZanStatus probabilityReadStatus;

    // Reads the data, computes the kernel matrix and creates the modeler, as
    // the build does; numClasses < 0 takes K from the target variable.
    ModelerHarness(const DataSet& ds, const SVMSettings& s,
                   const std::vector<ZanCommon::Record>* probabilityRecords = nullptr, int numClasses = -1)
        : settings(s), varList(ds.varList) {
        const int k = numClasses >= 0 ? numClasses : varList.GetTargetRespVariable()->GetNumOfCategories();
        settings.SetNumOfTargetCategories(k > 0 ? static_cast<unsigned>(k) : 0u);
        training = harness::ReadDataSet(settings, varList, ds.records, &readStatus);
        if (probabilityRecords != nullptr) {
            probability = harness::ReadDataSet(settings, varList, *probabilityRecords, &probabilityReadStatus);
        }
        kernel = std::make_unique<SVMKernelMatrix>(&settings, training.get());
        kernel->Compute();
        modeler = std::make_unique<Modeler>(&settings, kernel.get(), training.get(), ProbabilitySet());
    }
    ModelerHarness(const ModelerHarness&) = delete;
    ModelerHarness& operator=(const ModelerHarness&) = delete;

    SVMDataSet* ProbabilitySet() const { return probability ? probability.get() : training.get(); }

    // A record prepared with the training set's transforms, as scoring prepares it.
    SVMDataRow Row(const ZanCommon::Record& record) const {
        SVMDataRow row;
        training->FillRow(record, row);
        return row;
    }
};

}  // namespace testdata

#endif
