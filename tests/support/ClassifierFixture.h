#ifndef ZANSVM_TESTS_SUPPORT_CLASSIFIERFIXTURE_H
#define ZANSVM_TESTS_SUPPORT_CLASSIFIERFIXTURE_H

// A C-SVC trained the way a build trains it (data set, kernel matrix,
// classifier), without the algorithm object, so tests can reach the
// classifier and its model store directly. Needs the interface, model,
// data, kernel, solver and classifier layers.

#include <memory>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "support/Generators.h"

namespace testdata {

// Settings that train the generated blobs quickly and well.
inline SVMSettings ClassifierSettings(bool appendProbability = true) {
    SVMSettings s;
    s.SetKernelType(SVMConst::RBF);
    s.SetGamma(1.0);
    s.SetC(10.0);
    s.SetAppendProbability(appendProbability);
    return s;
}

struct ClassifierRun {
    SVMSettings settings;
    ZanVarList varList;
    std::unique_ptr<SVMDataSet> training;
    std::unique_ptr<SVMDataSet> probability;  // null: the training set serves
    std::unique_ptr<SVMKernelMatrix> kernel;
    std::unique_ptr<SVMCClassifier> classifier;
    ZanSvm::ZanStatus readStatus;
    ZanSvm::ZanStatus trainStatus;

    // Reads the data, computes the kernel matrix and creates the classifier;
    // numClasses < 0 takes K from the target variable.
    ClassifierRun(const DataSet& ds, const SVMSettings& s, const std::vector<ZanCommon::Record>* probabilityRecords = nullptr,
                  int numClasses = -1)
        : settings(s), varList(ds.varList) {
        const int k = numClasses >= 0 ? numClasses : varList.GetTargetRespVariable()->GetNumOfCategories();
        settings.SetNumOfTargetCategories(static_cast<unsigned>(k));
        training = std::make_unique<SVMDataSet>(&settings, &varList);
        MemoryRecordSource source(ds.records);
        readStatus = training->ReadData(&source);
        if (probabilityRecords != nullptr) {
            probability = std::make_unique<SVMDataSet>(&settings, &varList);
            MemoryRecordSource second(*probabilityRecords);
            probability->ReadData(&second);
        }
        kernel = std::make_unique<SVMKernelMatrix>(&settings, training.get());
        kernel->Compute();
        classifier = std::make_unique<SVMCClassifier>(&settings, kernel.get(), training.get(),
                                                      probability ? probability.get() : training.get());
    }

    // Builds the classifier through Make (a test's subclass, for instance) instead.
    template <class Make>
    void Replace(Make make) {
        classifier = make(&settings, kernel.get(), training.get(), probability ? probability.get() : training.get());
    }

    ZanSvm::ZanStatus Train() {
        trainStatus = classifier->Train();
        return trainStatus;
    }

    SVMModelInfo* Model() const { return classifier->GetModelInfo(); }

    // A record prepared with the training set's transforms.
    SVMDataRow Row(const ZanCommon::Record& record) const {
        SVMDataRow row;
        training->FillRow(record, row);
        return row;
    }
};

}  // namespace testdata

#endif
