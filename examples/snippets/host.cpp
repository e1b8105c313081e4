// Builds a classifier from records held in memory, scores one record and
// writes the model as PMML (model.pmml, or the file given).
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "model/SVMOutput.h"
#include "pmml/PMMLHeaderOptions.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "model.pmml";

    ZanVarList vars;  // record values come in list order
    vars.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target,
                                         std::vector<std::string>{"no", "yes"}, false));
    vars.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, 0.0, 10.0));

    SVMSettings settings;  // C-SVC with the RBF kernel by default
    settings.SetKernelType(SVMConst::RBF);
    if (!settings.SetGamma(0.5)) return 1;  // refused: not > 0
    std::vector<int> first, second;
    if (!SVMSettings::IsValidList(vars, first, second)) return 1;

    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> svm(factory.CreateSVMAlgorithm(settings, vars));
    if (!svm) {
        std::cerr << "not created: code " << factory.GetStatus().GetErrorCode() << '\n';
        return 1;
    }

    MemoryRecordSource records;  // or the host's own RecordSource
    for (int i = 0; i < 40; ++i) {
        double x = 0.25 * i;                          // 0 to 9.75
        double label = (x > 5.0) != (i % 10 == 3);    // "yes" above 5, with a few exceptions
        records.Add(ZanCommon::Record{label, x});     // category index, then x
    }
    ZanSvm::ZanStatus status = svm->Build(&records, nullptr);
    if (status.IsError()) {
        std::cerr << "build failed: code " << status.GetErrorCode() << '\n';
        return 1;
    }

    SVMOutput output(2);  // one probability per class
    status = svm->Score(ZanCommon::Record{0.0, 7.5}, &output);  // the target's value is not read
    if (status.IsError()) {
        std::cerr << "score failed: code " << status.GetErrorCode() << '\n';
        return 1;
    }
    std::cout << "x = 7.5: " << (output.GetWinningIndex() == 1 ? "yes" : "no") << '\n';

    PMMLHeaderOptions options;
    options.writeUTF8 = true;
    std::ofstream pmml(path);
    status = svm->ExportPMML(pmml, &options);
    pmml.close();
    if (status.IsError() || !pmml) {
        std::cerr << "export failed: code " << status.GetErrorCode() << '\n';
        return 1;
    }
    std::cout << "model written to " << path << '\n';
    return 0;
}
