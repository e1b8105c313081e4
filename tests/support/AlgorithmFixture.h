/*
 * Creates an algorithm through the factory on construction, then drives it with in-memory records.
 * The constructor keeps the factory's status, Build passes the records on, and Stages and Dump
 * read back the recorded progress and the displayed text.
 */
#ifndef ZANSVM_TESTS_SUPPORT_ALGORITHMFIXTURE_H
#define ZANSVM_TESTS_SUPPORT_ALGORITHMFIXTURE_H

// An algorithm object made by the factory, as a host makes it, with a
// recording progress listener. Needs every layer, the driver included.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/RecordingProgressListener.h"
#include "interface/SVMSettings.h"
#include "model/SVMOutput.h"
#include "support/Generators.h"

namespace testdata {

struct AlgorithmRun {
    RecordingProgressListener listener;
    ZanVarList list;
    // Declared after listener and list, so it is destroyed before them.
    std::unique_ptr<ISVMAlgorithm> algorithm;
    ZanSvm::ZanStatus createStatus;

    AlgorithmRun(const DataSet& ds, SVMSettings settings) : list(ds.varList) {
        // settings is a by-value copy, so the caller's object does not receive this listener's
        // address.
        settings.SetProgressListener(&listener);
        SVMFactory factory;
        algorithm.reset(factory.CreateSVMAlgorithm(settings, list));
        createStatus = factory.GetStatus();
    }

    // Needs a non-null algorithm; the record sources are locals that last only for this call.
    ZanSvm::ZanStatus Build(const std::vector<ZanCommon::Record>& records,
                            const std::vector<ZanCommon::Record>* probabilityRecords = nullptr) {
        MemoryRecordSource source(records);
        if (probabilityRecords == nullptr) return algorithm->Build(&source, nullptr);
        MemoryRecordSource second(*probabilityRecords);
        return algorithm->Build(&source, &second);
    }

    // Throws std::bad_cast if the object is not an SVMAlgorithm.
    SVMAlgorithm& Concrete() const { return dynamic_cast<SVMAlgorithm&>(*algorithm); }
    std::vector<int> Stages() const { return listener.GetStages(); }

    std::string Dump() const {
        std::ostringstream out;
        algorithm->Display(out);
        return out.str();
    }
};

}  // namespace testdata

#endif
