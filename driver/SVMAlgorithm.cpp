#include "driver/SVMAlgorithm.h"

#include <cmath>
#include <memory>

#include "classifier/SVMCClassifier.h"
#include "data/SVMDataRow.h"
#include "driver/SVMReporter.h"
#include "interface/StatusCodes.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMBasicModeler.h"
#include "pmml/SVMPMMLExporter.h"
#include "regressor/SVMEpsRegressor.h"

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;
using Stage = ZanSvm::BuildStage;

namespace {

ZanStatus Error(long code) { return ZanStatus(code, false); }

// Values no solver or kernel can train with: the setters store any double
// and any kernel type, so the build refuses them before it reads a record.
// An unknown kernel would train on an all-zero matrix and score every record alike.
bool UsableForTraining(const SVMSettings& s) {
    const SVMConst::KernelFunctionType kernel = s.GetKernelType();
    if (kernel != SVMConst::Linear && kernel != SVMConst::Polynomial && kernel != SVMConst::RBF &&
        kernel != SVMConst::Sigmoid) {
        return false;
    }
    const bool finite = std::isfinite(s.GetC()) && std::isfinite(s.GetGamma()) && std::isfinite(s.GetBias()) &&
                        std::isfinite(s.GetEpsilon()) && std::isfinite(s.GetTolerance());
    return finite && s.GetTolerance() > 0.0 && std::isfinite(s.GetTau()) && s.GetTau() > 0.0;
}

}  // namespace

bool SVMAlgorithm::IsUsableForTraining(const SVMSettings& s) { return UsableForTraining(s); }

SVMAlgorithm::SVMAlgorithm(const SVMSettings& settings_, const ZanVarList& varList_)
    : settings(settings_),
      varList(varList_),
      buildStarted(false),
      lastStatus(),
      cancelHook(settings.GetCancelPointer()),
      trainingSet(&settings, &varList),
      probabilitySet(nullptr),
      modeler(nullptr),
      buildWarnings(),
      exportWarnings(),
      buildStatus(),
      trainedSettings(settings),
      scoreRow(),
      buildExtras() {}

SVMAlgorithm::~SVMAlgorithm() {
    delete modeler;
    // Without separate probability data this pointer refers to the trainingSet member, which must
    // not be deleted here.
    if (probabilitySet != &trainingSet) delete probabilitySet;
}

std::string SVMAlgorithm::GetVersion() { return "Norvane zansvm Support Vector Machine Component version 1.0"; }

bool SVMAlgorithm::PollCancel() { return cancelHook.Poll(); }

// After each step: poll, then stop on the step's error or, failing that, on
// cancellation, which then is the step's outcome.
bool SVMAlgorithm::Stop(ZanStatus& status) {
    // Polled before the error check, so a cancellation is remembered even when the step's own
    // error is what gets reported.
    const bool cancelledNow = PollCancel();
    if (status.IsError()) return true;
    if (!cancelledNow) return false;
    status = Error(Code::Cancelled);
    return true;
}

ZanStatus SVMAlgorithm::Build(RecordSource* source, RecordSource* probabilitySource) {
    // The data set and the model are filled once; a repeat would read the
    // records into the same data set behind the model's back.
    if (buildStarted) return Error(Code::BuildRepeated);
    // Set before any work, so a build that fails, even on a missing target, also uses up the
    // object's one attempt.
    buildStarted = true;
    try {
        lastStatus = RunBuild(source, probabilitySource);
    } catch (...) {
        lastStatus = Error(Code::Exception);
    }
    buildStatus = lastStatus;
    return lastStatus;
}

ZanStatus SVMAlgorithm::RunBuild(RecordSource* source, RecordSource* probabilitySource) {
    SVMReporter reporter;

    const IZanVariable* target = varList.GetTargetRespVariable();
    if (target == nullptr) return Error(Code::NoTarget);
    const int categories = target->GetNumOfCategories();
    settings.SetNumOfTargetCategories(categories > 0 ? static_cast<unsigned>(categories) : 0u);
    trainedSettings = settings;

    const SVMConst::ModelType modelType = settings.GetModelType();
    if (modelType != SVMConst::CSVC && modelType != SVMConst::EpsilonSVR) return Error(Code::NoTrainerForModelType);
    if (!UsableForTraining(settings)) return Error(Code::UnusableSettings);
    // The host may have changed the model type since it set the extras.
    if (!AreUsableExtras(buildExtras, modelType == SVMConst::CSVC, settings.GetNumOfTargetCategories())) {
        return Error(Code::UnusableSettings);
    }

    ZanStatus status = trainingSet.ReadData(source);
    if (Stop(status)) return status;
    reporter.ReportStage(settings, Stage::TrainingDataRead);

    // Released on every way out of the build, exceptions included.
    std::unique_ptr<SVMKernelMatrix> kernelMatrix = std::make_unique<SVMKernelMatrix>(&settings, &trainingSet);
    // The build reads its matrix from one thread.
    kernelMatrix->AllowRowsOnDemand(true);
    status = kernelMatrix->Compute();
    if (Stop(status)) return status;
    reporter.ReportStage(settings, Stage::KernelMatrixComputed);

    if (settings.IsAppendProbability() && probabilitySource != nullptr) {
        probabilitySet = new SVMDataSet(&settings, &varList);
        status = probabilitySet->ReadData(probabilitySource);
        if (Stop(status)) return status;
        reporter.ReportStage(settings, Stage::ProbabilityDataRead);
    }
    if (probabilitySet == nullptr) probabilitySet = &trainingSet;

    if (modelType == SVMConst::CSVC) {
        auto* classifier = new SVMCClassifier(&settings, kernelMatrix.get(), &trainingSet, probabilitySet);
        modeler = classifier;
        classifier->SetBuildExtras(buildExtras);
    } else {
        auto* regressor = new SVMEpsRegressor(&settings, kernelMatrix.get(), &trainingSet, probabilitySet);
        modeler = regressor;
        regressor->SetBuildExtras(buildExtras);
    }
    status = modeler->Train();
    for (const ZanStatus& warning : modeler->GetWarnings()) ZanSvm::AddWarning(buildWarnings, warning);
    // The probability fit stops early on cancellation and still succeeds;
    // a cancelled build must not report success.
    if (Stop(status)) return status;
    reporter.ReportStage(settings, modelType == SVMConst::CSVC ? Stage::ClassifierTrained : Stage::RegressorTrained);
    return ZanSvm::ResolveOutcome(status, buildWarnings);
}

