/*
 * Builds the model-independent elements of a PMML tree and turns the tree into text. A derived
 * exporter fills the data dictionary, transformation dictionary and model element, using
 * CreateDataField for the fields; AssembleDocument then hangs these and the header under the root.
 * WriteDocument and DocumentText serialise that root and assemble it first if it does not exist
 * yet. Four attached flags record which elements have passed to the root, and both the destructor
 * and repeated assembly depend on them. CreateDataField also collects the category values of
 * target variables, which later name the classes.
 */
#include "pmml/PMMLExporter.h"

#include <cfloat>
#include <cstdio>
#include <ctime>
#include <locale>
#include <memory>
#include <sstream>

#include "zancommonr/IZanVariable.h"
#include "zancommonr/VariableValueInfo.h"

using ZANXML_NAMESPACE::XMLElement;
using ZANXML_NAMESPACE::XMLString;

const char* const PMMLExporter::kPmmlNamespace = "http://www.dmg.org/PMML-3_1";
const char* const PMMLExporter::kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
const char* const PMMLExporter::kDefaultCopyright = "Copyright (c) Norvane";
const char* const PMMLExporter::kExtender = "Norvane";
const char* const PMMLExporter::kDefaultApplicationName = "Norvane Support Vector Machine Component";
const char* const PMMLExporter::kDefaultApplicationVersion = "1.0";

namespace {

// Creates an element that its parent owns from the start, so that nothing
// leaks when a later step throws.
XMLElement* AddChild(XMLElement* parent, const std::string& name) {
    XMLElement* child = XMLElement::Create(name);
    parent->AddElement(child);
    return child;
}

}  // namespace

// The options are copied, so the caller's structure need not outlive the exporter; a null pointer
// gives the default options.
PMMLExporter::PMMLExporter(const PMMLHeaderOptions* headerOptions)
    : root(nullptr),
      header(nullptr),
      dataDictionary(nullptr),
      transformationDictionary(nullptr),
      modelElement(nullptr),
      options(headerOptions ? *headerOptions : PMMLHeaderOptions()),
      headerAttached(false),
      dataDictionaryAttached(false),
      transformationDictionaryAttached(false),
      modelElementAttached(false) {}

PMMLExporter::~PMMLExporter() {
    // An attached element is deleted with the root, so deleting it here as well would free it
    // twice. An export that stopped before assembly leaves its flags false, and its elements are
    // released one by one.
    if (!headerAttached) delete header;
    if (!dataDictionaryAttached) delete dataDictionary;
    if (!transformationDictionaryAttached) delete transformationDictionary;
    if (!modelElementAttached) delete modelElement;
    delete root;
}

void PMMLExporter::CreateRoot() {
    if (root) return;
    root = XMLElement::Create("PMML");
    root->AddAttribute("version", std::string("3.1"));
    root->AddAttribute("xmlns", std::string(kPmmlNamespace));
    root->AddAttribute("xmlns:xsi", std::string(kSchemaInstanceNamespace));
    root->AddAttribute("xsi:schemaLocation", std::string(kPmmlNamespace) + " pmml-3-1.xsd");
}

// The timestamp is taken when the header is first built. The guard keeps that header, so writing
// the document again repeats the same time.
void PMMLExporter::CreateHeader() {
    if (header) return;
    header = XMLElement::Create("Header");
    header->AddAttribute("copyright",
                         options.copyrightText.empty() ? std::string(kDefaultCopyright) : options.copyrightText);
    XMLElement* application = AddChild(header, "Application");
    application->AddAttribute("name", options.applicationName.empty() ? std::string(kDefaultApplicationName)
                                                                      : options.applicationName);
    application->AddAttribute("version", options.applicationVersion.empty()
                                             ? std::string(kDefaultApplicationVersion)
                                             : options.applicationVersion);
    XMLElement* timestamp = AddChild(header, "Timestamp");
    timestamp->AddElement(XMLString::Create(TimestampText()));
}

