/*
 * Turns a trained support vector model, its settings and its training rows into a PMML document.
 * Export runs the steps in a fixed order: settings, dictionaries, model, assembly, text, stream.
 * The dictionaries step defines the vector columns in vectorFieldNames and the class names in
 * targetCategories; the vectors and machines written afterwards refer to both by position.
 * Expected failures come back as a status, and the cancel hook is polled inside the long loops.
 * Elements belong to this object until AssembleModel hands them to the model element.
 */
#include "pmml/SVMPMMLExporter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "data/SVMDataRow.h"
#include "data/SVMDataScale.h"
#include "data/SVMDataSet.h"
#include "data/SVMDesignMatrixRow.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/CancelHook.h"
#include "model/SVMModelInfo.h"
#include "model/SVMPairTerms.h"
#include "pmml/PMMLDocumentBuffer.h"
#include "zancommonr/IZanVariable.h"
#include "zancommonr/VariableValueInfo.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

using ZANXML_NAMESPACE::XMLElement;
using ZANXML_NAMESPACE::XMLString;
using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

namespace {

ZanStatus Refusal(long code) { return ZanStatus(code, false); }

XMLElement* AddChild(XMLElement* parent, const std::string& name) {
    XMLElement* child = XMLElement::Create(name);
    parent->AddElement(child);
    return child;
}

void AddText(XMLElement* element, std::string text) { element->AddElement(XMLString::Create(std::move(text))); }

void AppendInteger(std::string& text, long long value) {
    // A 64-bit integer needs at most 20 characters with its sign, so the conversion fits. to_chars
    // writes no terminator, which is why the length comes from result.ptr.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

// Ids are one-based, so k = 0 gives vec1. The vector dictionary and the machines both build their
// ids here, which keeps every reference matched to its instance.
std::string VectorId(unsigned k) { return "vec" + PMMLExporter::NumberText(static_cast<long long>(k) + 1); }

}  // namespace

// Settings, data set, model and hook are kept as plain pointers and not deleted here, so they must
// stay alive until the export is over. Only the header options are copied, by the base class.
SVMPMMLExporter::SVMPMMLExporter(SVMSettings* svmSettings, SVMDataSet* trainingSet, const SVMModelInfo* modelInfo,
                                 CancelHook* cancelHook_, const PMMLHeaderOptions* headerOptions)
    : PMMLExporter(headerOptions),
      scaleLower(0.0),
      scaleUpper(0.0),
      kernelType(0),
      modelType(0),
      gamma(0.0),
      coef0(0.0),
      degree(0.0),
      varScaling(false),
      dataSet(trainingSet),
      model(modelInfo),
      settings(svmSettings),
      numOfVectorFields(0),
      miningSchema(nullptr),
      kernelElement(nullptr),
      vectorDictionary(nullptr),
      cancelHook(cancelHook_),
      categoryIn(0.0),
      categoryOut(0.0),
      miningSchemaAttached(false),
      kernelElementAttached(false),
      vectorDictionaryAttached(false),
      machinesAttached(0) {}

SVMPMMLExporter::~SVMPMMLExporter() {
    // What the model element does not own yet; the base releases the rest.
    if (!miningSchemaAttached) delete miningSchema;
    if (!kernelElementAttached) delete kernelElement;
    if (!vectorDictionaryAttached) delete vectorDictionary;
    // Machines before machinesAttached belong to the model element, which the base destructor
    // deletes, directly or through the root. Only the rest are freed here.
    for (std::size_t k = machinesAttached; k < machines.size(); ++k) delete machines[k];
}

// Without a hook this and IsCancelled return false, so the export simply runs to its end.
bool SVMPMMLExporter::PollCancel() { return cancelHook != nullptr && cancelHook->Poll(); }

bool SVMPMMLExporter::IsCancelled() const { return cancelHook != nullptr && cancelHook->IsCancelled(); }

ZanStatus SVMPMMLExporter::Export(ZanVarList* varList, std::ostream& out) {
    // ReadSettings must come first because the derived fields use the scaling flag and bounds.
    // CreateDictionaries must precede CreateModel, which needs the number of columns and the
    // target categories. Both lists are only appended to here, so one exporter object serves one
    // export.
    ZanStatus status = ReadSettings();
    if (status.IsError()) return status;
    status = CreateDictionaries(varList);
    if (status.IsError()) return status;
    status = CreateModel();
    if (status.IsError()) return status;
    if (PollCancel()) return Refusal(Code::Cancelled);
    AssembleModel();
    AssembleDocument();
    // The text is made in memory, where a cancellation can still stop it,
    // and reaches the host's stream in one write.
    PMMLDocumentBuffer buffer([this] { return PollCancel(); });
    try {
        if (!buffer.Take(DocumentText())) return Refusal(Code::Cancelled);
    } catch (...) {
        // DocumentText may throw as well as Take. IsStopped tells a requested stop from a failure
        // to make the text.
        return Refusal(buffer.IsStopped() ? Code::Cancelled : Code::PmmlWriteFailed);
    }
    // This is the last chance to cancel with the host's stream still untouched; the write that
    // follows is not interrupted.
    if (PollCancel()) return Refusal(Code::Cancelled);
    try {
        out.write(buffer.GetText().data(), static_cast<std::streamsize>(buffer.GetText().size()));
        // Flushing first brings errors from buffered output to light, so the stream check below
        // covers them too.
        out.flush();
        if (!out) return Refusal(Code::PmmlWriteFailed);
    } catch (...) {
        return Refusal(Code::PmmlWriteFailed);
    }
    return ZanStatus();
}

ZanStatus SVMPMMLExporter::ReadSettings() {
    if (!settings) return Refusal(Code::PmmlUnknownKernel);
    // The scale bounds stay zero without scaling, because only the scaled fields read them. The
    // category codes below are read in either case.
    varScaling = settings->IsVarScaling();
    if (varScaling) {
        scaleLower = settings->GetLowerBoundOfPredictors();
        scaleUpper = settings->GetUpperBoundOfPredictors();
    }
    // The data set codes categories with the bounds whether or not it scales.
    categoryIn = settings->GetUpperBoundOfPredictors();
    categoryOut = settings->GetLowerBoundOfPredictors();
    kernelType = static_cast<int>(settings->GetKernelType());
    // Each kernel reads only the parameters that CreateKernelElement writes for it: none for 0,
    // all three for 1, gamma for 2, gamma and coef0 for 3. Other numbers are refused here, so the
    // default branch there stands for the linear kernel. A new kernel needs a case in both
    // switches.
    switch (kernelType) {
        case 0:
            break;
        case 1:
            gamma = settings->GetGamma();
            coef0 = settings->GetBias();
            degree = static_cast<double>(settings->GetDegree());
            break;
        case 2:
            gamma = settings->GetGamma();
            break;
        case 3:
            gamma = settings->GetGamma();
            coef0 = settings->GetBias();
            break;
        default:
            return Refusal(Code::PmmlUnknownKernel);
    }
    // The model type is not checked here; CreateModel refuses everything except 0 and 2.
    modelType = static_cast<int>(settings->GetModelType());
    return ZanStatus();
}

ZanStatus SVMPMMLExporter::CreateDictionaries(ZanVarList* varList) {
    if (!varList) return Refusal(Code::PmmlNoVarList);
    if (!dataDictionary) dataDictionary = XMLElement::Create("DataDictionary");
    // Derived fields are held by owning pointers until the loop has finished. A cancelled run
    // therefore frees them, and the transformation dictionary is created only if there is
    // something to put in it.
    DerivedList derived;
    // The index counts list positions, including null and skipped entries, because
    // AddPredictorFields compares it with the source index of the preparators. Renumbering only
    // the used variables would pair predictors with the wrong preparator.
    for (unsigned i = 0; i < varList->Size(); ++i) {
        if (PollCancel()) return Refusal(Code::Cancelled);
        const IZanVariable* variable = varList->GetVarAt(static_cast<int>(i));
        if (!variable) continue;
        const int role = variable->GetRole();
        // Variables with other roles appear neither in the data dictionary nor in the mining
        // schema. Roles 1 and 2 become predicted fields, 3 and 4 active ones.
        if (role < 1 || role > 4) continue;
        dataDictionary->AddElement(CreateDataField(variable));
        if (role == 3 || role == 4) AddPredictorFields(variable, static_cast<int>(i), derived);
        // AddCategoricalFields returns nothing and may stop halfway when cancelled. This check
        // turns such a partial set of columns into a refusal before it can be used.
        if (IsCancelled()) return Refusal(Code::Cancelled);
        if (!miningSchema) miningSchema = XMLElement::Create("MiningSchema");
        XMLElement* miningField = AddChild(miningSchema, "MiningField");
        miningField->AddAttribute("name", variable->GetName());
        miningField->AddAttribute("usageType", std::string(role <= 2 ? "predicted" : "active"));
    }
    if (!derived.empty() && !transformationDictionary) {
        transformationDictionary = XMLElement::Create("TransformationDictionary");
    }
    for (auto& field : derived) transformationDictionary->AddElement(field.release());

    if (!vectorDictionary) vectorDictionary = XMLElement::Create("VectorDictionary");
    XMLElement* vectorFields = AddChild(vectorDictionary, "VectorFields");
    // The order of these references defines the columns: the first FieldRef is index 1 in the
    // sparse arrays of the vector instances.
    for (const std::string& name : vectorFieldNames) AddChild(vectorFields, "FieldRef")->AddAttribute("field", name);
    // The count is fixed here, before any vector instance is made, since each instance and each
    // machine repeats it.
    numOfVectorFields = static_cast<int>(vectorFieldNames.size());
    vectorFields->AddAttribute("numberOfFields", static_cast<double>(numOfVectorFields));
    return ZanStatus();
}

// The fields follow the training set's design columns: only predictors the
// data set prepared (role 4), with the ranges and category counts its
// preparators were made with. Role-3 inputs stay in the dictionaries only.
void SVMPMMLExporter::AddPredictorFields(const IZanVariable* variable, int listIndex, DerivedList& derived) {
    if (variable->GetRole() != 4) return;
    if (dataSet) {
        for (const ISVMDataPreparator* preparator : dataSet->GetPreparators()) {
            // The first preparator for this list position that is of a known kind decides the
            // columns. Taking range and category count from it keeps the exported fields in line
            // with the stored training rows.
            if (!preparator || preparator->GetSourceIndex() != listIndex) continue;
            if (const auto* scale = dynamic_cast<const SVMDataScale*>(preparator)) {
                AddContinuousFields(variable, scale->GetMin(), scale->GetMax(), derived);
                return;
            }
            if (const auto* design = dynamic_cast<const SVMDesignMatrixRow*>(preparator)) {
                AddCategoricalFields(variable, design->GetNumOfCategories(), derived);
                return;
            }
        }
    }
    // A data set without preparators: the same columns as it would make.
    if (variable->GetVarType() == 1) {
        const auto* continuous = dynamic_cast<const ZanContVar*>(variable);
        // A variable that is not a ZanContVar passes 0 for both ends and is then handled as a
        // constant predictor when scaling is on.
        AddContinuousFields(variable, continuous ? continuous->GetMin() : 0.0, continuous ? continuous->GetMax() : 0.0,
                            derived);
    } else {
        AddCategoricalFields(variable, variable->GetNumOfCategories(), derived);
    }
}

void SVMPMMLExporter::AddContinuousFields(const IZanVariable* variable, double min, double max,
                                          DerivedList& derived) {
    const std::string name = variable->GetName();
    // Without scaling the data field itself is the column, so no derived field is needed.
    if (!varScaling) {
        vectorFieldNames.push_back(name);
        return;
    }
    const std::string fieldName = name + "_scaled";
    derived.emplace_back(XMLElement::Create("DerivedField"));
    XMLElement* field = derived.back().get();
    field->AddAttribute("name", fieldName);
    field->AddAttribute("optype", std::string("continuous"));
    field->AddAttribute("dataType", std::string("double"));
    XMLElement* norm = AddChild(field, "NormContinuous");
    norm->AddAttribute("field", name);
    // Two points define the linear map. With min 2, max 10 and bounds -1 and 1 they are (2, -1)
    // and (10, 1), so an input of 6 becomes 0.
    double firstOrig = min;
    double secondOrig = max;
    double secondNorm = scaleUpper;
    // Equal ends would give two points with the same orig and no defined slope. A constant 5 with
    // lower bound -1 gives (5, -1) and (6, -1), a flat line at the lower bound.
    if (min == max) {
        // The data set prepares a constant predictor to the lower bound; two
        // distinct points keep the map defined.
        secondOrig = min + 1.0;
        // For large values adding 1 is lost to rounding: 1e17 + 1 is 1e17 again. The next
        // representable double then serves as the second point.
        if (!(secondOrig > min)) secondOrig = std::nextafter(min, HUGE_VAL);
        // Past the largest double the second point goes below instead.
        if (!std::isfinite(secondOrig)) {
            // At the largest double the next value up is infinite. The constant becomes the second
            // point and its lower neighbour the first, which keeps the points in ascending order.
            secondOrig = min;
            firstOrig = std::nextafter(min, -HUGE_VAL);
        }
        secondNorm = scaleLower;
    }
    XMLElement* first = AddChild(norm, "LinearNorm");
    first->AddAttribute("orig", firstOrig);
    first->AddAttribute("norm", scaleLower);
    XMLElement* second = AddChild(norm, "LinearNorm");
    second->AddAttribute("orig", secondOrig);
    second->AddAttribute("norm", secondNorm);
    vectorFieldNames.push_back(fieldName);
}

void SVMPMMLExporter::AddCategoricalFields(const IZanVariable* variable, int numOfCategories, DerivedList& derived) {
    const std::string name = variable->GetName();
    const std::string label = variable->GetLabel();
    const VariableValueInfo* info = variable->GetValueInfo();
    const int numValues = info ? info->GetNumValues() : 0;
    const std::string inText = ZANXML_NAMESPACE::FormatDouble(categoryIn);
    const std::string outText = ZANXML_NAMESPACE::FormatDouble(categoryOut);
    // Makes one indicator column per category. A variable named color with values red and blue
    // gives color=red and color=blue; a red row carries categoryIn in the first and categoryOut in
    // the second.
    for (int k = 0; k < numOfCategories; ++k) {
        if (PollCancel()) return;
        // Categories beyond the value list are named by their zero-based number, so the number of
        // columns still equals the category count.
        const std::string value = k < numValues ? info->GetValueAt(k) : PMMLExporter::NumberText(static_cast<long long>(k));
        const std::string fieldName = name + "=" + value;
        derived.emplace_back(XMLElement::Create("DerivedField"));
        XMLElement* field = derived.back().get();
        field->AddAttribute("name", fieldName);
        field->AddAttribute("displayName", label + " = " + value);
        field->AddAttribute("optype", std::string("continuous"));
        field->AddAttribute("dataType", std::string("double"));
        XMLElement* map = AddChild(field, "MapValues");
        // The table below has a single row, for this column's own category. Every other value, and
        // a missing one, falls back to categoryOut.
        map->AddAttribute("defaultValue", outText);
        map->AddAttribute("mapMissingTo", outText);
        map->AddAttribute("outputColumn", std::string("out"));
        XMLElement* pair = AddChild(map, "FieldColumnPair");
        pair->AddAttribute("column", std::string("value"));
        pair->AddAttribute("field", name);
        XMLElement* row = AddChild(AddChild(map, "InlineTable"), "row");
        AddText(AddChild(row, "value"), value);
        AddText(AddChild(row, "out"), inText);
        vectorFieldNames.push_back(fieldName);
    }
}

ZanStatus SVMPMMLExporter::CreateModel() {
    if (!modelElement) modelElement = XMLElement::Create("SupportVectorMachineModel");
    if (modelType == 0) {
        modelElement->AddAttribute("modelName", std::string("C-SVC"));
        modelElement->AddAttribute("functionName", std::string("classification"));
    } else if (modelType == 2) {
        modelElement->AddAttribute("modelName", std::string("Epsilon-SVR"));
        modelElement->AddAttribute("functionName", std::string("regression"));
    }
    modelElement->AddAttribute("svmRepresentation", std::string("SupportVectors"));

    const unsigned numOfSupportVectors = model ? model->GetNumOfSupportVectors() : 0;
    const std::size_t numOfRows = dataSet ? dataSet->GetNumOfRows() : 0;
    if (numOfSupportVectors == 0) return Refusal(Code::PmmlNoSupportVectors);
    // Each support vector points back to a training row, so a data set with fewer rows than
    // vectors cannot be the one the model belongs to.
    if (numOfRows < numOfSupportVectors) return Refusal(Code::PmmlTooManySupportVectors);

    // The vectors are written before the machines, which refer to them only by id. An unsupported
    // model type is refused after this work, at the end of the method.
    CreateKernelElement();
    if (!vectorDictionary) vectorDictionary = XMLElement::Create("VectorDictionary");
    for (unsigned k = 0; k < numOfSupportVectors; ++k) {
        if (PollCancel()) return Refusal(Code::Cancelled);
        const ZanStatus status = CreateVectorInstance(k);
        if (status.IsError()) return status;
    }
    vectorDictionary->AddAttribute("numberOfVectors", static_cast<double>(numOfSupportVectors));

    if (modelType == 0) return CreateClassificationMachines();
    if (modelType == 2) return CreateRegressionMachine();
    return Refusal(Code::PmmlUnknownModelType);
}

void SVMPMMLExporter::CreateKernelElement() {
    if (kernelElement) return;
    switch (kernelType) {
        case 1:
            kernelElement = XMLElement::Create("PolynomialKernelType");
            kernelElement->AddAttribute("gamma", gamma);
            kernelElement->AddAttribute("coef0", coef0);
            kernelElement->AddAttribute("degree", degree);
            break;
        case 2:
            kernelElement = XMLElement::Create("RadialBasisKernelType");
            kernelElement->AddAttribute("gamma", gamma);
            break;
        case 3:
            kernelElement = XMLElement::Create("SigmoidKernelType");
            kernelElement->AddAttribute("gamma", gamma);
            kernelElement->AddAttribute("coef0", coef0);
            break;
        default:
            kernelElement = XMLElement::Create("LinearKernelType");
            break;
    }
}

ZanStatus SVMPMMLExporter::CreateVectorInstance(unsigned k) {
    if (!model) return Refusal(Code::PmmlNoSupportVectors);
    const SVMDataRow* row = nullptr;
    try {
        const supportVector* sv = model->GetSupportVector(k);
        // A record outside the data set leaves row null, as does the out_of_range that
        // GetSupportVector may throw. Both cases end in the same refusal below.
        if (dataSet && sv->record < dataSet->GetNumOfRows()) row = dataSet->GetRow(sv->record);
    } catch (const std::out_of_range&) {
        row = nullptr;
    }
    if (!row) return Refusal(Code::PmmlInconsistentModel);

    std::string indexText;
    std::string entryText;
    // Index and value are read as a pair, so the shorter of the two lists sets the limit.
    const std::size_t count = std::min(row->indices.size(), row->values.size());
    // Grown once: an index takes a few characters, a shortest double at most 24.
    indexText.reserve(8 * count);
    entryText.reserve(25 * count);
    long long c = 0;
    for (std::size_t e = 0; e < count; ++e) {
        const long long x = row->indices[e];
        // c is the lowest column that may still be written. Indices 0, 2, 2, 5 give the text 1 3
        // 6: after the first 2, c is 3, so the repeated 2 is dropped together with its value.
        // Negative and out-of-order indices drop out the same way, which keeps the written indices
        // strictly increasing.
        if (x > c) c = x;
        if (x == c) {
            // Stored indices are zero-based, while those of the sparse array start at 1.
            AppendInteger(indexText, x + 1);
            indexText += ' ';
            // Shortest text that reads back exactly: six digits would move the
            // support vectors, and so every score of the stored model.
            ZANXML_NAMESPACE::AppendDouble(entryText, row->values[e]);
            entryText += ' ';
            c = x + 1;
        }
    }

    if (!vectorDictionary) vectorDictionary = XMLElement::Create("VectorDictionary");
    XMLElement* instance = AddChild(vectorDictionary, "VectorInstance");
    instance->AddAttribute("id", VectorId(k));
    XMLElement* array = AddChild(instance, "REAL-SparseArray");
    // n is the full length of the vector, not the number of entries written, so a reader can fill
    // in the absent columns.
    array->AddAttribute("n", static_cast<double>(numOfVectorFields));
    // A row without entries keeps only n; Indices and Entries are either both present or both
    // absent.
    if (!indexText.empty()) {
        AddText(AddChild(array, "Indices"), std::move(indexText));
        AddText(AddChild(array, "Entries"), std::move(entryText));
    }
    return ZanStatus();
}

ZanStatus SVMPMMLExporter::CreateClassificationMachines() {
    if (!model) return Refusal(Code::PmmlNoSupportVectors);
    const unsigned numOfClass = model->GetNumOfClass();
    // Class i is named by targetCategories at position i, so there must be at least one category
    // per class before any machine is built.
    if (targetCategories.size() < numOfClass) return Refusal(Code::PmmlInconsistentModel);
    const bool withProbability = settings && settings->IsAppendProbability();
    try {
        const SVMPairTerms terms(*model);
        // One machine is made per unordered pair of classes, with the lower index first: three
        // classes give (0,1), (0,2) and (1,2).
        for (unsigned i = 0; i < numOfClass; ++i) {
            for (unsigned j = i + 1; j < numOfClass; ++j) {
                if (PollCancel()) return Refusal(Code::Cancelled);
                std::unique_ptr<XMLElement> machine(XMLElement::Create("SupportVectorMachine"));
                XMLElement* extension = AddChild(machine.get(), "Extension");
                extension->AddAttribute("extender", std::string(kExtender));
                XMLElement* response = AddChild(extension, "ResponseCategory");
                // Terms of class i carry a positive sign in SVMPairTerms, so class i is the
                // response. Swapping the two names would invert the meaning of the score.
                response->AddAttribute("Response", targetCategories.at(i));
                response->AddAttribute("NonResponse", targetCategories.at(j));
                if (withProbability) {
                    XMLElement* probability = AddChild(extension, "ProbabilityParameter");
                    probability->AddAttribute("paramA", model->GetParamA(i, j));
                    probability->AddAttribute("paramB", model->GetParamB(i, j));
                }
                XMLElement* vectors = AddChild(machine.get(), "SupportVectors");
                XMLElement* coefficients = AddChild(machine.get(), "Coefficients");
                unsigned m = 0;
                // Both lists grow in the same call, so the n-th coefficient belongs to the n-th
                // vector reference. In pair (0,1), a vector of class 1 that stores (0, 0.5)
                // contributes -0.5. A vector with no coefficient against the other class adds
                // nothing, so m can be smaller than the two classes together.
                terms.ForEach(i, j, [&](unsigned k, double coefficient) {
                    AddChild(vectors, "SupportVector")->AddAttribute("vectorId", VectorId(k));
                    ++m;
                    AddChild(coefficients, "Coefficient")->AddAttribute("value", coefficient);
                });
                vectors->AddAttribute("numberOfAttributes", static_cast<double>(numOfVectorFields));
                vectors->AddAttribute("numberOfSupportVectors", static_cast<double>(m));
                coefficients->AddAttribute("absoluteValue", model->GetBias(i, j));
                coefficients->AddAttribute("numberOfCoefficients", static_cast<double>(m));
                // A pair without terms still gets one coefficient, of value zero, so that the
                // Coefficients element has a child.
                if (m == 0) AddChild(coefficients, "Coefficient")->AddAttribute("value", 0.0);
                // With two classes there is a single machine. It names class 0 as its target, and
                // the model element names class 1 as the alternative.
                if (numOfClass == 2) {
                    if (modelElement) modelElement->AddAttribute("alternateBinaryTargetCategory", targetCategories.at(1));
                    machine->AddAttribute("targetCategory", targetCategories.at(0));
                }
                // Release follows push_back, so if the list cannot grow, the unique_ptr still owns
                // the machine and frees it.
                machines.push_back(machine.get());
                machine.release();
            }
        }
    } catch (const std::out_of_range&) {
        // A model store shorter than its own counts.
        return Refusal(Code::PmmlInconsistentModel);
    }
    return ZanStatus();
}

ZanStatus SVMPMMLExporter::CreateRegressionMachine() {
    if (!model) return Refusal(Code::PmmlNoSupportVectors);
    const unsigned numOfSupportVectors = model->GetNumOfSupportVectors();
    try {
        std::unique_ptr<XMLElement> machine(XMLElement::Create("SupportVectorMachine"));
        if (settings && settings->IsAppendProbability()) {
            XMLElement* extension = AddChild(machine.get(), "Extension");
            extension->AddAttribute("extender", std::string(kExtender));
            AddText(AddChild(extension, "StandardDeviation"), ZANXML_NAMESPACE::FormatDouble(model->GetStdDev()));
        }
        XMLElement* vectors = AddChild(machine.get(), "SupportVectors");
        XMLElement* coefficients = AddChild(machine.get(), "Coefficients");
        // The single machine uses every support vector, so its counts equal the model's and the
        // references run from vec1 upwards without gaps.
        for (unsigned k = 0; k < numOfSupportVectors; ++k) {
            if (PollCancel()) return Refusal(Code::Cancelled);
            const supportVector* sv = model->GetSupportVector(k);
            // front() needs at least one element, so an empty list is refused before it is read.
            if (sv->coefficients.empty()) return Refusal(Code::PmmlInconsistentModel);
            AddChild(vectors, "SupportVector")->AddAttribute("vectorId", VectorId(k));
            // The coefficient is written as stored. Unlike in classification, target plays no part
            // and no sign is applied.
            AddChild(coefficients, "Coefficient")->AddAttribute("value", sv->coefficients.front().second);
        }
        vectors->AddAttribute("numberOfAttributes", static_cast<double>(numOfVectorFields));
        vectors->AddAttribute("numberOfSupportVectors", static_cast<double>(numOfSupportVectors));
        coefficients->AddAttribute("absoluteValue", model->GetBias(0u));
        coefficients->AddAttribute("numberOfCoefficients", static_cast<double>(numOfSupportVectors));
        machines.push_back(machine.get());
        machine.release();
    } catch (const std::out_of_range&) {
        return Refusal(Code::PmmlInconsistentModel);
    }
    return ZanStatus();
}

// The children are added in the order the PMML schema expects: mining schema, kernel, vector
// dictionary, machines. Without a model element nothing is handed over, and the destructor still
// owns the parts.
void SVMPMMLExporter::AssembleModel() {
    if (!modelElement) return;
    if (miningSchema && !miningSchemaAttached) {
        modelElement->AddElement(miningSchema);
        miningSchemaAttached = true;
    }
    if (kernelElement && !kernelElementAttached) {
        modelElement->AddElement(kernelElement);
        kernelElementAttached = true;
    }
    if (vectorDictionary && !vectorDictionaryAttached) {
        modelElement->AddElement(vectorDictionary);
        vectorDictionaryAttached = true;
    }
    // The counter moves on only after AddElement has returned. It also marks where a later call
    // continues and where the destructor starts deleting.
    for (; machinesAttached < machines.size(); ++machinesAttached) modelElement->AddElement(machines[machinesAttached]);
}
