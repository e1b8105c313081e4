#ifndef ZANSVM_EVALUATOR_SVMDOCUMENTREADER_H
#define ZANSVM_EVALUATOR_SVMDOCUMENTREADER_H

#include <cstddef>
#include <memory>
#include <string>

#include "evaluator/EvaluatorExport.h"
#include "evaluator/EvaluatorStatus.h"
#include "evaluator/SVMDocumentModel.h"

// Reads a PMML 3.1 document holding a SupportVectorMachineModel into a model
// that scores records. The XML parser loads nothing from outside the
// document: no network, no external entity, no document type declaration
// (refused, since it could declare entities), and no document larger than
// the size limit. Every refusal names the line it concerns. Nothing throws.
class ZANSVM_EVALUATOR_EXPORT SVMDocumentReader {
public:
    static constexpr std::size_t kDefaultSizeLimit = std::size_t{256} << 20;

    explicit SVMDocumentReader(std::size_t sizeLimit = kDefaultSizeLimit);

    // Whether the models read score with a SIMD copy of their support
    // vectors where they are dense enough (on by default); off keeps the
    // sparse merge alone, whose values the SIMD ones equal bit for bit.
    void SetVectorKernels(bool on) { fVectorKernels = on; }

    EvaluatorStatus ReadFile(const std::string& path, std::unique_ptr<const SVMDocumentModel>& model) const;
    EvaluatorStatus ReadMemory(const char* data, std::size_t size,
                               std::unique_ptr<const SVMDocumentModel>& model) const;

private:
    std::size_t fSizeLimit;
    bool fVectorKernels = true;
};

#endif