XMLElement* PMMLExporter::CreateDataField(const IZanVariable* variable) {
    // The field stays in a unique_ptr until a return releases it, so an exception while children
    // are added frees the whole partial element. A null variable gives a DataField without
    // attributes.
    std::unique_ptr<XMLElement> field(XMLElement::Create("DataField"));
    if (!variable) return field.release();
    field->AddAttribute("name", variable->GetName());
    const std::string label = variable->GetLabel();
    if (!label.empty()) field->AddAttribute("displayName", label);

    const VariableValueInfo* info = variable->GetValueInfo();
    const int type = variable->GetVarType();
    const int role = variable->GetRole();
    if (type == 1) {
        field->AddAttribute("optype", std::string("continuous"));
        field->AddAttribute("dataType", std::string("double"));
    } else if (type == 2 || type == 3) {
        field->AddAttribute("optype", std::string("categorical"));
        const int numValues = info ? info->GetNumValues() : 0;
        const std::vector<std::string>* labels = nullptr;
        // Labels are matched to values by position, so they are used only when the value list is
        // as long as the variable's category count. The check in the loop covers a label list that
        // is shorter still.
        if (info && numValues == variable->GetNumOfCategories()) labels = info->GetValueLabels();
        for (int i = 0; i < numValues; ++i) {
            const std::string value = info->GetValueAt(i);
            XMLElement* valueElement = AddChild(field.get(), "Value");
            valueElement->AddAttribute("value", value);
            if (labels && static_cast<std::size_t>(i) < labels->size()) {
                valueElement->AddAttribute("displayValue", (*labels)[static_cast<std::size_t>(i)]);
            }
            valueElement->AddAttribute("property", std::string("valid"));
            // Roles 1 and 2 are the predicted variables. Their values are appended in list order,
            // and a class index later selects its name by that position, so the order must not
            // change. A second call for the same target would append its values again.
            if (role == 1 || role == 2) targetCategories.push_back(value);
        }
        field->AddAttribute("dataType", std::string(type == 2 ? "double" : "string"));
    }
    // Missing values and the invalid range both come from the value info, so without it the field
    // is complete here.
    if (!info) return field.release();

    // At most one of the two missing-value lists is written.
    const std::vector<std::string>* missingLabels = info->GetMissingValueLabels();
    // Missing-value labels run parallel to whichever list is written below. A position past the
    // end yields an empty string, which leaves displayValue out.
    auto missingLabel = [missingLabels](std::size_t k) -> std::string {
        if (!missingLabels || k >= missingLabels->size()) return std::string();
        return (*missingLabels)[k];
    };
    const std::vector<std::string>* strMissing = info->GetStrMissingValues();
    const std::vector<double>* numMissing = info->GetNumMissingValues();
    // String missing values take precedence: the numeric list is looked at only when the string
    // list is null or empty.
    if (strMissing && !strMissing->empty()) {
        for (std::size_t k = 0; k < strMissing->size(); ++k) {
            XMLElement* valueElement = AddChild(field.get(), "Value");
            valueElement->AddAttribute("value", (*strMissing)[k]);
            const std::string missing = missingLabel(k);
            if (!missing.empty()) valueElement->AddAttribute("displayValue", missing);
            valueElement->AddAttribute("property", std::string("missing"));
        }
    } else if (numMissing && !numMissing->empty()) {
        for (std::size_t k = 0; k < numMissing->size(); ++k) {
            XMLElement* valueElement = AddChild(field.get(), "Value");
            valueElement->AddAttribute("value", (*numMissing)[k]);
            const std::string missing = missingLabel(k);
            if (!missing.empty()) valueElement->AddAttribute("displayValue", missing);
            valueElement->AddAttribute("property", std::string("missing"));
        }
    }

    double lower = 0.0;
    double upper = 0.0;
    // Each bound is written on its own. A range from -DBL_MAX to 5 produces only invalidRangeUpper
    // with the value 5. NaN compares unequal to everything, so it passes both tests.
    if (info->GetInvalidRange(lower, upper)) {
        // The largest double marks an open end; a NaN bound is written.
        if (lower != -DBL_MAX) {
            XMLElement* extension = AddChild(field.get(), "Extension");
            extension->AddAttribute("extender", std::string(kExtender));
            extension->AddAttribute("name", std::string("invalidRangeLower"));
            extension->AddAttribute("value", lower);
        }
        if (upper != DBL_MAX) {
            XMLElement* extension = AddChild(field.get(), "Extension");
            extension->AddAttribute("extender", std::string(kExtender));
            extension->AddAttribute("name", std::string("invalidRangeUpper"));
            extension->AddAttribute("value", upper);
        }
    }
    return field.release();
}

