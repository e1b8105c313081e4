#ifndef ZANSVM_CLASSIFIER_SVMVOTING_H
#define ZANSVM_CLASSIFIER_SVMVOTING_H

#include <cstdint>

// One-against-one voting over the decision values of the K(K-1)/2 pairs, by
// pair position: pair (i, j) votes for i when its value is positive, for j
// otherwise. votes receives K counts; the result is the class with the most
// votes, a tie going to the smaller class index.
std::uint32_t VoteWinner(const double* pairValues, std::uint32_t numOfClass, int* votes);

#endif
