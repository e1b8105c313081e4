#ifndef ZANSVM_PMML_PMMLEXPORTER_H
#define ZANSVM_PMML_PMMLEXPORTER_H

#include <ostream>
#include <string>
#include <vector>

#include "interface/ZanStatus.h"
#include "pmml/PMMLHeaderOptions.h"
#include "zancommonr/ZanXML.h"

class IZanVariable;

// The parts of a PMML 3.1 document that do not depend on the kind of model:
// root, header, data fields, assembly and writing. The exporter owns every
// element it created: before assembly each top-level element on its own,
// afterwards through the root.
class PMMLExporter {
public:
    explicit PMMLExporter(const PMMLHeaderOptions* options);
    virtual ~PMMLExporter();
    PMMLExporter(const PMMLExporter&) = delete;
    PMMLExporter& operator=(const PMMLExporter&) = delete;

    void CreateRoot();
    void CreateHeader();
    // A new "DataField" for the variable; the caller takes ownership.
    ZANXML_NAMESPACE::XMLElement* CreateDataField(const IZanVariable* variable);
    // Creates root and header and attaches the top-level elements that exist.
    void AssembleDocument();
    // May throw whatever the XML writer throws.
    void WriteDocument(std::ostream& out);
    // The text WriteDocument writes; throws what the XML writer throws.
    std::string DocumentText();

    const std::vector<ZanSvm::ZanStatus>& GetWarnings() const { return warnings; }
    const std::vector<std::string>& GetTargetCategories() const { return targetCategories; }
    const PMMLHeaderOptions& GetOptions() const { return options; }
    // Null until AssembleDocument.
    const ZANXML_NAMESPACE::XMLElement* GetRoot() const { return root; }

    static const char* const kPmmlNamespace;
    static const char* const kSchemaInstanceNamespace;
    static const char* const kDefaultCopyright;
    static const char* const kExtender;
    static const char* const kDefaultApplicationName;
    static const char* const kDefaultApplicationVersion;

    // Decimal text of an integer.
    static std::string NumberText(long long value);
    // Six significant digits in %g form, a decimal comma turned into a full stop.
    static std::string NumberText(double value);
    // The current local time in the 24-character form "Www Mmm dd hh:mm:ss yyyy".
    static std::string TimestampText();

protected:
    ZANXML_NAMESPACE::XMLElement* root;
    ZANXML_NAMESPACE::XMLElement* header;
    ZANXML_NAMESPACE::XMLElement* dataDictionary;
    ZANXML_NAMESPACE::XMLElement* transformationDictionary;
    ZANXML_NAMESPACE::XMLElement* modelElement;
    PMMLHeaderOptions options;
    std::vector<std::string> targetCategories;
    std::vector<ZanSvm::ZanStatus> warnings;

private:
    // Which top-level elements the root owns already.
    bool headerAttached;
    bool dataDictionaryAttached;
    bool transformationDictionaryAttached;
    bool modelElementAttached;
};

#endif
