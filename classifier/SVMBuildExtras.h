#ifndef ZANSVM_CLASSIFIER_SVMBUILDEXTRAS_H
#define ZANSVM_CLASSIFIER_SVMBUILDEXTRAS_H

#include <cstdint>
#include <vector>

#include "interface/ZanSvmExport.h"

// Training choices beside the settings; the defaults train exactly as the
// settings alone do.
struct ZANSVM_EXPORT SVMBuildExtras {
    // Empty: every weight 1. Otherwise one weight per target category (> 0,
    // finite) multiplying C for that class in every pair: pair (i, j) is
    // solved with Cp = C w_i and Cn = C w_j. Classifier only.
    std::vector<double> classWeights;
    // 0: the sigmoids and the error scale are fitted to the training rows'
    // own values. k >= 2: to out-of-fold values of k sub-problems solved on
    // the training kernel matrix. Used when no separate probability data is
    // given (that data is held out already).
    int calibrationFolds = 0;
    // Seed of the stratified calibration folds.
    std::uint64_t calibrationSeed = 1;
};

// Whether a build can use the extras: folds 0 or at least 2; weights only
// for a classifier, one per category, each finite and positive.
bool AreUsableExtras(const SVMBuildExtras& extras, bool classifier, unsigned numOfCategories);

#endif
