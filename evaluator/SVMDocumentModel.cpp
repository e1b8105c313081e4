/*
 * Scores one record against a support vector machine held as sparse arrays. Encode checks the raw
 * values and turns them into a sparse query, Score fills one kernel value per support vector, and
 * each machine then sums its weighted kernel values plus a bias. From those sums come either a
 * regression mean with its interval or a winning category, with probabilities where the model has
 * them. BuildSupportBlock must run after the vectors and the kernel are set, and it decides which
 * fast path Score can take. Working buffers live in the caller's scratch, so the scoring methods
 * are const and leave the model unchanged.
 */
#include "evaluator/SVMDocumentModel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "core/ModelArithmetic.h"
#include "core/SVMExp.h"
#include "core/SVMKernelBlockCore.h"
#include "core/SVMSparseGroups.h"
#include "core/VectorPrimitives.h"

// The arithmetic is the library's own (core/), so that a document scores as
// the model it was written from.

class SVMDocumentModel::SupportBlock {
public:
    SVMKernelBlockCore core;
};

class SVMDocumentModel::SupportGroups {
public:
    SVMSparseGroups groups;
};

SVMDocumentModel::SVMDocumentModel() = default;

// Defined here, where SupportBlock and SupportGroups are complete types, because destroying the
// pointers to them needs their full definitions.
SVMDocumentModel::~SVMDocumentModel() = default;

namespace {

// Maps the document's kernel to the constant the shared arithmetic expects. A kernel without a
// case of its own is treated as linear.
std::int32_t BlockType(SVMDocumentModel::Kernel kernel) {
    switch (kernel) {
        case SVMDocumentModel::Kernel::Polynomial:
            return SVMKernelBlockCore::Polynomial;
        case SVMDocumentModel::Kernel::RadialBasis:
            return SVMKernelBlockCore::RBF;
        case SVMDocumentModel::Kernel::Sigmoid:
            return SVMKernelBlockCore::Sigmoid;
        default:
            return SVMKernelBlockCore::Linear;
    }
}

}  // namespace

// Picks at most one accelerated form of the support vectors: a block if IsWorthCopy agrees,
// otherwise groups. Both pointers are reset first, so a rebuild can't leave a form of the old
// vectors behind. If neither gets built, both stay null and Score uses the merges.
void SVMDocumentModel::BuildSupportBlock() {
    fSvBlock.reset();
    const std::int32_t type = BlockType(fKernel);
    const std::size_t rows = GetNumOfSupportVectors();
    std::size_t width = 0;
    // Width is the largest column index plus one: a last index of 6 gives width 7. Empty vectors
    // are skipped because they have no last entry, and the position before their start belongs to
    // another vector or to none.
    for (std::size_t s = 0; s < rows; ++s) {
        // Indices increase within a vector: its last one is its largest.
        if (fSvStart[s + 1] > fSvStart[s]) {
            width = std::max(width, static_cast<std::size_t>(fSvIndex[fSvStart[s + 1] - 1]) + 1);
        }
    }
    fSvGroups.reset();
    if (!SVMKernelBlockCore::IsWorthCopy(fSvIndex.size(), rows, width)) {
        BuildSupportGroups();
        return;
    }
    try {
        std::unique_ptr<SupportBlock> block(new SupportBlock());
        if (!block->core.SetKernel(type, fGamma, fCoef0, fDegree)) return;
        block->core.Reset(rows, width);
        for (std::size_t s = 0; s < rows; ++s) {
            block->core.SetRow(s, fSvIndex.data() + fSvStart[s], fSvValue.data() + fSvStart[s],
                               fSvStart[s + 1] - fSvStart[s]);
        }
        // Published only once each row is set, so an allocation failure midway leaves fSvBlock
        // null rather than half filled.
        fSvBlock = std::move(block);
    } catch (const std::bad_alloc&) {
        // The merge needs no copy and gives the same values.
    }
}

// Describes each support vector as a view into fSvIndex and fSvValue and hands the views to the
// groups. If Assign returns false or memory runs out, fSvGroups stays null.
void SVMDocumentModel::BuildSupportGroups() {
    const std::size_t rows = GetNumOfSupportVectors();
    try {
        std::vector<SparseRowView> views(rows);
        for (std::size_t s = 0; s < rows; ++s) {
            views[s] = {fSvIndex.data() + fSvStart[s], fSvValue.data() + fSvStart[s], fSvStart[s + 1] - fSvStart[s]};
        }
        std::unique_ptr<SupportGroups> groups(new SupportGroups());
        if (groups->groups.Assign(views.data(), rows)) fSvGroups = std::move(groups);
    } catch (const std::bad_alloc&) {
        // The merge needs no copy and gives the same values.
    }
}

