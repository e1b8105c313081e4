#ifndef ZANSVM_MODEL_SVMMODELINFO_H
#define ZANSVM_MODEL_SVMMODELINFO_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "interface/ZanSvmExport.h"
#include "model/supportVector.h"

// A trained model: support vectors, the bias of each pair's decision function,
// the sigmoid parameters of the probabilities and, for regression, the
// standard deviation. Per-pair values are addressed by pair position.
// Element access is range-tested: an index outside an array, or a pair with
// i == j or a class index of K or more, throws std::out_of_range.
class ZANSVM_EXPORT SVMModelInfo {
public:
    // Regression form.
    explicit SVMModelInfo(unsigned numOfSupportVectors);
    // Classification form.
    SVMModelInfo(unsigned numOfClass, unsigned numOfSupportVectors);
    SVMModelInfo(const SVMModelInfo& other);
    SVMModelInfo& operator=(const SVMModelInfo&) = delete;
    ~SVMModelInfo();

    // Position of the pair (i, j) among the K(K-1)/2 pairs (0,1), (0,2), ...
    static unsigned PairPosition(unsigned i, unsigned j, unsigned numOfClass);
    // K(K-1)/2 in unsigned 32-bit arithmetic; no pairs for K = 0 and K = 1.
    static unsigned NumOfPairs(unsigned numOfClass);

    unsigned GetNumOfSupportVectors() const;
    unsigned GetNumOfClass() const;
    void SetAllSupportVectors(std::vector<supportVector> vectors);
    const supportVector* GetSupportVector(unsigned k) const;
    void SetBias(std::vector<double> bias);
    double GetBias(unsigned i, unsigned j) const;
    double GetBias(unsigned k) const;
    void SetParamA(std::vector<double> paramA);
    void SetParamB(std::vector<double> paramB);
    void SetParamA(unsigned i, unsigned j, double value);
    void SetParamB(unsigned i, unsigned j, double value);
    double GetParamA(unsigned i, unsigned j) const;
    double GetParamB(unsigned i, unsigned j) const;
    double GetParamA(unsigned k) const;
    double GetParamB(unsigned k) const;
    const std::vector<double>* GetParamA() const;
    const std::vector<double>* GetParamB() const;
    void SetStdDev(double stdDev);
    double GetStdDev() const;
    void Display(std::ostream& out) const;

private:
    // PairPosition of (i, j) after testing i != j and i, j < K.
    std::size_t CheckedPairPosition(unsigned i, unsigned j) const;

    std::uint32_t numOfSupportVectors;
    std::uint32_t numOfClass;
    std::vector<supportVector> supportVectors;
    std::vector<double> bias;
    std::vector<double> paramA;
    std::vector<double> paramB;
    double stdDev;
};

#endif
