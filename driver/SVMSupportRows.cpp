/*
 * Copies a trained model's support vectors and decision functions out of its internal store into
 * plain vectors that the caller owns. Both functions follow the same path: empty the output, cast
 * the interface to the concrete algorithm, ask for its scoring status, and only then reach through
 * the modeler to the model info. Output vectors run parallel, so entries at one position belong
 * together.
 */
#include "driver/SVMSupportRows.h"

#include <stdexcept>

#include "driver/SVMAlgorithm.h"
#include "interface/StatusCodes.h"
#include "model/SVMBasicModeler.h"
#include "model/SVMModelInfo.h"
#include "model/SVMPairTerms.h"

ZanSvm::ZanStatus GetSupportVectorRows(ISVMAlgorithm& built, std::vector<std::uint32_t>* targets,
                                       std::vector<std::uint32_t>* records) {
    if (targets != nullptr) targets->clear();
    if (records != nullptr) records->clear();
    auto* algorithm = dynamic_cast<SVMAlgorithm*>(&built);
    if (algorithm == nullptr) return ZanSvm::ZanStatus(ZanSvm::StatusCode::NoModel, false);
    // Must come before the modeler and its model info are dereferenced below, since neither
    // pointer is checked there.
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

ZanSvm::ZanStatus GetModelTerms(ISVMAlgorithm& built, SVMModelTerms* terms) {
    // Success here says nothing about the model, which has not been looked at yet.
    if (terms == nullptr) return ZanSvm::ZanStatus();
    *terms = SVMModelTerms();
    auto* algorithm = dynamic_cast<SVMAlgorithm*>(&built);
    if (algorithm == nullptr) return ZanSvm::ZanStatus(ZanSvm::StatusCode::NoModel, false);
    const ZanSvm::ZanStatus scorable = algorithm->GetScoringStatus();
    if (scorable.IsError()) return scorable;
    const SVMModelInfo& model = *algorithm->GetModeler()->GetModelInfo();
    // What the export reads: the settings the model was trained with.
    const SVMSettings& settings = algorithm->GetTrainedSettings();
    const bool classifier = settings.GetModelType() == SVMConst::CSVC;
    try {
        if (classifier) {
            terms->sigmoids = settings.IsAppendProbability();
            const unsigned K = model.GetNumOfClass();
            const SVMPairTerms pairs(model);
            for (unsigned i = 0; i < K; ++i) {
                for (unsigned j = i + 1; j < K; ++j) {
                    // Taken before the pair's terms are appended, so it marks their first
                    // position. With three classes whose pairs have 4, 2 and 3 terms, this pushes
                    // 0, 4 and 6.
                    terms->starts.push_back(terms->vectors.size());
                    pairs.ForEach(i, j, [terms](unsigned k, double coefficient) {
                        terms->vectors.push_back(k);
                        terms->coefficients.push_back(coefficient);
                    });
                    terms->bias.push_back(model.GetBias(i, j));
                    // Zeros are pushed too, keeping one entry per machine beside bias.
                    terms->paramA.push_back(terms->sigmoids ? model.GetParamA(i, j) : 0.0);
                    terms->paramB.push_back(terms->sigmoids ? model.GetParamB(i, j) : 0.0);
                }
            }
        } else {
            terms->starts.push_back(0);
            for (unsigned k = 0; k < model.GetNumOfSupportVectors(); ++k) {
                const supportVector* sv = model.GetSupportVector(k);
                // Calling front() on an empty vector is undefined, so this case goes to the
                // handler below instead.
                if (sv->coefficients.empty()) throw std::out_of_range("no coefficient");
                terms->vectors.push_back(k);
                terms->coefficients.push_back(sv->coefficients.front().second);
            }
            terms->bias.push_back(model.GetBias(0u));
            terms->paramA.push_back(0.0);
            terms->paramB.push_back(0.0);
        }
    } catch (const std::out_of_range&) {
        *terms = SVMModelTerms();
        // Machines appended before the throw are gone by now, so a refusal carries no partial
        // terms.
        return ZanSvm::ZanStatus(ZanSvm::StatusCode::PmmlInconsistentModel, false);
    }
    // Closing bound for the last machine, 9 in the three-class example, which makes starts one
    // longer than bias.
    terms->starts.push_back(terms->vectors.size());
    return ZanSvm::ZanStatus();
}
