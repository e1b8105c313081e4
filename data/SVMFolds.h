#ifndef ZANSVM_DATA_SVMFOLDS_H
#define ZANSVM_DATA_SVMFOLDS_H

#include <cstdint>
#include <vector>

// The library's own generator (splitmix64) for fold assignment, so that the
// folds of a seed are the same with every compiler and standard library.
class SVMFoldRandom {
public:
    explicit SVMFoldRandom(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next();
    // Uniform in [0, n), n > 0, without the bias of a plain remainder.
    std::uint64_t Below(std::uint64_t n);

private:
    std::uint64_t state;
};

// The fold of each row for k-fold splitting, seeded and stratified: the rows
// of each group (a class; -1: the row takes part in no fold and gets fold
// -1) are shuffled and dealt to the folds in turn, group after group by
// ascending group, the deal going on where the previous group stopped. Each
// fold so holds n/k rows, and n_g/k of each group, up to one.
std::vector<int> AssignFolds(const std::vector<long long>& groupOfRow, int folds, std::uint64_t seed);

#endif