// Works in two passes: the first validates each input, even one that no column reads, and the
// second builds the query. A refusal in the first pass leaves the scratch's query untouched.
EvaluatorStatus SVMDocumentModel::Encode(const double* values, std::size_t count, SVMScoreScratch& scratch) const {
    if (count != fInputs.size() || (count > 0 && values == nullptr)) {
        return EvaluatorStatus(EvaluatorStatus::WrongSize, 0,
                               "the record has " + std::to_string(count) + " values, the model " +
                                   std::to_string(fInputs.size()) + " inputs");
    }
    for (std::size_t k = 0; k < count; ++k) {
        const double v = values[k];
        const Input& input = fInputs[k];
        // Tested before the finite check, which NaN would also fail, so that a missing value gets
        // its own status code.
        if (std::isnan(v)) {
            return EvaluatorStatus(EvaluatorStatus::MissingValue, 0, "the value of \"" + input.name + "\" is missing");
        }
        if (!std::isfinite(v)) {
            return EvaluatorStatus(EvaluatorStatus::BadInput, 0, "the value of \"" + input.name + "\" is not finite");
        }
        // A category is passed as its index. With three categories 0, 1 and 2 are accepted, while
        // -1, 3 and 1.5 are refused.
        if (input.categorical && (v < 0.0 || v >= static_cast<double>(input.categories.size()) || v != std::floor(v))) {
            return EvaluatorStatus(EvaluatorStatus::BadInput, 0,
                                   "the value of \"" + input.name + "\" is no category index of the model");
        }
    }
    scratch.indices.clear();
    scratch.values.clear();
    for (std::size_t c = 0; c < fColumns.size(); ++c) {
        const Column& column = fColumns[c];
        const double v = values[column.input];
        double x;
        if (column.indicator) {
            x = static_cast<int>(v) == column.category ? column.inValue : column.outValue;
        } else if (column.scaled) {
            x = ScaleValue(v, column.orig1, column.orig2, column.norm1, column.norm2);
            // A finite input can still overflow when scaled, so the result is checked again.
            if (!std::isfinite(x)) {
                return EvaluatorStatus(EvaluatorStatus::BadInput, 0,
                                       "the value of \"" + fInputs[column.input].name + "\" overflows its scaling");
            }
        } else {
            x = v;
        }
        // Zeros are left out to keep the query sparse. Columns are visited in ascending order, so
        // the indices increase, as they do within a support vector. An indicator's outValue is
        // stored too when it isn't zero.
        if (x != 0.0) {
            scratch.indices.push_back(static_cast<std::int32_t>(c));
            scratch.values.push_back(x);
        }
    }
    return EvaluatorStatus();
}

// Fills scratch.kernel through the groups. Returns false if the query can't be set, before any
// kernel value is written, and Score then falls back to the merges.
bool SVMDocumentModel::ScoreByGroups(SVMScoreScratch& scratch) const {
    const SVMSparseGroups& groups = fSvGroups->groups;
    // The scratch's buffers lent to the query, and back, zero again, at the end.
    struct Lent {
        SVMSparseGroups::Query query;
        SVMScoreScratch& scratch;
        explicit Lent(SVMScoreScratch& s) : query(), scratch(s) { query.Swap(scratch.sparseDense, scratch.sparseMask); }
        // Being a destructor, this returns the buffers on the early return and on an exception as
        // well.
        ~Lent() { query.Swap(scratch.sparseDense, scratch.sparseMask); }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
    } lent(scratch);
    if (!lent.query.Set(groups, scratch.indices.data(), scratch.values.data(), scratch.indices.size())) return false;
    groups.Evaluate(BlockType(fKernel), fGamma, fCoef0, fDegree, lent.query, 0, GetNumOfSupportVectors(),
                    scratch.kernel.data());
    return true;
}