ZanStatus SVMAlgorithm::SetBuildExtras(const SVMBuildExtras& extras) {
    if (buildStarted) return Error(Code::BuildRepeated);
    const IZanVariable* target = varList.GetTargetRespVariable();
    const int categories = target != nullptr ? target->GetNumOfCategories() : 0;
    // Checked against the current model type and category count; RunBuild repeats the check
    // because the settings can change in between. Refused extras leave the earlier ones in place.
    if (!AreUsableExtras(extras, settings.GetModelType() == SVMConst::CSVC,
                         categories > 0 ? static_cast<unsigned>(categories) : 0u)) {
        return Error(Code::UnusableSettings);
    }
    buildExtras = extras;
    return ZanStatus();
}

bool SVMAlgorithm::IsBuildStarted() { return buildStarted; }

ZanStatus SVMAlgorithm::ExportPMML(std::ostream& out, const PMMLHeaderOptions* options) {
    if (PollCancel()) {
        lastStatus = Error(Code::Cancelled);
        return lastStatus;
    }
    const SVMModelInfo* model = modeler != nullptr ? modeler->GetModelInfo() : nullptr;
    if (model == nullptr) return lastStatus.IsError() ? lastStatus : Error(Code::NoModel);
    // A model store left by a failed build describes no usable model.
    if (buildStatus.IsError()) return buildStatus;

    SVMReporter reporter;
    // The exporter polls this object's hook: a cancellation it notices stays set here.
    SVMPMMLExporter exporter(&trainedSettings, &trainingSet, model, &cancelHook, options);
    lastStatus = exporter.Export(&varList, out);
    for (const ZanStatus& warning : exporter.GetWarnings()) ZanSvm::AddWarning(exportWarnings, warning);
    if (!lastStatus.IsError()) {
        reporter.ReportStage(settings, Stage::DocumentWritten);
        lastStatus = ZanSvm::ResolveOutcome(lastStatus, exportWarnings);
    }
    return lastStatus;
}

void SVMAlgorithm::SetCancelPointer(ZanQueryCancel* cancel) { cancelHook.SetQuery(cancel); }

void SVMAlgorithm::Cancel() { cancelHook.Cancel(); }

void SVMAlgorithm::SetProgressListener(ProgressListener* listener) { settings.SetProgressListener(listener); }

ZanStatus SVMAlgorithm::GetScoringStatus() const {
    // A failed export leaves the model as good as it was; a failed build or
    // a reported cancellation does not.
    if (buildStatus.IsError()) return buildStatus;
    // Scoring itself does not poll: after a successful build, a cancellation refuses records only
    // once ExportPMML or GetStatus has recorded it in lastStatus.
    if (lastStatus.GetErrorCode() == Code::Cancelled && lastStatus.IsError()) return lastStatus;
    if (modeler == nullptr || modeler->GetModelInfo() == nullptr) return Error(Code::NoModel);
    return ZanStatus();
}

bool SVMAlgorithm::PrepareRecord(const ZanCommon::Record& record, SVMDataRow& row) {
    // FillRow appends entries and sets the target only when the variable list has one, so whatever
    // the previous record left must be removed first. Clearing the vectors keeps their capacity
    // for reuse.
    row.target = -1.0;
    row.indices.clear();
    row.values.clear();
    return trainingSet.FillRow(record, row);
}

ZanStatus SVMAlgorithm::Score(const ZanCommon::Record& record, SVMOutput* output) {
    const ZanStatus scorable = GetScoringStatus();
    if (scorable.IsError()) return scorable;
    if (output == nullptr) return Error(Code::UnusableRecord);
    // scoreRow is shared by all calls on this object, so calls to Score must not overlap.
    if (!PrepareRecord(record, scoreRow)) return Error(Code::UnusableRecord);
    // GetScoringStatus has already ruled out a null modeler.
    return modeler->Score(scoreRow, output);
}

const std::vector<ZanStatus>& SVMAlgorithm::GetBuildWarnings() { return buildWarnings; }

const std::vector<ZanStatus>& SVMAlgorithm::GetExportWarnings() { return exportWarnings; }

ZanStatus SVMAlgorithm::GetStatus() {
    // Not a plain getter: a cancellation found here replaces the last status, and scoring is
    // refused from then on.
    if (PollCancel()) lastStatus = Error(Code::Cancelled);
    return lastStatus;
}

// These are the live settings; changes made after the build do not reach trainedSettings, which
// the export uses.
SVMSettings& SVMAlgorithm::GetSettings() { return settings; }

void SVMAlgorithm::Display(std::ostream& out) {
    out << std::endl;
    out << "Start of SVMAlgorithm display" << std::endl;
    // Before a modeler exists, only the start and end lines are printed.
    if (modeler != nullptr) modeler->Display(out);
    out << "End of SVMAlgorithm display" << std::endl;
}

ZanVarList& SVMAlgorithm::GetVarList() { return varList; }
