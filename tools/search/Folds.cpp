/*
 * Numbers each record with a fold by grouping record indexes, shuffling each group and dealing it
 * out in turn. Both constructors size the result first, then build the groups and hand them to
 * Deal, which fills in the numbers. One generator, seeded per object, supplies the draws, so the
 * order of groups and records affects the outcome.
 */
#include "tools/search/Folds.h"

#include <algorithm>

namespace {

// splitmix64: small, fast and the same everywhere.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : fState(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (fState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n) without modulo bias.
    std::uint64_t Below(std::uint64_t n) {
        // The limit is a multiple of n, so each remainder is equally likely; draws from the limit
        // up are thrown away, for n = 10 the top six values. n must not be 0.
        const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n);
        for (;;) {
            const std::uint64_t r = Next();
            if (r < limit) return r % n;
        }
    }

private:
    std::uint64_t fState;
};

}  // namespace

Folds::Folds(std::size_t numOfFolds, const std::vector<int>& classes, std::uint64_t seed)
    : fNumOfFolds(std::max<std::size_t>(numOfFolds, 1)), fFoldOf(classes.size(), 0) {
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t r = 0; r < classes.size(); ++r) {
        // Negative classes join group 0 instead of wrapping to a huge index.
        const std::size_t c = static_cast<std::size_t>(std::max(classes[r], 0));
        if (groups.size() <= c) groups.resize(c + 1);
        groups[c].push_back(r);
    }
    Deal(groups, seed);
}

Folds::Folds(std::size_t numOfFolds, std::size_t numOfRecords, std::uint64_t seed)
    : fNumOfFolds(std::max<std::size_t>(numOfFolds, 1)), fFoldOf(numOfRecords, 0) {
    std::vector<std::vector<std::size_t>> groups(1);
    for (std::size_t r = 0; r < numOfRecords; ++r) groups[0].push_back(r);
    Deal(groups, seed);
}

void Folds::Deal(const std::vector<std::vector<std::size_t>>& groups, std::uint64_t seed) {
    Generator generator(seed);
    // Kept across groups: with 3 folds and classes of 4 and 2 records, the second class starts at
    // fold 1 and the folds hold 2 each.
    std::size_t next = 0;
    for (std::vector<std::size_t> group : groups) {
        for (std::size_t i = group.size(); i > 1; --i) {
            std::swap(group[i - 1], group[static_cast<std::size_t>(generator.Below(i))]);
        }
        for (std::size_t r : group) {
            fFoldOf[r] = next;
            next = (next + 1) % fNumOfFolds;
        }
    }
}

std::size_t Folds::GetLargestTrainingSize() const {
    std::vector<std::size_t> sizes(fNumOfFolds, 0);
    // The smallest fold leaves the most for training: 10 records in 3 folds give sizes 4, 3, 3 and
    // a result of 7.
    for (std::size_t f : fFoldOf) ++sizes[f];
    return fFoldOf.size() - *std::min_element(sizes.begin(), sizes.end());
}
