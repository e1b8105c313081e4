#ifndef ZANSVM_TOOLS_FOLDS_H
#define ZANSVM_TOOLS_FOLDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Assigns records to k cross-validation folds, reproducibly for a seed on
// every platform (its own generator and shuffle, not the standard
// library's distributions). With classes (one per record, >= 0), each
// class is shuffled and dealt round the folds in turn, continuing from fold
// to fold across classes, so every fold holds each class's share to within
// one record and fold sizes differ by at most one. Without classes the
// records are shuffled and dealt the same way.
class Folds {
public:
    Folds(std::size_t numOfFolds, const std::vector<int>& classes, std::uint64_t seed);
    Folds(std::size_t numOfFolds, std::size_t numOfRecords, std::uint64_t seed);

    std::size_t GetNumOfFolds() const { return fNumOfFolds; }
    // Fold of each record, 0 to k-1.
    const std::vector<std::size_t>& GetFoldOf() const { return fFoldOf; }
    // Records outside the fold: the largest number of training records of a fold.
    std::size_t GetLargestTrainingSize() const;

private:
    void Deal(const std::vector<std::vector<std::size_t>>& groups, std::uint64_t seed);

    std::size_t fNumOfFolds;
    std::vector<std::size_t> fFoldOf;
};

#endif
