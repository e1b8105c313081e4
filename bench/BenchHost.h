#ifndef ZANSVM_BENCH_BENCHHOST_H
#define ZANSVM_BENCH_BENCHHOST_H

#include <memory>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "interface/SVMSettings.h"
#include "model/SVMModelInfo.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanVarList.h"

// An algorithm object built as a host builds it; null when the build fails.
std::unique_ptr<ISVMAlgorithm> BuildThroughFactory(const SVMSettings& settings, const ZanVarList& list,
                                                   const std::vector<ZanCommon::Record>& records);

// The model store of a built algorithm object, or null.
const SVMModelInfo* ModelOf(ISVMAlgorithm& algorithm);

#endif
