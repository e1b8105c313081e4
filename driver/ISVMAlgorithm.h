/*
 * Declares the abstract interface through which a host builds a model, then scores records with it
 * and exports it, with outcomes returned as status values and warnings kept in separate lists.
 */
#ifndef ZANSVM_DRIVER_ISVMALGORITHM_H
#define ZANSVM_DRIVER_ISVMALGORITHM_H

#include <ostream>
#include <string>
#include <vector>

#include "interface/ZanStatus.h"
#include "interface/ZanSvmExport.h"
#include "zancommonr/Record.h"

// Forward declarations suffice because the interface names these types only through pointers and
// references.
class ProgressListener;
class RecordSource;
class SVMOutput;
class SVMSettings;
class ZanQueryCancel;
struct PMMLHeaderOptions;

// An algorithm object: build a model once, then score, export and display it.
// The host owns it and deletes it through this interface.
class ZANSVM_EXPORT ISVMAlgorithm {
public:
    ISVMAlgorithm();
    ISVMAlgorithm(const ISVMAlgorithm& other);
    ISVMAlgorithm& operator=(const ISVMAlgorithm& other);

    virtual ~ISVMAlgorithm();
    virtual std::string GetVersion() = 0;
    virtual ZanSvm::ZanStatus Build(RecordSource* source, RecordSource* probabilitySource) = 0;
    virtual bool IsBuildStarted() = 0;
    virtual ZanSvm::ZanStatus ExportPMML(std::ostream& out, const PMMLHeaderOptions* options) = 0;
    virtual void SetCancelPointer(ZanQueryCancel* cancel) = 0;
    virtual void Cancel() = 0;
    virtual void SetProgressListener(ProgressListener* listener) = 0;
    virtual ZanSvm::ZanStatus Score(const ZanCommon::Record& record, SVMOutput* output) = 0;
    virtual const std::vector<ZanSvm::ZanStatus>& GetBuildWarnings() = 0;
    virtual const std::vector<ZanSvm::ZanStatus>& GetExportWarnings() = 0;
    virtual ZanSvm::ZanStatus GetStatus() = 0;
    // A mutable reference: SVMAlgorithm, for one, hands out its live settings, so changes made
    // before Build take part in it.
    virtual SVMSettings& GetSettings() = 0;
    virtual void Display(std::ostream& out) = 0;
};

#endif
