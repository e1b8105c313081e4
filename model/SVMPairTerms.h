#ifndef ZANSVM_MODEL_SVMPAIRTERMS_H
#define ZANSVM_MODEL_SVMPAIRTERMS_H

#include <vector>

#include "model/SVMModelInfo.h"
#include "model/supportVector.h"

// The terms of a classifier's pair decision functions in the order its
// document lists them. The exporter and the library's own listing of the
// machines both walk them here, so the two cannot drift apart.
class SVMPairTerms {
public:
    // Groups the support vectors by class once, for all pairs.
    explicit SVMPairTerms(const SVMModelInfo& model)
        : fModel(model), fByClass(model.GetNumOfClass() >= 2 ? model.GetNumOfClass() : 0u) {
        const unsigned n = model.GetNumOfSupportVectors();
        for (unsigned k = 0; k < n && !fByClass.empty(); ++k) {
            const unsigned target = model.GetSupportVector(k)->target;
            if (target < fByClass.size()) fByClass[target].push_back(k);
        }
    }

    // f(k, coefficient) for each term of pair (i, j), i < j < K: the two
    // classes' support vectors merged by index (a pair visits its own
    // classes' only, in the order of a walk over all of them), each with
    // its coefficient against the other class, positive for class i.
    // GetSupportVector's std::out_of_range passes through.
    template <typename F>
    void ForEach(unsigned i, unsigned j, F&& f) const {
        const std::vector<unsigned>& first = fByClass[i];
        const std::vector<unsigned>& second = fByClass[j];
        for (std::size_t a = 0, b = 0; a < first.size() || b < second.size();) {
            const bool takeFirst = b == second.size() || (a < first.size() && first[a] < second[b]);
            const unsigned k = takeFirst ? first[a++] : second[b++];
            const supportVector* sv = fModel.GetSupportVector(k);
            const unsigned other = sv->target == i ? j : i;
            const double sign = sv->target == i ? 1.0 : -1.0;
            for (const auto& pair : sv->coefficients) {
                if (pair.first == other) f(k, sign * pair.second);
            }
        }
    }

private:
    const SVMModelInfo& fModel;
    std::vector<std::vector<unsigned>> fByClass;
};

#endif
