/*
 * Tallies the pairs' votes into the caller's array, then scans for the largest count; a pair value
 * of zero or NaN counts for j.
 */
#include "classifier/SVMVoting.h"

std::uint32_t VoteWinner(const double* pairValues, std::uint32_t numOfClass, int* votes) {
    const std::uint32_t K = numOfClass;
    for (std::uint32_t k = 0; k < K; ++k) votes[k] = 0;
    std::uint32_t p = 0;
    for (std::uint32_t i = 0; i + 1u < K; ++i) {
        for (std::uint32_t j = i + 1u; j < K; ++j, ++p) ++votes[pairValues[p] > 0.0 ? i : j];
    }
    std::uint32_t best = 0;
    for (std::uint32_t k = 1; k < K; ++k) {
        if (votes[k] > votes[best]) best = k;
    }
    return best;
}
