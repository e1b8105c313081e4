#include "evaluator/SVMScoreScratch.h"

#include "evaluator/SVMDocumentModel.h"

SVMScoreScratch::SVMScoreScratch(const SVMDocumentModel& model) { Reserve(model); }

void SVMScoreScratch::Reserve(const SVMDocumentModel& model) {
    // Only ever grows: a scratch shared by models of different sizes stops
    // allocating once it has seen the largest.
    const std::size_t columns = model.GetNumOfVectorFields();
    const std::size_t vectors = model.GetNumOfSupportVectors();
    const std::size_t K = model.GetTargetCategories().size();
    if (indices.capacity() < columns) indices.reserve(columns);
    if (values.capacity() < columns) values.reserve(columns);
    if (kernel.size() < vectors) kernel.resize(vectors);
    if (pair.size() < K * K) pair.resize(K * K);
    if (coupling.size() < K * K) coupling.resize(K * K);
    if (p.size() < K) p.resize(K);
    if (qp.size() < K) qp.resize(K);
    if (votes.size() < K) votes.resize(K);
}
