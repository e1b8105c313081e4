#ifndef ZANSVM_TESTS_SUPPORT_TRAININGHARNESS_H
#define ZANSVM_TESTS_SUPPORT_TRAININGHARNESS_H

// Data set, kernel matrix and problem view built directly, the way a build
// builds them, plus cancel objects for the poll-point tests.

#include <cstddef>
#include <memory>
#include <vector>

#include "data/SVMDataSet.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanQueryCancel.h"
#include "kernel/SVMKernelMatrix.h"
#include "solver/SVMQPProblem.h"
#include "support/Generators.h"

namespace harness {

// Answers true at its N-th poll only (counted from 1), false before and after:
// a host whose answer does not stay set.
class OneShotCancel : public ZanQueryCancel {
public:
    explicit OneShotCancel(std::size_t at) : fAt(at) {}
    bool IsCancelled() override { return ++fPolls == fAt; }
    std::size_t GetPolls() const { return fPolls; }

private:
    std::size_t fAt;
    std::size_t fPolls = 0;
};

// A data set read from in-memory records; the settings and list must outlive it.
inline std::unique_ptr<SVMDataSet> ReadDataSet(SVMSettings& settings, ZanVarList& list,
                                               const std::vector<ZanCommon::Record>& records,
                                               ZanSvm::ZanStatus* status = nullptr) {
    auto ds = std::make_unique<SVMDataSet>(&settings, &list);
    MemoryRecordSource source(records);
    const ZanSvm::ZanStatus s = ds->ReadData(&source);
    if (status != nullptr) *status = s;
    return ds;
}

// Everything one dual problem over generated data needs, in dependency order.
struct Training {
    SVMSettings settings;
    testdata::DataSet data;
    std::unique_ptr<SVMDataSet> dataSet;
    std::unique_ptr<SVMKernelMatrix> matrix;
    std::unique_ptr<SVMQPProblem> problem;
    std::vector<double> y;
    std::vector<double> p;

    // Reads the data and computes the kernel matrix with the current settings.
    void Prepare(testdata::DataSet generated) {
        data = std::move(generated);
        dataSet = ReadDataSet(settings, data.varList, data.records);
        matrix = std::make_unique<SVMKernelMatrix>(&settings, dataSet.get());
        matrix->Compute();
        problem = std::make_unique<SVMQPProblem>(dataSet.get(), &settings, matrix.get());
    }

    // C-SVC problem of classes 0 (label +1) and 1 (label -1), p = -1.
    void SetUpTwoClasses() {
        problem->Clear();
        y.clear();
        p.clear();
        for (std::size_t r = 0; r < dataSet->GetNumOfRows(); ++r) {
            const double t = dataSet->GetRow(r)->target;
            if (t != 0.0 && t != 1.0) continue;
            const std::int16_t label = t == 0.0 ? 1 : -1;
            problem->AddVariable(static_cast<int>(r), label);
            y.push_back(label);
            p.push_back(-1.0);
        }
    }
};

}  // namespace harness

#endif
