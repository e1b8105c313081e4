#ifndef ZANSVM_CLASSIFIER_SVMCCLASSIFIER_H
#define ZANSVM_CLASSIFIER_SVMCCLASSIFIER_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "interface/ZanStatus.h"
#include "kernel/SVMSupportExpansion.h"
#include "model/SVMBasicModeler.h"
#include "model/SVMBuildExtras.h"
#include "solver/SVMSMOSolver.h"

class SVMQPProblem;
class WorkPoller;

// C-SVC, one against one: one two-class dual problem per pair of target
// categories (i, j), i < j, class i labelled +1. The support rows of all
// pairs are merged into one list, each row once with one coefficient per
// pair it supports. With AppendProbability a sigmoid is fitted per pair,
// and scoring couples the pairwise probabilities into one per class.
class SVMCClassifier : public SVMBasicModeler {
public:
    SVMCClassifier(SVMSettings* settings, SVMKernelMatrix* kernelMatrix, SVMDataSet* trainingSet,
                   SVMDataSet* probabilitySet);

    ZanSvm::ZanStatus Train() override;
    ~SVMCClassifier() override;
    // Without a model store only the start and end lines.
    void Display(std::ostream& out) override;
    SVMModelInfo* GetModelInfo() override;
    ZanSvm::ZanStatus Score(const SVMDataRow& row, SVMOutput* output) override;
    const std::vector<ZanSvm::ZanStatus>& GetWarnings() override;
    // Solves one two-class subproblem over the l variables of the problem
    // view; alpha receives l multipliers, rho the constant. Passed empty the
    // solve starts from zero; passed with l feasible multipliers, from them.
    virtual ZanSvm::ZanStatus SolvePair(SVMQPProblem& problem, unsigned l, double Cp, double Cn,
                                        std::vector<double>& alpha, double& rho);

    // The variables of pair (i, j): the training rows of classes i (+1) and
    // j (-1) in training-set order. Always OK.
    ZanSvm::ZanStatus SetUpClassPair(SVMQPProblem& problem, int i, int j);

    // f_ij of one prepared row for the pair i < j; 0.0 without a model store.
    double DecisionValue(const SVMDataRow& row, unsigned i, unsigned j) const;
    // All K(K-1)/2 decision values of one row, by pair position, with one
    // kernel evaluation per support vector. values is resized to the pair count.
    void DecisionValues(const SVMDataRow& row, std::vector<double>& values) const;

    // The last failure recorded by training; OK otherwise.
    ZanSvm::ZanStatus GetStatus() const { return fStatus; }
    // Whether the probability phase has run on the current model store.
    bool HasProbabilities() const { return fHasProbabilities; }

    // Class weights and calibration folds for the next Train; the defaults
    // train as the settings alone do.
    void SetBuildExtras(const SVMBuildExtras& extras) { fExtras = extras; }
    // C of class k in its pairs: C w_k, exactly C without weights.
    double ClassC(std::uint32_t k) const;

private:
    ZanSvm::ZanStatus FitProbabilities();
    // The calibration folds' decision values of the training rows:
    // values[r (K-1) + o] is row r's value in the pair of its class and its
    // o-th other class, from the pairs solved without r's fold. Rows of no
    // class keep 0.0. The failed solve's status, or 1 when cancelled.
    ZanSvm::ZanStatus OutOfFoldDecisionValues(WorkPoller& poller, std::vector<double>& values);
    void ReleaseModel();
    // The expansion of the model store's support vectors, one output per pair.
    void BuildExpansion();

    ZanSvm::ZanStatus fStatus;
    SVMModelInfo* fModelInfo;
    std::vector<ZanSvm::ZanStatus> fWarnings;
    bool fHasProbabilities;
    // Made when the model store is built, with the kernel the model was
    // trained with, so that scoring allocates no kernel: every decision
    // value of the classifier comes from it.
    SVMSupportExpansion fExpansion;
    SVMBuildExtras fExtras;
    // The pair solver and its inputs, kept from one solve to the next: a
    // fold task of a small set solves hundreds of pairs of a few dozen
    // variables, and a dozen fresh vectors each showed in its time.
    SVMSMOSolver fSolver;
    std::vector<double> fLinear;
    std::vector<double> fLabels;
};

#endif
