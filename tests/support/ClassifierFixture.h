#ifndef ZANSVM_TESTS_SUPPORT_CLASSIFIERFIXTURE_H
#define ZANSVM_TESTS_SUPPORT_CLASSIFIERFIXTURE_H

// A C-SVC trained the way a build trains it, without the algorithm object.
// Needs the interface, model, data, kernel, solver and classifier layers.

#include <memory>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "model/SVMModelInfo.h"
#include "support/Generators.h"
#include "support/ModelerHarness.h"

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

struct ClassifierRun : ModelerHarness<SVMCClassifier> {
    std::unique_ptr<SVMCClassifier>& classifier = modeler;
    ZanSvm::ZanStatus trainStatus;

    using ModelerHarness::ModelerHarness;

    // Builds the classifier through Make (a test's subclass, for instance) instead.
    template <class Make>
    void Replace(Make make) {
        classifier = make(&settings, kernel.get(), training.get(), ProbabilitySet());
    }

    ZanSvm::ZanStatus Train() {
        trainStatus = classifier->Train();
        return trainStatus;
    }

    SVMModelInfo* Model() const { return classifier->GetModelInfo(); }
};

}  // namespace testdata

#endif
