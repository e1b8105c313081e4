/*
 * Stores the four borrowed pointers for derived modelers; the defaulted destructor deletes none of
 * them, so their owners must outlive every use.
 */
#include "model/SVMBasicModeler.h"

SVMBasicModeler::SVMBasicModeler(SVMSettings* settings, SVMKernelMatrix* kernelMatrix, SVMDataSet* trainingSet,
                                 SVMDataSet* probabilitySet)
    : fSettings(settings), fKernelMatrix(kernelMatrix), fTrainingSet(trainingSet), fProbabilitySet(probabilitySet) {}

SVMBasicModeler::~SVMBasicModeler() = default;
