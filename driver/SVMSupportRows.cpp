/*
 * Copies the class index and training record position of each support vector out of a built model
 * in one walk, so that entry k of both lists describes the same vector.
 */
#include "driver/SVMSupportRows.h"

#include "driver/SVMAlgorithm.h"
#include "interface/StatusCodes.h"
#include "model/SVMBasicModeler.h"
#include "model/SVMModelInfo.h"

ZanSvm::ZanStatus GetSupportVectorRows(ISVMAlgorithm& built, std::vector<std::uint32_t>* targets,
                                       std::vector<std::uint32_t>* records) {
    // Either list may be null. Clearing comes before the checks below, so an early return leaves
    // no rows of a previous call behind.
    if (targets != nullptr) targets->clear();
    if (records != nullptr) records->clear();
    auto* algorithm = dynamic_cast<SVMAlgorithm*>(&built);
    if (algorithm == nullptr) return ZanSvm::ZanStatus(ZanSvm::StatusCode::NoModel, false);
    const ZanSvm::ZanStatus scorable = algorithm->GetScoringStatus();
    if (scorable.IsError()) return scorable;
    const SVMModelInfo* model = algorithm->GetModeler()->GetModelInfo();
    const unsigned n = model->GetNumOfSupportVectors();
    if (targets != nullptr) targets->reserve(n);
    if (records != nullptr) records->reserve(n);
    for (unsigned k = 0; k < n; ++k) {
        const supportVector* sv = model->GetSupportVector(k);
        if (targets != nullptr) targets->push_back(sv->target);
        if (records != nullptr) records->push_back(sv->record);
    }
    return ZanSvm::ZanStatus();
}
