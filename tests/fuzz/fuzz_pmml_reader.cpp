// Fuzz entry point of the evaluator: reads a document from memory and, when
// it is accepted, scores one record made of the first bytes of the input.
// Seed documents: tests/fuzz/corpus/pmml/.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "evaluator/SVMDocumentReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<const SVMDocumentModel> model;
    // A small limit keeps each run quick; the limit itself is part of what is tested.
    const SVMDocumentReader reader(std::size_t{1} << 20);
    if (!reader.ReadMemory(reinterpret_cast<const char*>(data), size, model).IsOK()) return 0;
    std::vector<double> values(model->GetInputs().size(), 0.0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const SVMDocumentModel::Input& input = model->GetInputs()[k];
        const unsigned char byte = k < size ? data[k] : 0;
        values[k] = input.categorical ? static_cast<double>(byte % (input.categories.size() + 1))
                                      : static_cast<double>(byte) / 16.0 - 8.0;
    }
    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    model->Score(values.data(), values.size(), scratch, result);
    return 0;
}
