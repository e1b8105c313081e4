#ifndef ZANSVM_MODEL_SVMOUTPUT_H
#define ZANSVM_MODEL_SVMOUTPUT_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "interface/ZanStatus.h"
#include "interface/ZanSvmExport.h"

// The result of scoring one record: class probabilities and the winner for
// a classifier, prediction, standard deviation and interval for a regressor.
class ZANSVM_EXPORT SVMOutput {
public:
    // Classification result for n classes; a negative n gives an empty one.
    explicit SVMOutput(int n);
    // Regression result.
    SVMOutput();
    SVMOutput(const SVMOutput& other);
    SVMOutput& operator=(const SVMOutput&) = delete;
    virtual ~SVMOutput();
    virtual void Display(std::ostream& out) const;

    const std::vector<double>& GetOutProbabilities() const;
    double GetOutProbabilities(unsigned k) const;  // k must be in range
    void SetOutProbabilities(std::vector<double> probabilities);
    // Copies count values into the probabilities, reusing their storage.
    void SetOutProbabilities(const double* probabilities, std::size_t count);
    double GetMaxProbability() const;
    int GetWinningIndex() const;
    void SetWinningIndex(unsigned index);
    const std::vector<double>& GetOutConfidences() const;
    double GetOutConfidences(unsigned k) const;  // k must be in range
    void SetOutConfidences(std::vector<double> confidences);
    int GetConfWinningIndex() const;
    void SetConfWinningIndex(unsigned index);
    void SetPredMean(double mean);
    double GetPredMean() const;
    void SetStdDev(double stdDev);
    double GetStdDev() const;
    void SetCI(double lower, double upper);
    void GetCI(double& lower, double& upper) const;
    ZanSvm::ZanStatus GetStatus() const;
    bool IsRegression() const;
    int GetNumOfUnits() const;

private:
    std::int32_t isRegression;
    std::int32_t numOfUnits;
    std::vector<double> outProbabilities;
    double maxProbability;
    std::int32_t winningIndex;
    double predMean;
    double stdDev;
    double ciLower;
    double ciUpper;
    std::vector<double> outConfidences;
    std::int32_t confWinningIndex;
    ZanSvm::ZanStatus status;
};

#endif
