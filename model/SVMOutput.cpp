/*
 * Carries the result of scoring one record in one of two shapes fixed at construction: a class
 * count makes a classification result, no argument a regression result. Setters fill it, getters
 * read it back, and Display picks its branch by isRegression. The setters work independently of
 * each other, so replacing the probabilities changes neither the winning index nor the number of
 * units. Winners start at -1 and the predicted mean at system-missing, which marks them as not yet
 * set.
 */
#include "model/SVMOutput.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "zancommonr/ZanMV.h"

namespace {

double At(const std::vector<double>& values, unsigned k, const char* what) {
    // The limit is the array's current length, not numOfUnits, so it moves when a setter replaces
    // the array.
    if (k >= values.size()) {
        throw std::out_of_range(std::string("SVMOutput: ") + what + " index " + std::to_string(k) + " beyond " +
                                std::to_string(values.size()) + " elements");
    }
    return values[k];
}

// A negative class count builds an empty classification result.
int Units(int n) { return n < 0 ? 0 : n; }

void WriteValues(std::ostream& out, const std::vector<double>& values) {
    for (double v : values) out << v << "  ";
    out << std::endl;
}

}  // namespace

// predMean starts at the system-missing value, so a result that was never
// scored cannot be mistaken for a prediction of 0.
SVMOutput::SVMOutput(int n)
    : isRegression(0),
      numOfUnits(Units(n)),
      outProbabilities(static_cast<std::size_t>(Units(n)), ZanMV::gMissingValue),
      maxProbability(ZanMV::gMissingValue),
      winningIndex(-1),
      predMean(ZanMV::gMissingValue),
      stdDev(0.0),
      ciLower(0.0),
      ciUpper(0.0),
      outConfidences(static_cast<std::size_t>(Units(n)), ZanMV::gMissingValue),
      confWinningIndex(-1),
      status() {}

// With no units both class arrays are empty, and indexed reads of them throw until an array is
// set. The interval and the standard deviation start at 0 rather than at system-missing, so a 0
// there does not show that they were set.
SVMOutput::SVMOutput()
    : isRegression(1),
      numOfUnits(0),
      outProbabilities(),
      maxProbability(ZanMV::gMissingValue),
      winningIndex(-1),
      predMean(ZanMV::gMissingValue),
      stdDev(0.0),
      ciLower(0.0),
      ciUpper(0.0),
      outConfidences(),
      confWinningIndex(-1),
      status() {}

SVMOutput::SVMOutput(const SVMOutput& other) = default;

SVMOutput::~SVMOutput() = default;

void SVMOutput::Display(std::ostream& out) const {
    out << std::endl;
    out << "Start of SVMOutput display" << std::endl;
    if (isRegression != 0) {
        out << "Predict mean = " << predMean << std::endl;
        out << "Standard deviation = " << stdDev << std::endl;
        out << "CI lower = " << ciLower << std::endl;
        out << "Ci upper = " << ciUpper << std::endl;
    } else {
        out << "Number of units = " << static_cast<unsigned>(numOfUnits) << std::endl;
        out << "Index of winner ";
        // -1 is the value both constructors store, so this branch covers a result whose winner was
        // not set.
        if (winningIndex == -1) {
            out << "is undefined" << std::endl;
        } else {
            out << "= " << winningIndex << std::endl;
        }
        out << "Probability of each class" << std::endl;
        WriteValues(out, outProbabilities);
        out << "Confidence of each class" << std::endl;
        WriteValues(out, outConfidences);
        out << "Index of winner = " << confWinningIndex << std::endl;
        // Flags a record whose two winning indexes disagree: 1 against 2 prints the marks, while
        // equal indexes, both still -1 included, leave a blank line.
        out << (winningIndex != confWinningIndex ? "!!!!!" : "") << std::endl;
    }
    out << "End of SVMOutput display" << std::endl;
}

// The reference follows the object, so a later SetOutProbabilities changes what the caller sees
// through it.
const std::vector<double>& SVMOutput::GetOutProbabilities() const { return outProbabilities; }

double SVMOutput::GetOutProbabilities(unsigned k) const { return At(outProbabilities, k, "probability"); }

void SVMOutput::SetOutProbabilities(std::vector<double> probabilities) {
    outProbabilities = std::move(probabilities);
}

// The source must hold count readable doubles and must not lie inside outProbabilities itself,
// because assign may overwrite or release that storage while copying. A count of 0 empties the
// array.
void SVMOutput::SetOutProbabilities(const double* probabilities, std::size_t count) {
    outProbabilities.assign(probabilities, probabilities + count);
}

double SVMOutput::GetMaxProbability() const { return maxProbability; }

int SVMOutput::GetWinningIndex() const { return winningIndex; }

// Stored as a signed number so that -1 can stand for no winner; index 2 reads back as 2.
void SVMOutput::SetWinningIndex(unsigned index) { winningIndex = static_cast<std::int32_t>(index); }

const std::vector<double>& SVMOutput::GetOutConfidences() const { return outConfidences; }

double SVMOutput::GetOutConfidences(unsigned k) const { return At(outConfidences, k, "confidence"); }

void SVMOutput::SetOutConfidences(std::vector<double> confidences) { outConfidences = std::move(confidences); }

int SVMOutput::GetConfWinningIndex() const { return confWinningIndex; }

void SVMOutput::SetConfWinningIndex(unsigned index) { confWinningIndex = static_cast<std::int32_t>(index); }

void SVMOutput::SetPredMean(double mean) { predMean = mean; }

double SVMOutput::GetPredMean() const { return predMean; }

void SVMOutput::SetStdDev(double stdDev_) { stdDev = stdDev_; }

double SVMOutput::GetStdDev() const { return stdDev; }

// The bounds are kept as given, with no test that lower is below upper.
void SVMOutput::SetCI(double lower, double upper) {
    ciLower = lower;
    ciUpper = upper;
}

void SVMOutput::GetCI(double& lower, double& upper) const {
    lower = ciLower;
    upper = ciUpper;
}

ZanSvm::ZanStatus SVMOutput::GetStatus() const { return status; }

bool SVMOutput::IsRegression() const { return isRegression != 0; }

int SVMOutput::GetNumOfUnits() const { return numOfUnits; }
