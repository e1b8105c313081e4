/*
 * Keeps a trained model in flat arrays that hold one bias, one A and one B value per unordered
 * class pair. The pair getters and setters turn (i, j) into a position through CheckedPairPosition
 * and then pass through At, so a bad pair and a short array both throw. The vector setters replace
 * an array whole without testing its length; a mismatch shows only at a later element access.
 * Support vectors are handed over together, while their count stays as the constructor set it.
 */
#include "model/SVMModelInfo.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace {

double At(const std::vector<double>& values, std::size_t k, const char* what) {
    if (k >= values.size()) {
        throw std::out_of_range(std::string("SVMModelInfo: ") + what + " index " + std::to_string(k) +
                                " beyond " + std::to_string(values.size()) + " elements");
    }
    return values[k];
}

}  // namespace

// The A and B arrays and the support vectors start empty, so reading their elements throws until
// they are set. With two classes the single bias answers both to k = 0 and to the pair (0, 1),
// whose position is 0 * 1 - 0 + 1 - 1 = 0.
SVMModelInfo::SVMModelInfo(unsigned numOfSupportVectors_)
    : numOfSupportVectors(numOfSupportVectors_),
      numOfClass(2),
      supportVectors(),
      bias(1, 0.0),
      paramA(),
      paramB(),
      stdDev(0.0) {}

// Each array gets its full length here, so the pair setters work at once; four classes give 6
// biases, 6 A and 6 B values.
SVMModelInfo::SVMModelInfo(unsigned numOfClass_, unsigned numOfSupportVectors_)
    : numOfSupportVectors(numOfSupportVectors_),
      numOfClass(numOfClass_),
      supportVectors(numOfSupportVectors_),
      bias(NumOfPairs(numOfClass_), 0.0),
      paramA(NumOfPairs(numOfClass_), 0.0),
      paramB(NumOfPairs(numOfClass_), 0.0),
      stdDev(0.0) {}

SVMModelInfo::SVMModelInfo(const SVMModelInfo& other) = default;

SVMModelInfo::~SVMModelInfo() = default;

unsigned SVMModelInfo::NumOfPairs(unsigned numOfClass_) {
    const std::uint32_t k = numOfClass_;
    // One of k - 1 and k is even, so the shift loses nothing: K = 4 gives 3 * 4 / 2 = 6.
    return ((k - 1u) * k) >> 1;
}

// Sorting the two indexes first makes (i, j) and (j, i) share a position. For K = 4 and (3, 1), lo
// = 1 and hi = 3 give 1 * 3 - 1 + 3 - 1 = 4, right after (0,1), (0,2), (0,3) and (1,2).
unsigned SVMModelInfo::PairPosition(unsigned i, unsigned j, unsigned numOfClass_) {
    const std::uint32_t lo = i < j ? i : j;
    const std::uint32_t hi = i < j ? j : i;
    const std::uint32_t k = numOfClass_;
    return lo * (k - 1u) - ((lo * (lo + 1u)) >> 1) + hi - 1u;
}

// The pair formula is only meaningful for two distinct classes below K;
// anything else would silently alias another pair's element.
std::size_t SVMModelInfo::CheckedPairPosition(unsigned i, unsigned j) const {
    if (i == j || i >= numOfClass || j >= numOfClass) {
        throw std::out_of_range("SVMModelInfo: no class pair (" + std::to_string(i) + ", " + std::to_string(j) +
                                ") among " + std::to_string(numOfClass) + " classes");
    }
    return PairPosition(i, j, numOfClass);
}

unsigned SVMModelInfo::GetNumOfSupportVectors() const { return numOfSupportVectors; }

unsigned SVMModelInfo::GetNumOfClass() const { return numOfClass; }

void SVMModelInfo::SetAllSupportVectors(std::vector<supportVector> vectors) {
    supportVectors = std::move(vectors);
}

// The pointer leads into the stored vector, so it dangles once SetAllSupportVectors replaces the
// contents or the model is destroyed.
const supportVector* SVMModelInfo::GetSupportVector(unsigned k) const {
    if (k >= supportVectors.size()) {
        throw std::out_of_range("SVMModelInfo: support vector " + std::to_string(k) + " beyond " +
                                std::to_string(supportVectors.size()) + " stored");
    }
    return &supportVectors[k];
}

void SVMModelInfo::SetBias(std::vector<double> bias_) { bias = std::move(bias_); }

double SVMModelInfo::GetBias(unsigned i, unsigned j) const { return At(bias, CheckedPairPosition(i, j), "bias"); }

double SVMModelInfo::GetBias(unsigned k) const { return At(bias, k, "bias"); }

void SVMModelInfo::SetParamA(std::vector<double> paramA_) { paramA = std::move(paramA_); }

void SVMModelInfo::SetParamB(std::vector<double> paramB_) { paramB = std::move(paramB_); }

void SVMModelInfo::SetParamA(unsigned i, unsigned j, double value) {
    const std::size_t k = CheckedPairPosition(i, j);
    // Called for its range test alone: on an empty or short paramA it throws before the unchecked
    // write below.
    At(paramA, k, "paramA");
    paramA[k] = value;
}

void SVMModelInfo::SetParamB(unsigned i, unsigned j, double value) {
    const std::size_t k = CheckedPairPosition(i, j);
    At(paramB, k, "paramB");
    paramB[k] = value;
}

double SVMModelInfo::GetParamA(unsigned i, unsigned j) const {
    return At(paramA, CheckedPairPosition(i, j), "paramA");
}

double SVMModelInfo::GetParamB(unsigned i, unsigned j) const {
    return At(paramB, CheckedPairPosition(i, j), "paramB");
}

double SVMModelInfo::GetParamA(unsigned k) const { return At(paramA, k, "paramA"); }

double SVMModelInfo::GetParamB(unsigned k) const { return At(paramB, k, "paramB"); }

const std::vector<double>* SVMModelInfo::GetParamA() const { return &paramA; }

const std::vector<double>* SVMModelInfo::GetParamB() const { return &paramB; }

void SVMModelInfo::SetStdDev(double stdDev_) { stdDev = stdDev_; }

double SVMModelInfo::GetStdDev() const { return stdDev; }

void SVMModelInfo::Display(std::ostream& out) const {
    out << std::endl;
    out << "Start of SVMModelInfo display" << std::endl;
    out << "NumOfSupVec = " << numOfSupportVectors << std::endl;
    // Runs to the count given at construction, not to the vector's size, so with fewer vectors
    // stored GetSupportVector throws partway through the output.
    for (std::uint32_t k = 0; k < numOfSupportVectors; ++k) {
        const supportVector& sv = *GetSupportVector(k);
        out << "Target = " << sv.target << " ," << "Record = " << sv.record << std::endl;
        for (const auto& entry : sv.coefficients) {
            out << "( " << entry.first << ", " << entry.second << " )" << std::endl;
        }
    }
    out << "Bias = " << std::endl;
    for (double b : bias) out << b << " " << std::endl;
    out << "Probability parameter " << std::endl;
    for (std::size_t k = 0; k < paramA.size(); ++k) {
        // paramB must be at least as long as paramA, since At throws at the first A value without
        // a partner.
        out << paramA[k] << " " << At(paramB, k, "paramB") << std::endl;
    }
    out << "Standard deviation " << std::endl;
    out << stdDev << std::endl;
    out << "End of SVMModelInfo display" << std::endl;
}
