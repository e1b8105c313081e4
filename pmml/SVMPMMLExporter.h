#ifndef ZANSVM_PMML_SVMPMMLEXPORTER_H
#define ZANSVM_PMML_SVMPMMLEXPORTER_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interface/StatusCodes.h"
#include "interface/ZanStatus.h"
#include "pmml/PMMLExporter.h"

class IZanVariable;
class SVMDataSet;
class SVMModelInfo;
class SVMSettings;
class CancelHook;
class ZanVarList;

// Writes a trained C-SVC or epsilon-SVR model as a PMML 3.1
// SupportVectorMachineModel. One exporter serves one Export.
class SVMPMMLExporter : public PMMLExporter {
public:
    // The settings, data set, model and cancel hook (may be null) are
    // borrowed. The hook is polled once per unit of work (variable, category,
    // support vector, pair) while the document is built; a cancellation it
    // notices stays set in the caller's hook.
    SVMPMMLExporter(SVMSettings* settings, SVMDataSet* trainingSet, const SVMModelInfo* model,
                    CancelHook* cancelHook, const PMMLHeaderOptions* options);
    ~SVMPMMLExporter() override;

    // Builds the whole document and its text in memory, then writes the text
    // to the stream with one call: a refusal or a cancellation (code 1,
    // polled while the tree and the text are made) leaves the stream
    // untouched; 150105 means the XML writer threw or the stream failed (a
    // failing stream keeps what it took before it failed).
    ZanSvm::ZanStatus Export(ZanVarList* varList, std::ostream& out);

    ZanSvm::ZanStatus ReadSettings();
    ZanSvm::ZanStatus CreateDictionaries(ZanVarList* varList);
    ZanSvm::ZanStatus CreateModel();
    void CreateKernelElement();
    // Appends the "VectorInstance" of support vector k to "VectorDictionary".
    ZanSvm::ZanStatus CreateVectorInstance(unsigned k);
    ZanSvm::ZanStatus CreateClassificationMachines();
    ZanSvm::ZanStatus CreateRegressionMachine();
    void AssembleModel();

    int GetNumOfVectorFields() const { return numOfVectorFields; }
    const std::vector<std::string>& GetVectorFieldNames() const { return vectorFieldNames; }

    // Asks the host's cancel object unless cancellation is already known.
    bool PollCancel();
    bool IsCancelled() const;

private:
    // The vector fields and derived fields of one predictor.
    using DerivedList = std::vector<std::unique_ptr<ZANXML_NAMESPACE::XMLElement>>;
    void AddPredictorFields(const IZanVariable* variable, int listIndex, DerivedList& derived);
    void AddContinuousFields(const IZanVariable* variable, double min, double max, DerivedList& derived);
    void AddCategoricalFields(const IZanVariable* variable, int numOfCategories, DerivedList& derived);

    double scaleLower;
    double scaleUpper;
    int kernelType;
    int modelType;
    double gamma;
    double coef0;
    double degree;
    bool varScaling;
    SVMDataSet* dataSet;
    const SVMModelInfo* model;
    SVMSettings* settings;
    int numOfVectorFields;
    ZANXML_NAMESPACE::XMLElement* miningSchema;
    ZANXML_NAMESPACE::XMLElement* kernelElement;
    ZANXML_NAMESPACE::XMLElement* vectorDictionary;
    std::vector<ZANXML_NAMESPACE::XMLElement*> machines;

    CancelHook* cancelHook;
    // Values of an indicator field: the data set's coding of a category.
    double categoryIn;
    double categoryOut;
    std::vector<std::string> vectorFieldNames;
    // Which parts the model element owns already.
    bool miningSchemaAttached;
    bool kernelElementAttached;
    bool vectorDictionaryAttached;
    std::size_t machinesAttached;
};

#endif
