#ifndef ZANSVM_DRIVER_SVMALGORITHM_H
#define ZANSVM_DRIVER_SVMALGORITHM_H

#include <ostream>
#include <string>
#include <vector>

#include "model/SVMBuildExtras.h"
#include "data/SVMDataSet.h"
#include "driver/ISVMAlgorithm.h"
#include "interface/CancelHook.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "zancommonr/ZanVarList.h"

class SVMBasicModeler;

// The algorithm object: owns copies of the settings and the variable list,
// the training data (and a separate probability data set when one is read),
// the modeler a build creates and the warning lists. Build reads the data,
// computes the kernel matrix, trains the modeler and collects its warnings.
class SVMAlgorithm : public ISVMAlgorithm {
public:
    SVMAlgorithm(const SVMSettings& settings, const ZanVarList& varList);
    ~SVMAlgorithm() override;
    SVMAlgorithm(const SVMAlgorithm&) = delete;
    SVMAlgorithm& operator=(const SVMAlgorithm&) = delete;

    std::string GetVersion() override;
    // Once per object; a second call returns 150014 and changes nothing.
    // A build that notices cancellation at one of its polls ends with code 1.
    ZanSvm::ZanStatus Build(RecordSource* source, RecordSource* probabilitySource) override;
    bool IsBuildStarted() override;
    // After a failed build: its error; without a model store: 150011. Nothing
    // is written then, and the last status stays as it was. The document
    // describes the model as trained, whatever the settings say now; a failed
    // export is the last status but leaves the model scoring.
    ZanSvm::ZanStatus ExportPMML(std::ostream& out, const PMMLHeaderOptions* options) override;
    void SetCancelPointer(ZanQueryCancel* cancel) override;
    void Cancel() override;
    void SetProgressListener(ProgressListener* listener) override;
    // Refuses with the failed build's error, 150011 without a model, and
    // 150013 for a record the training transforms cannot prepare or a null output.
    ZanSvm::ZanStatus Score(const ZanCommon::Record& record, SVMOutput* output) override;
    const std::vector<ZanSvm::ZanStatus>& GetBuildWarnings() override;
    const std::vector<ZanSvm::ZanStatus>& GetExportWarnings() override;
    ZanSvm::ZanStatus GetStatus() override;
    SVMSettings& GetSettings() override;
    void Display(std::ostream& out) override;
    virtual ZanVarList& GetVarList();

    // Whether the settings can be trained with at all: C, Gamma, Bias,
    // Epsilon and Tolerance finite, Tolerance and Tau positive.
    static bool IsUsableForTraining(const SVMSettings& settings);

    // For tests and tools inside the library.
    SVMBasicModeler* GetModeler() const { return modeler; }
    const SVMDataSet& GetTrainingSet() const { return trainingSet; }
    const SVMDataSet* GetProbabilitySet() const { return probabilitySet; }
    // The settings the model was trained with, which its export describes.
    const SVMSettings& GetTrainedSettings() const { return trainedSettings; }
    // Class weights and calibration folds for the build: 150014 once the
    // build has started, 150018 for extras the build could not use.
    ZanSvm::ZanStatus SetBuildExtras(const SVMBuildExtras& extras);
    // Score's refusals before it reads a record: the failed build's error, a
    // reported cancellation, 150011 without a model store; OK otherwise.
    ZanSvm::ZanStatus GetScoringStatus() const;
    // Prepares a record as Score does (the row is emptied first); false when
    // the training transforms cannot prepare it.
    bool PrepareRecord(const ZanCommon::Record& record, SVMDataRow& row);

private:
    // Asks the host's cancel object unless cancellation is already known.
    bool PollCancel();
    bool Stop(ZanSvm::ZanStatus& status);
    ZanSvm::ZanStatus RunBuild(RecordSource* source, RecordSource* probabilitySource);

    SVMSettings settings;
    ZanVarList varList;
    bool buildStarted;
    ZanSvm::ZanStatus lastStatus;
    // The host's cancel object named by the settings or by SetCancelPointer.
    CancelHook cancelHook;
    SVMDataSet trainingSet;
    SVMDataSet* probabilitySet;
    SVMBasicModeler* modeler;
    std::vector<ZanSvm::ZanStatus> buildWarnings;
    std::vector<ZanSvm::ZanStatus> exportWarnings;
    // The outcome of Build, kept apart from lastStatus, which an export overwrites.
    ZanSvm::ZanStatus buildStatus;
    // The settings as the build found them: the host may change its copy
    // afterwards, but the model keeps the kernel, scaling and bounds it was
    // trained with, and the export describes that model.
    SVMSettings trainedSettings;
    // The row a scored record is prepared into, kept so that scoring does not
    // allocate it anew for every record.
    SVMDataRow scoreRow;
    // Set by SetBuildExtras; the defaults build as the settings alone do.
    SVMBuildExtras buildExtras;
};

#endif
