#include "driver/SVMFactory.h"

#include "driver/SVMAlgorithm.h"
#include "interface/StatusCodes.h"

using ZanSvm::ZanStatus;

SVMFactory::SVMFactory() : status(), algorithm(nullptr) {}

SVMFactory::~SVMFactory() { delete algorithm; }

SVMFactory& SVMFactory::operator=(const SVMFactory& other) {
    status = other.status;
    algorithm = other.algorithm;
    return *this;
}

ISVMAlgorithm* SVMFactory::CreateSVMAlgorithm(SVMSettings& settings, ZanVarList& varList) {
    status = ZanStatus();
    try {
        algorithm = new SVMAlgorithm(settings, varList);
        // An object whose cancel object already reports cancellation is
        // refused. The host's cancel object may throw here too, and no
        // exception leaves the factory.
        status = algorithm->GetStatus();
    } catch (...) {
        status = ZanStatus(ZanSvm::StatusCode::Exception, false);
    }
    ISVMAlgorithm* result = algorithm;
    algorithm = nullptr;
    if (status.IsError()) {
        delete result;
        result = nullptr;
    }
    return result;
}

ZanStatus SVMFactory::GetStatus() { return status; }
