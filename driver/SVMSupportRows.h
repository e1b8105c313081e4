#ifndef ZANSVM_DRIVER_SVMSUPPORTROWS_H
#define ZANSVM_DRIVER_SVMSUPPORTROWS_H

#include <cstddef>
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

// The decision functions of a built model as its document states them, for
// hosts that want its numbers without reading the document back: per machine
// (a classifier's pairs (0,1), (0,2), ..., (1,2), ...; a regressor's one)
// the model positions of its support vectors with their coefficients (class
// i's positive in pair (i, j)), its bias and its sigmoid parameters (0
// without probabilities). Machine m's terms are [starts[m], starts[m + 1]).
struct SVMModelTerms {
    std::vector<std::uint32_t> vectors;
    std::vector<double> coefficients;
    std::vector<std::size_t> starts;
    std::vector<double> bias, paramA, paramB;
    // Whether paramA and paramB hold a classifier's sigmoid parameters.
    bool sigmoids = false;
};

// Fills `terms` (emptied first); refuses as GetSupportVectorRows does, and a
// model store shorter than its own counts as the export does.
ZANSVM_EXPORT ZanSvm::ZanStatus GetModelTerms(ISVMAlgorithm& built, SVMModelTerms* terms);

#endif