// The order of the blocks is the order of the children in the document, and the PMML schema fixes
// it: header, data dictionary, transformation dictionary, model. A later call attaches only
// elements that have appeared since the last one.
void PMMLExporter::AssembleDocument() {
    CreateRoot();
    CreateHeader();
    if (header && !headerAttached) {
        root->AddElement(header);
        headerAttached = true;
    }
    if (dataDictionary && !dataDictionaryAttached) {
        root->AddElement(dataDictionary);
        dataDictionaryAttached = true;
    }
    if (transformationDictionary && !transformationDictionaryAttached) {
        root->AddElement(transformationDictionary);
        transformationDictionaryAttached = true;
    }
    if (modelElement && !modelElementAttached) {
        root->AddElement(modelElement);
        modelElementAttached = true;
    }
}

void PMMLExporter::WriteDocument(std::ostream& out) {
    // An existing root is taken as already assembled. Code that calls CreateRoot directly must
    // therefore call AssembleDocument itself before writing.
    if (!root) AssembleDocument();
    if (options.writeUTF8) {
        ZANXML_NAMESPACE::WriteTreeUTF8(out, nullptr, root, true);
    } else {
        ZANXML_NAMESPACE::WriteTree(out, nullptr, root, true);
    }
}

std::string PMMLExporter::DocumentText() {
    // Uses the same assembly rule and the same encoding choice as WriteDocument, so the two stay
    // interchangeable.
    if (!root) AssembleDocument();
    return options.writeUTF8 ? ZANXML_NAMESPACE::TreeTextUTF8(nullptr, root, true)
                             : ZANXML_NAMESPACE::TreeText(nullptr, root, true);
}

std::string PMMLExporter::NumberText(long long value) { return std::to_string(value); }

std::string PMMLExporter::NumberText(double value) {
    // The classic locale keeps digit grouping out; the comma rule still
    // covers a stream whose locale writes a decimal comma.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Default stream precision gives the six digits: 1234567.0 becomes 1.23457e+06 and 0.1234567
    // becomes 0.123457. Values that must read back exactly need another formatter.
    text << value;
    std::string result = text.str();
    const std::size_t comma = result.find(',');
    if (comma != std::string::npos) result[comma] = '.';
    return result;
}

std::string PMMLExporter::TimestampText() {
    // Formatted by hand: asctime's form without its static buffer or the
    // C library's locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    const bool ok = localtime_s(&local, &now) == 0;
#else
    const bool ok = localtime_r(&now, &local) != nullptr;
#endif
    // The weekday and month index the name tables, so they are checked before use. A failed
    // conversion yields a fixed text of the same form instead of an error.
    if (!ok || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) {
        return "Thu Jan  1 00:00:00 1970";
    }
    char buffer[64];
    // The day is padded to width three, which supplies the space after the month: day 5 gives two
    // spaces, day 15 gives one. This keeps the text at 24 characters for four-digit years. tm_year
    // counts from 1900.
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday],
                  kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return buffer;
}
