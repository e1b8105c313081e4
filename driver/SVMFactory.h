#ifndef ZANSVM_DRIVER_SVMFACTORY_H
#define ZANSVM_DRIVER_SVMFACTORY_H

#include "interface/ZanStatus.h"
#include "interface/ZanSvmExport.h"

class ISVMAlgorithm;
class SVMSettings;
class ZanVarList;

// Creates algorithm objects; the caller owns what it returns.
class ZANSVM_EXPORT SVMFactory {
public:
    SVMFactory();
    ~SVMFactory();
    SVMFactory& operator=(const SVMFactory& other);

    // Null on failure; GetStatus then tells why.
    ISVMAlgorithm* CreateSVMAlgorithm(SVMSettings& settings, ZanVarList& varList);
    ZanSvm::ZanStatus GetStatus();

private:
    ZanSvm::ZanStatus status;
    ISVMAlgorithm* algorithm;
};

#endif
