// A host of the zansvm library: reads examples/iris.csv, builds a C-SVC
// classifier through the exported interface, scores every record and writes
// the model as a PMML document.
//
//   host_example IRIS.csv [OUT.pmml]
//
// Exit status 0 when the model was built, scored with an accuracy of at
// least 0.9 and exported; 1 otherwise.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/ProgressListener.h"
#include "interface/ProgressReport.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "model/SVMOutput.h"
#include "pmml/PMMLHeaderOptions.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

// Prints each finished stage of a build or export.
class StagePrinter : public ProgressListener {
public:
    void Report(ProgressReport* report) override {
        std::cout << "stage " << report->GetIntValue("BuildStage") << " done in " << report->GetDoubleValue("SpendTime")
                  << " s\n";
    }
};

struct Flower {
    double measures[4];
    std::string species;
};

// iris.csv is plain: a header, then four numbers and a name per line.
bool ReadIris(const std::string& path, std::vector<Flower>& flowers) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream fields(line);
        Flower f;
        std::string cell;
        for (double& m : f.measures) {
            if (!std::getline(fields, cell, ',')) return false;
            m = std::stod(cell);
        }
        if (!std::getline(fields, f.species)) return false;
        flowers.push_back(f);
    }
    return !flowers.empty();
}

bool Failed(const char* what, const ZanSvm::ZanStatus& status) {
    if (!status.IsError()) return false;
    std::cerr << what << " failed with status " << status.GetErrorCode() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: host_example IRIS.csv [OUT.pmml]\n";
        return 1;
    }
    std::vector<Flower> flowers;
    if (!ReadIris(argv[1], flowers)) {
        std::cerr << argv[1] << ": cannot read the iris data\n";
        return 1;
    }

    // The variable list: the target first, then the four measurements with
    // their observed ranges. A categorical record value is a category index.
    std::set<std::string> names;
    for (const Flower& f : flowers) names.insert(f.species);
    const std::vector<std::string> species(names.begin(), names.end());
    const char* measureNames[4] = {"sepal_length", "sepal_width", "petal_length", "petal_width"};
    ZanVarList vars;
    vars.Add(std::make_unique<ZanCatVar>("species", ZanRole::Target, species, false));
    for (int m = 0; m < 4; ++m) {
        double lo = flowers[0].measures[m], hi = lo;
        for (const Flower& f : flowers) {
            lo = std::min(lo, f.measures[m]);
            hi = std::max(hi, f.measures[m]);
        }
        vars.Add(std::make_unique<ZanContVar>(measureNames[m], ZanRole::Predictor, lo, hi));
    }
    MemoryRecordSource records;
    for (const Flower& f : flowers) {
        const auto index = std::find(species.begin(), species.end(), f.species) - species.begin();
        records.Add(ZanCommon::Record{static_cast<double>(index), f.measures[0], f.measures[1], f.measures[2],
                                      f.measures[3]});
    }

    StagePrinter stages;
    SVMSettings settings;  // C-SVC with an RBF kernel and probabilities by default
    settings.SetProgressListener(&stages);
    if (!settings.SetGamma(0.5) || !settings.SetC(10.0)) return 1;

    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> svm(factory.CreateSVMAlgorithm(settings, vars));
    if (!svm) {
        Failed("CreateSVMAlgorithm", factory.GetStatus());
        return 1;
    }
    std::cout << svm->GetVersion() << "\n";
    if (Failed("Build", svm->Build(&records, nullptr))) return 1;
    for (const ZanSvm::ZanStatus& w : svm->GetBuildWarnings()) std::cout << "warning " << w.GetErrorCode() << "\n";

    records.Rewind();
    std::size_t correct = 0;
    while (records.HasNextRecord()) {
        const ZanCommon::Record* record = records.GetNextRecord();
        SVMOutput output(static_cast<int>(species.size()));
        if (Failed("Score", svm->Score(*record, &output))) return 1;
        if (output.GetWinningIndex() == static_cast<int>((*record)[0])) ++correct;
    }
    const double accuracy = static_cast<double>(correct) / static_cast<double>(flowers.size());
    std::cout << "accuracy on the training data: " << accuracy << " (" << correct << " of " << flowers.size() << ")\n";

    PMMLHeaderOptions options;
    options.writeUTF8 = true;
    ZanSvm::ZanStatus exported;
    if (argc > 2) {
        std::ofstream pmml(argv[2]);
        exported = svm->ExportPMML(pmml, &options);
        if (!pmml) return 1;
    } else {
        exported = svm->ExportPMML(std::cout, &options);
    }
    if (Failed("ExportPMML", exported)) return 1;
    return accuracy >= 0.9 ? 0 : 1;
}
