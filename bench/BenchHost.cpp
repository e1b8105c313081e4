/*
 * Builds an algorithm from in-memory records through the factory, and reaches behind the resulting
 * interface for the model the benchmarks report on.
 */
#include "BenchHost.h"

#include "driver/SVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "model/SVMBasicModeler.h"

std::unique_ptr<ISVMAlgorithm> BuildThroughFactory(const SVMSettings& settings, const ZanVarList& list,
                                                   const std::vector<ZanCommon::Record>& records) {
    // The factory gets local copies, so the caller's const settings and list stay unchanged.
    SVMSettings s = settings;
    ZanVarList l = list;
    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(s, l));
    MemoryRecordSource source(records);
    if (!algorithm || !algorithm->Build(&source, nullptr).IsOK()) return nullptr;
    return algorithm;
}

const SVMModelInfo* ModelOf(ISVMAlgorithm& algorithm) {
    // The cast yields null for another implementation of the interface, which callers then see as
    // no model.
    auto* concrete = dynamic_cast<SVMAlgorithm*>(&algorithm);
    return concrete != nullptr && concrete->GetModeler() != nullptr ? concrete->GetModeler()->GetModelInfo()
                                                                       : nullptr;
}
