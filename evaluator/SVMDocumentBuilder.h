#ifndef ZANSVM_EVALUATOR_SVMDOCUMENTBUILDER_H
#define ZANSVM_EVALUATOR_SVMDOCUMENTBUILDER_H

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluator/EvaluatorStatus.h"
#include "evaluator/SVMDocumentModel.h"

// Turns a parsed PMML tree into a model. Internal to the evaluator: the
// reader catches what it throws.
class SVMDocumentBuilder {
public:
    // A refusal found deep in the document.
    struct Refused {
        EvaluatorStatus::Code code;
        long line;
        std::string message;
    };

    // Throws Refused, or std::bad_alloc. vectorKernels: score with a SIMD
    // copy of the support vectors where it pays.
    static std::unique_ptr<SVMDocumentModel> Build(const xmlNode* root, bool vectorKernels);

private:
    struct DataField {
        const xmlNode* node = nullptr;
        std::string optype;
        bool numeric = false;
        std::vector<std::string> values;  // valid values, in document order
    };

    explicit SVMDocumentBuilder(SVMDocumentModel& model) : m(model) {}
    void Read(const xmlNode* root);
    void ReadDataDictionary(const xmlNode* root);
    const xmlNode* FindModel(const xmlNode* root);
    void ReadMiningSchema(const xmlNode* model, std::vector<std::string>& active, std::string& target,
                          const xmlNode*& targetNode);
    void ReadKernel(const xmlNode* model);
    void ReadVectorFields(const xmlNode* fields, const std::vector<std::string>& active);
    void ReadVectors(const xmlNode* dictionary);
    void ReadMachines(const xmlNode* model, const std::vector<std::string>& targetValues);
    std::size_t InputOf(const std::string& name, const xmlNode* at, bool categorical);

    SVMDocumentModel& m;
    std::map<std::string, DataField> fFields;
    std::map<std::string, const xmlNode*> fDerived;
    // Looked up by hash: a hostile document must not make reading quadratic.
    std::unordered_map<std::string, std::size_t> fActive;  // active field: its place in the mining schema
    std::vector<int> fInputIndex;  // per active field: index in the model's inputs, -1 while unused
    std::vector<std::unordered_map<std::string, int>> fCategoryIndex;  // per input: category value -> index
    std::unordered_map<std::string, std::uint32_t> fVectorIds;
};

#endif