// If Encode refuses the record, the result is left as it was. A later failure can leave
// decisionValues partly overwritten, so the result is meaningful only with an OK status.
EvaluatorStatus SVMDocumentModel::Score(const double* values, std::size_t count, SVMScoreScratch& scratch,
                                        SVMScoreResult& result) const {
    // Must come first: the code below writes to the kernel, vote and pair buffers by index and
    // doesn't grow them.
    scratch.Reserve(*this);
    const EvaluatorStatus encoded = Encode(values, count, scratch);
    if (!encoded.IsOK()) return encoded;
    const std::size_t numOfVectors = GetNumOfSupportVectors();
    if (fSvBlock != nullptr) {
        fSvBlock->core.Evaluate(scratch.indices.data(), scratch.values.data(), scratch.indices.size(), 0, numOfVectors,
                                scratch.kernel.data());
    } else if (fSvGroups != nullptr && ScoreByGroups(scratch)) {
        // The same values as the merges below.
    } else {
        // The merges in batches, the views of a batch on the stack: the same
        // values as KernelValue, several vectors at a time.
        constexpr std::size_t kBatch = 64;
        SparseRowView rows[kBatch];
        const std::int32_t type = BlockType(fKernel);
        // With 150 vectors the batches hold 64, 64 and 22, and each writes its kernel values from
        // position s0 on.
        for (std::size_t s0 = 0; s0 < numOfVectors; s0 += kBatch) {
            const std::size_t n = std::min(kBatch, numOfVectors - s0);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t s = s0 + k;
                rows[k] = {fSvIndex.data() + fSvStart[s], fSvValue.data() + fSvStart[s], fSvStart[s + 1] - fSvStart[s]};
            }
            SVMKernelBlockCore::EvaluateMerge(type, fGamma, fCoef0, fDegree, scratch.indices.data(),
                                              scratch.values.data(), scratch.indices.size(), rows, n,
                                              scratch.kernel.data() + s0);
        }
    }

    result.decisionValues.resize(fMachines.size());
    for (std::size_t m = 0; m < fMachines.size(); ++m) {
        const Machine& machine = fMachines[m];
        double value = 0.0;
        // Terms first to last - 1 belong to this machine. They refer to vectors by number, so a
        // kernel value is computed once even if several machines use it.
        for (std::size_t t = machine.first; t < machine.last; ++t) {
            value += fTermCoefficient[t] * scratch.kernel[fTermVector[t]];
        }
        value += machine.bias;
        // Checking the sum is enough: an infinite term leaves it infinite, or NaN when opposite
        // infinities meet.
        if (!std::isfinite(value)) {
            return EvaluatorStatus(EvaluatorStatus::NotFinite, 0, "the record's kernel values overflow");
        }
        result.decisionValues[m] = value;
    }

    if (fRegression) {
        const double mean = result.decisionValues[0];
        const double halfWidth = IntervalHalfWidth(fStdDev);
        // The mean can be finite while a bound is not, so both ends are checked before any
        // interval field is written.
        if (!std::isfinite(mean - halfWidth) || !std::isfinite(mean + halfWidth)) {
            return EvaluatorStatus(EvaluatorStatus::NotFinite, 0, "the record's prediction interval overflows");
        }
        result.predicted = mean;
        result.stdDev = fStdDev;
        result.lower = mean - halfWidth;
        result.upper = mean + halfWidth;
        result.probabilities.clear();
        result.winner = -1;
        return EvaluatorStatus();
    }

    const std::size_t K = fCategories.size();
    if (!fHasProbabilities) {
        // Votes: each pair's decision value picks one of its two categories.
        std::fill(scratch.votes.begin(), scratch.votes.begin() + static_cast<std::ptrdiff_t>(K), 0);
        // p walks the pairs in the order of the machines. For K = 3, machines 0, 1 and 2 decide
        // (0,1), (0,2) and (1,2). A decision value of exactly 0 votes for j.
        std::size_t p = 0;
        for (std::size_t i = 0; i < K; ++i) {
            for (std::size_t j = i + 1; j < K; ++j, ++p) ++scratch.votes[result.decisionValues[p] > 0.0 ? i : j];
        }
        // Only a strictly larger count replaces the winner, so ties go to the lowest index: votes
        // of 1, 1, 1 give category 0.
        std::size_t winner = 0;
        for (std::size_t c = 1; c < K; ++c) {
            if (scratch.votes[c] > scratch.votes[winner]) winner = c;
        }
        result.probabilities.clear();
        result.winner = static_cast<int>(winner);
        return EvaluatorStatus();
    }

    // A K by K matrix stored by rows, where r[i * K + j] is the probability of i against j. For K
    // = 3, a value of 0.7 for the pair (0,2) puts 0.7 in r[2] and 0.3 in r[6]. The diagonal stays
    // zero.
    std::vector<double>& r = scratch.pair;
    std::fill(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(K * K), 0.0);
    std::size_t p = 0;
    for (std::size_t i = 0; i < K; ++i) {
        for (std::size_t j = i + 1; j < K; ++j, ++p) {
            const double z = result.decisionValues[p] * fMachines[p].paramA + fMachines[p].paramB;
            const double rij = PairProbability(z);
            r[i * K + j] = rij;
            r[j * K + i] = 1.0 - rij;
        }
    }
    result.probabilities.resize(K);
    // With two categories the single pair already gives the answer, r[1] being category 0 against
    // 1, so no coupling is needed.
    if (K == 2) {
        result.probabilities[0] = r[1];
        result.probabilities[1] = 1.0 - result.probabilities[0];
    } else {
        // The matrix must be built before CoupleProbabilities, which reads it and leaves the K
        // probabilities in scratch.p.
        CouplingMatrix(r.data(), K, scratch.coupling.data());
        CoupleProbabilities(scratch.coupling.data(), K, scratch.p.data(), scratch.qp.data());
        for (std::size_t c = 0; c < K; ++c) result.probabilities[c] = scratch.p[c];
    }
    // The winner here comes from the probabilities, not from votes, and equal probabilities again
    // favour the lowest index.
    std::size_t winner = 0;
    double best = result.probabilities[0];
    for (std::size_t c = 0; c < K; ++c) {
        if (result.probabilities[c] > best) {
            best = result.probabilities[c];
            winner = c;
        }
    }
    result.winner = static_cast<int>(winner);
    return EvaluatorStatus();
}
