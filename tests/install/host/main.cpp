// A tiny host application built against the installed zansvm package.

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/ZanStatus.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "model/SVMOutput.h"
#include "pmml/PMMLHeaderOptions.h"

#include "evaluator/SVMDocumentReader.h"

namespace {

// Counts the failed checks of the whole run; main turns a nonzero count into exit status 1.
int failures = 0;

// Reports a failure and goes on, so one run can list several. Because it does not stop, a caller
// must itself return or guard before it uses a result that a failed check would leave unusable.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::cerr << "FAILED: " << what << '\n';
        ++failures;
    }
}

// Create -> Build -> Score -> ExportPMML on two well separated classes.
void RunAlgorithm(SVMSettings& settings, ZanVarList& list) {
    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(settings, list));
    Check(algorithm != nullptr, "CreateSVMAlgorithm");
    if (!algorithm) return;
    MemoryRecordSource source;
    for (int i = 0; i < 20; ++i) {
        const double x = i * 0.05;
        // Even i gives class 0 with a predictor from 0 to 0.36, odd i gives class 1 with one from
        // 0.62 to 0.98, so the classes do not overlap. The target comes first in the record, in
        // the order in which main adds the variables to the list.
        source.Add(ZanCommon::Record{i % 2 == 0 ? 0.0 : 1.0, i % 2 == 0 ? x * 0.4 : 0.6 + x * 0.4});
    }
    Check(!algorithm->Build(&source, nullptr).IsError(), "Build");
    SVMOutput output(2);
    // The target slot holds 0 while 0.9 lies in the range of class 1, so a winner of 1 has to come
    // from the predictor.
    Check(!algorithm->Score(ZanCommon::Record{0.0, 0.9}, &output).IsError(), "Score");
    Check(output.GetWinningIndex() == 1, "the winning class");
    std::ostringstream pmml;
    PMMLHeaderOptions options;
    options.writeUTF8 = true;
    Check(!algorithm->ExportPMML(pmml, &options).IsError(), "ExportPMML");
    Check(pmml.str().find("<SupportVectorMachineModel") != std::string::npos, "the PMML model element");

    // The stored model scores as the algorithm object does.
    const std::string text = pmml.str();
    std::unique_ptr<const SVMDocumentModel> model;
    Check(SVMDocumentReader().ReadMemory(text.data(), text.size(), model).IsOK(), "evaluator ReadMemory");
    if (!model) return;
    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    const double x = 0.9;
    // The evaluator takes the predictors alone: one value, with no slot for the target as in the
    // record scored above.
    Check(model->Score(&x, 1, scratch, result).IsOK(), "evaluator Score");
    Check(result.winner == 1 && result.probabilities.size() == 2, "the evaluator's winning class");
    // The size is tested again because the check before it does not stop the run, and index 1
    // needs two entries.
    Check(result.probabilities.size() == 2 &&
              std::fabs(result.probabilities[1] - output.GetOutProbabilities(1)) < 1e-9,
          "the evaluator's probability");
}

}  // namespace

int main() {
    SVMSettings settings;
    Check(settings.GetModelType() == SVMConst::CSVC && settings.GetKernelType() == SVMConst::RBF, "defaults");
    Check(settings.SetC(10.0) && settings.GetC() == 10.0, "SetC accepts 10");
    Check(!settings.SetC(-1.0) && settings.GetC() == 10.0, "SetC refuses -1");
    settings.SetGamma(0.5);

    std::ostringstream dump;
    settings.Display(dump);
    Check(dump.str().find("Start of SVMSettings display") != std::string::npos, "Display");
    Check(dump.str().find("C                = 10\n") != std::string::npos, "Display shows C");

    ZanVarList list;
    list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"no", "yes"}, false));
    list.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, 0.0, 1.0));
    std::vector<int> first, second;
    Check(SVMSettings::IsValidList(list, first, second), "IsValidList");

    std::vector<ZanSvm::ZanStatus> warnings;
    const ZanSvm::ZanStatus warning(ZanSvm::StatusCode::ClassMissingInProbabilityData, true);
    // The same warning goes in twice: the first is taken, the second refused as a duplicate. The
    // left operand has to run first, which && guarantees.
    Check(ZanSvm::AddWarning(warnings, warning) && !ZanSvm::AddWarning(warnings, warning), "AddWarning");
    Check(ZanSvm::ResolveOutcome(ZanSvm::ZanStatus(), warnings).IsWarning(), "ResolveOutcome");

    RunAlgorithm(settings, list);

    if (failures != 0) return 1;
    std::cout << "zansvm host: OK\n";
    return 0;
}
