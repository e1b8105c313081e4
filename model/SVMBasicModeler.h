#ifndef ZANSVM_MODEL_SVMBASICMODELER_H
#define ZANSVM_MODEL_SVMBASICMODELER_H

#include <ostream>
#include <vector>

#include "interface/ZanStatus.h"

class SVMDataRow;
class SVMDataSet;
class SVMKernelMatrix;
class SVMModelInfo;
class SVMOutput;
class SVMSettings;

// The modeler a build creates and drives: train once, then score, display
// and hand out the model store. The four references are borrowed.
class SVMBasicModeler {
public:
    SVMBasicModeler(SVMSettings* settings, SVMKernelMatrix* kernelMatrix, SVMDataSet* trainingSet,
                    SVMDataSet* probabilitySet);

    virtual ZanSvm::ZanStatus Train() = 0;
    virtual ~SVMBasicModeler();
    virtual void Display(std::ostream& out) = 0;
    // Null before training has built a model store.
    virtual SVMModelInfo* GetModelInfo() = 0;
    virtual ZanSvm::ZanStatus Score(const SVMDataRow& row, SVMOutput* output) = 0;
    virtual const std::vector<ZanSvm::ZanStatus>& GetWarnings() = 0;

    SVMBasicModeler(const SVMBasicModeler&) = delete;
    SVMBasicModeler& operator=(const SVMBasicModeler&) = delete;

protected:
    SVMSettings* fSettings;
    // Valid only inside Train: the build releases the matrix when it returns.
    SVMKernelMatrix* fKernelMatrix;
    SVMDataSet* fTrainingSet;
    SVMDataSet* fProbabilitySet;
};

#endif
