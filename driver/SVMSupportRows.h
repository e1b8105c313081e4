#ifndef ZANSVM_DRIVER_SVMSUPPORTROWS_H
#define ZANSVM_DRIVER_SVMSUPPORTROWS_H

#include <cstdint>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "interface/ZanStatus.h"
#include "interface/ZanSvmExport.h"

// The training rows behind the support vectors of a built model, in model
// order (the order of the document's vectors): per support vector its class
// index (a regressor: 0 for a positive coefficient, 1 otherwise) and the
// position of its training record, the numbers the display lists as
// "Target = t ,Record = r". Both lists are emptied first; a model that
// cannot score (no build, a failed build) leaves them empty with Score's
// refusal, and an object the factory did not make with 150011.
ZANSVM_EXPORT ZanSvm::ZanStatus GetSupportVectorRows(ISVMAlgorithm& built, std::vector<std::uint32_t>* targets,
                                                    std::vector<std::uint32_t>* records);

#endif
