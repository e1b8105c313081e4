#ifndef ZANSVM_EVALUATOR_SVMDOCUMENTMODEL_H
#define ZANSVM_EVALUATOR_SVMDOCUMENTMODEL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "evaluator/EvaluatorExport.h"
#include "evaluator/EvaluatorStatus.h"
#include "evaluator/SVMScoreResult.h"
#include "evaluator/SVMScoreScratch.h"

// A support vector machine read from a PMML document (SVMDocumentReader
// makes it). Immutable: one model may score on many threads at once, each
// with a scratch of its own.
class ZANSVM_EVALUATOR_EXPORT SVMDocumentModel {
public:
    enum class Kernel { Linear, Polynomial, RadialBasis, Sigmoid };

    // One input of the model: an active mining field and its data field.
    struct Input {
        std::string name;
        bool categorical = false;
        bool numericCategories = false;       // the data field's dataType is numeric
        std::vector<std::string> categories;  // valid values, in document order
    };

    bool IsRegression() const { return fRegression; }
    Kernel GetKernel() const { return fKernel; }
    double GetGamma() const { return fGamma; }
    double GetCoef0() const { return fCoef0; }
    int GetDegree() const { return fDegree; }

    // The active fields the vector fields use, in the order of their first
    // use (the library's variable order); active fields no vector field uses
    // are no inputs. Score takes one value per input.
    const std::vector<Input>& GetInputs() const { return fInputs; }
    const std::string& GetTargetName() const { return fTargetName; }
    // Classifier: the target categories, in class order.
    const std::vector<std::string>& GetTargetCategories() const { return fCategories; }
    bool IsTargetNumeric() const { return fTargetNumeric; }
    // Classifier: the probability parameters of every pair; a regressor: its error scale.
    bool HasProbabilities() const { return fHasProbabilities; }
    std::size_t GetNumOfSupportVectors() const { return fSvStart.empty() ? 0 : fSvStart.size() - 1; }
    std::size_t GetNumOfVectorFields() const { return fColumns.size(); }
    // Whether Score takes the SIMD copy of the support vectors rather than the sparse merge.
    bool HasVectorKernels() const { return fSvBlock != nullptr; }
    // Whether sparse support vectors are scored through groups over their column masks.
    bool HasSparseGroups() const { return fSvGroups != nullptr; }

    // One decision function as the document gives it: its terms' support
    // vectors (positions in the vector dictionary) and coefficients, its
    // bias (the Coefficients' absoluteValue) and probability parameters
    // (0 without them).
    struct MachineTerms {
        const std::uint32_t* vectors = nullptr;
        const double* coefficients = nullptr;
        std::size_t count = 0;
        double bias = 0.0;
        double paramA = 0.0, paramB = 0.0;
    };
    // A classifier's machines in class pair order; a regressor's one.
    std::size_t GetNumOfMachines() const { return fMachines.size(); }
    // Machine m < GetNumOfMachines(); the pointers stay valid as long as the model.
    MachineTerms GetMachine(std::size_t m) const {
        const Machine& machine = fMachines[m];
        return {fTermVector.data() + machine.first, fTermCoefficient.data() + machine.first,
                machine.last - machine.first, machine.bias, machine.paramA, machine.paramB};
    }

    ~SVMDocumentModel();
    SVMDocumentModel(const SVMDocumentModel&) = delete;
    SVMDocumentModel& operator=(const SVMDocumentModel&) = delete;

    // Scores one record: values[k] is input k's value, a number for a
    // continuous input, the index into its categories for a categorical one,
    // NaN when missing. A refused record (missing or unknown value, an
    // overflow) leaves the result in an unspecified state.
    EvaluatorStatus Score(const double* values, std::size_t count, SVMScoreScratch& scratch,
                          SVMScoreResult& result) const;

private:
    friend class SVMDocumentBuilder;
    friend class SVMScoreScratch;

    // One design column: a continuous input, scaled or not, or the
    // indicator of one category.
    struct Column {
        std::size_t input = 0;
        bool indicator = false;
        bool scaled = false;
        double orig1 = 0.0, norm1 = 0.0, orig2 = 1.0, norm2 = 1.0;
        int category = 0;
        double inValue = 1.0, outValue = 0.0;
    };
    // One binary decision function, its support vectors as ranges of fTerms.
    struct Machine {
        std::size_t first = 0, last = 0;
        double bias = 0.0;
        double paramA = 0.0, paramB = 0.0;
    };

    // The SIMD copy of the support vectors, and their groups over column
    // masks for sparse ones; their types stay out of this header.
    class SupportBlock;
    class SupportGroups;

    SVMDocumentModel();
    // The SIMD copy of the support vectors, when they are dense enough for it
    // and there is memory for it; otherwise their groups over column masks
    // when their columns fit the masks; otherwise scoring takes the sparse
    // merge.
    void BuildSupportBlock();
    void BuildSupportGroups();
    // The kernel values of the encoded record through fSvGroups; false
    // (nothing written) when the record does not fit its masks.
    bool ScoreByGroups(SVMScoreScratch& scratch) const;
    EvaluatorStatus Encode(const double* values, std::size_t count, SVMScoreScratch& scratch) const;

    bool fRegression = false;
    Kernel fKernel = Kernel::Linear;
    double fGamma = 0.0;
    double fCoef0 = 0.0;
    int fDegree = 1;
    std::vector<Input> fInputs;
    std::string fTargetName;
    std::vector<std::string> fCategories;
    bool fTargetNumeric = false;
    bool fHasProbabilities = false;
    double fStdDev = 0.0;
    std::vector<Column> fColumns;
    // Support vectors as sparse rows: row s is [fSvStart[s], fSvStart[s+1]).
    std::vector<std::size_t> fSvStart;
    std::vector<std::int32_t> fSvIndex;
    std::vector<double> fSvValue;
    std::unique_ptr<SupportBlock> fSvBlock;
    std::unique_ptr<SupportGroups> fSvGroups;
    // Machines in pair order; their terms: support vector and coefficient.
    std::vector<Machine> fMachines;
    std::vector<std::uint32_t> fTermVector;
    std::vector<double> fTermCoefficient;
};

#endif
