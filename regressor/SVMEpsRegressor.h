#ifndef ZANSVM_REGRESSOR_SVMEPSREGRESSOR_H
#define ZANSVM_REGRESSOR_SVMEPSREGRESSOR_H

#include <ostream>
#include <vector>

#include "classifier/SVMBasicModeler.h"
#include "classifier/SVMBuildExtras.h"
#include "interface/ZanStatus.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelHolder.h"

class WorkPoller;

// Epsilon-SVR: one doubled dual problem over the kernel matrix, two solver
// variables per training row, and optionally a trimmed mean absolute error
// of the predictions on the probability set as the error scale.
class SVMEpsRegressor : public SVMBasicModeler {
public:
    SVMEpsRegressor(SVMSettings* settings, SVMKernelMatrix* kernelMatrix, SVMDataSet* trainingSet,
                    SVMDataSet* probabilitySet);

    ZanSvm::ZanStatus Train() override;
    ~SVMEpsRegressor() override;
    // With no model store (training failed or never ran) only the start and end lines.
    void Display(std::ostream& out) override;
    SVMModelInfo* GetModelInfo() override;
    ZanSvm::ZanStatus Score(const SVMDataRow& row, SVMOutput* output) override;
    // Always empty: the regressor raises no warnings.
    const std::vector<ZanSvm::ZanStatus>& GetWarnings() override;
    // Mean absolute error with errors above 5 sqrt(2) mae trimmed; 150006
    // when no row is left (or there is none). Only the pairs present in both
    // sequences are compared. scaleOut is written only on success.
    virtual ZanSvm::ZanStatus EstimateErrorScale(std::vector<double> predictions, std::vector<double> targets,
                                                 double& scaleOut);
    virtual double GetErrorScale();
    // Kept for the slot layout; always 0.0.
    virtual double GetReservedValue();

    // The decision function for one prepared row; 0.0 when there is no model store.
    double Predict(const SVMDataRow& row);

    // Calibration folds for the next Train (class weights do not apply); the
    // defaults train as the settings alone do.
    void SetBuildExtras(const SVMBuildExtras& extras) { fExtras = extras; }

    // The last status recorded by Train; OK when nothing failed.
    ZanSvm::ZanStatus GetStatus() const { return fStatus; }

    // 1 - 0.95 evaluated in double arithmetic, not the double nearest 0.05.
    static constexpr double kIntervalTail = 0.050000000000000044;

private:
    // Predict of the training rows, with the kernel values read from the
    // kernel matrix; false when cancelled.
    bool MatrixPredictions(WorkPoller& poller, std::vector<double>& predictions) const;
    // The calibration folds' predictions of the training rows, each from the
    // model solved without its fold. The failed solve's status, or 1 when cancelled.
    ZanSvm::ZanStatus OutOfFoldPredictions(WorkPoller& poller, std::vector<double>& predictions);

    // 0.0 until EstimateErrorScale first runs; 0.0 too after an estimate over no rows.
    double fErrorScale;
    ZanSvm::ZanStatus fStatus;
    SVMModelInfo* fModelInfo;
    std::vector<ZanSvm::ZanStatus> fWarnings;
    // Made from the settings when the model store is built, so that scoring
    // allocates nothing and uses the kernel the model was trained with.
    SVMKernelHolder fKernel;
    bool fHasKernel;
    // The support rows feature-major, in support vector order, for the SIMD
    // kernels; unused (plain evaluation) when fHasSupportRows is false.
    SVMDenseRowBlock fSupportRows;
    bool fHasSupportRows;
    // Each support vector's coefficient, in the same order, so that scoring
    // reads one array instead of every support vector's own list.
    std::vector<double> fCoefficients;
    SVMBuildExtras fExtras;
};

#endif
