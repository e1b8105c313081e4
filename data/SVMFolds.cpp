/*
 * Assigns rows to folds reproducibly from a seed: rows are gathered by group, each group is
 * shuffled with the file's own generator, and one running counter deals them out.
 */
#include "data/SVMFolds.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

std::uint64_t SVMFoldRandom::Next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t SVMFoldRandom::Below(std::uint64_t n) {
    // Draws above the largest multiple of n are redrawn.
    const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n);
    std::uint64_t v = Next();
    while (v >= limit) v = Next();
    return v % n;
}

std::vector<int> AssignFolds(const std::vector<long long>& groupOfRow, int folds, std::uint64_t seed) {
    std::vector<int> fold(groupOfRow.size(), -1);
    if (folds < 1) return fold;
    // Ordered by key, so the groups draw from the generator in the same sequence on every run.
    std::map<long long, std::vector<std::size_t>> groups;
    for (std::size_t r = 0; r < groupOfRow.size(); ++r) {
        if (groupOfRow[r] >= 0) groups[groupOfRow[r]].push_back(r);
    }
    SVMFoldRandom random(seed);
    // Not reset between groups: with 3 folds, a group of 4 rows gets folds 0, 1, 2, 0 and the next
    // group of 2 gets 1, 2, so each fold ends with two rows.
    std::size_t dealt = 0;
    for (auto& entry : groups) {
        std::vector<std::size_t>& rows = entry.second;
        for (std::size_t t = rows.size(); t > 1; --t) std::swap(rows[t - 1], rows[random.Below(t)]);
        for (const std::size_t r : rows) fold[r] = static_cast<int>(dealt++ % static_cast<std::size_t>(folds));
    }
    return fold;
}
