#ifndef ZANSVM_TESTS_SUPPORT_PMMLDOCUMENT_H
#define ZANSVM_TESTS_SUPPORT_PMMLDOCUMENT_H

// Reading exported PMML documents back with libxml2: parsing, validation
// against the PMML 3.1 schema, navigation, a canonical outline, and an
// independent scorer that evaluates a SupportVectorMachineModel from the
// document alone.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlversion.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zancommonr/IZanVariable.h"
#include "zancommonr/Record.h"
#include "zancommonr/VariableValueInfo.h"
#include "zancommonr/ZanVarList.h"

namespace pmmltest {

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocDeleter>;

inline Doc Parse(const std::string& text) {
    return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "export.xml", nullptr, XML_PARSE_NONET));
}

inline std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

inline bool HasAttr(const xmlNode* node, const std::string& name) {
    return xmlHasProp(const_cast<xmlNode*>(node), reinterpret_cast<const xmlChar*>(name.c_str())) != nullptr;
}

inline std::string Attr(const xmlNode* node, const std::string& name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name.c_str()));
    if (!value) return std::string();
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

inline double NumAttr(const xmlNode* node, const std::string& name) {
    return std::strtod(Attr(node, name).c_str(), nullptr);
}

// Attribute names in document order.
inline std::vector<std::string> AttrNames(const xmlNode* node) {
    std::vector<std::string> names;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        std::string name = reinterpret_cast<const char*>(a->name);
        if (a->ns && a->ns->prefix) name = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + name;
        names.push_back(name);
    }
    return names;
}

inline std::string Text(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    if (!value) return std::string();
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

// Element children, optionally only those with a name.
inline std::vector<const xmlNode*> Children(const xmlNode* node, const std::string& name = std::string()) {
    std::vector<const xmlNode*> out;
    if (!node) return out;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && (name.empty() || Name(c) == name)) out.push_back(c);
    }
    return out;
}

inline const xmlNode* Child(const xmlNode* node, const std::string& name) {
    auto all = Children(node, name);
    return all.empty() ? nullptr : all.front();
}

inline const xmlNode* Root(const Doc& doc) { return xmlDocGetRootElement(doc.get()); }

// Follows a path of element names from the root's children.
inline const xmlNode* Find(const Doc& doc, const std::vector<std::string>& path) {
    const xmlNode* node = Root(doc);
    for (const std::string& name : path) {
        node = Child(node, name);
        if (!node) return nullptr;
    }
    return node;
}

inline std::vector<std::string> ChildNames(const xmlNode* node) {
    std::vector<std::string> names;
    for (const xmlNode* c : Children(node)) names.push_back(Name(c));
    return names;
}

// One line per element, indented by depth: name, attributes in order, and
// the text of leaf elements in brackets. Whitespace-only text is ignored.
inline void Outline(const xmlNode* node, int depth, std::ostringstream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << Name(node);
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        std::string name = reinterpret_cast<const char*>(a->name);
        if (a->ns && a->ns->prefix) name = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + name;
        out << ' ' << name << "=\"" << Attr(node, reinterpret_cast<const char*>(a->name)) << '"';
    }
    auto kids = Children(node);
    if (kids.empty()) {
        const std::string text = Text(node);
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) out << " [" << text << ']';
    }
    out << '\n';
    for (const xmlNode* c : kids) Outline(c, depth + 1, out);
}

inline std::string Outline(const xmlNode* node) {
    std::ostringstream out;
    if (node) Outline(node, 0, out);
    return out.str();
}

// The PMML 3.1 schema, parsed once.
class Schema {
public:
    static Schema& Get() {
        static Schema schema;
        return schema;
    }
    // Every error of validating the document; empty when it is valid.
    std::vector<std::string> Errors(const Doc& doc) const {
        std::vector<std::string> errors;
        if (!schema) {
            errors.push_back("schema not loaded");
            return errors;
        }
        if (!doc) {
            errors.push_back("document not parsed");
            return errors;
        }
        xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema);
        xmlSchemaSetValidStructuredErrors(ctx, &Schema::Collect, &errors);
        const int rc = xmlSchemaValidateDoc(ctx, doc.get());
        xmlSchemaFreeValidCtxt(ctx);
        if (rc != 0 && errors.empty()) errors.push_back("validation failed with code " + std::to_string(rc));
        return errors;
    }
    ~Schema() {
        if (schema) xmlSchemaFree(schema);
    }

private:
    Schema() {
        xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(ZANSVM_TEST_DATA "/pmml-3-1.xsd");
        schema = xmlSchemaParse(ctx);
        xmlSchemaFreeParserCtxt(ctx);
    }
#if LIBXML_VERSION >= 21200
    static void Collect(void* user, const xmlError* error) {
#else
    static void Collect(void* user, xmlErrorPtr error) {
#endif
        auto* errors = static_cast<std::vector<std::string>*>(user);
        std::string message = error && error->message ? error->message : "unknown error";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        errors->push_back("line " + std::to_string(error ? error->line : 0) + ": " + message);
    }
    xmlSchemaPtr schema = nullptr;
};

inline std::string JoinErrors(const std::vector<std::string>& errors) {
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    return all;
}

// A case as the document's consumer sees it: numeric values of continuous
// fields and value texts of categorical fields, by field name.
struct Case {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};

// A record as the document's consumer sees it: continuous values by name,
// categorical values as their value texts (the index text beyond the list).
inline Case CaseOf(const ZanVarList& list, const ZanCommon::Record& record) {
    Case c;
    for (unsigned i = 0; i < list.Size(); ++i) {
        const IZanVariable* var = list.GetVarAt(static_cast<int>(i));
        const double v = record[static_cast<int>(i)];
        if (var->GetVarType() == 1) {
            c.numbers[var->GetName()] = v;
        } else {
            const int k = static_cast<int>(v);
            const VariableValueInfo* info = var->GetValueInfo();
            c.texts[var->GetName()] = k < info->GetNumValues() ? info->GetValueAt(k) : std::to_string(k);
        }
    }
    return c;
}

// Evaluates a SupportVectorMachineModel from the document alone.
class Scorer {
public:
    explicit Scorer(const Doc& doc) {
        if (!doc) throw std::runtime_error("no document");
        if (const xmlNode* td = Find(doc, {"TransformationDictionary"})) {
            for (const xmlNode* field : Children(td, "DerivedField")) derived[Attr(field, "name")] = field;
        }
        const xmlNode* model = Find(doc, {"SupportVectorMachineModel"});
        if (!model) throw std::runtime_error("no model element");
        for (const xmlNode* c : Children(model)) {
            const std::string name = Name(c);
            if (name == "LinearKernelType" || name == "PolynomialKernelType" || name == "RadialBasisKernelType" ||
                name == "SigmoidKernelType") {
                kernel = name;
                gamma = NumAttr(c, "gamma");
                coef0 = NumAttr(c, "coef0");
                degree = NumAttr(c, "degree");
            }
        }
        const xmlNode* dict = Child(model, "VectorDictionary");
        for (const xmlNode* ref : Children(Child(dict, "VectorFields"), "FieldRef")) fields.push_back(Attr(ref, "field"));
        for (const xmlNode* instance : Children(dict, "VectorInstance")) {
            const xmlNode* array = Child(instance, "REAL-SparseArray");
            std::vector<double> v(static_cast<std::size_t>(NumAttr(array, "n")), 0.0);
            std::istringstream indices(Text(Child(array, "Indices")));
            std::istringstream entries(Text(Child(array, "Entries")));
            long index = 0;
            double entry = 0.0;
            while (indices >> index && entries >> entry) v.at(static_cast<std::size_t>(index - 1)) = entry;
            vectors[Attr(instance, "id")] = v;
        }
        for (const xmlNode* m : Children(model, "SupportVectorMachine")) {
            Machine machine;
            machine.targetCategory = Attr(m, "targetCategory");
            if (const xmlNode* response = Child(Child(m, "Extension"), "ResponseCategory")) {
                machine.response = Attr(response, "Response");
                machine.nonResponse = Attr(response, "NonResponse");
            }
            if (const xmlNode* p = Child(Child(m, "Extension"), "ProbabilityParameter")) {
                machine.paramA = NumAttr(p, "paramA");
                machine.paramB = NumAttr(p, "paramB");
            }
            for (const xmlNode* sv : Children(Child(m, "SupportVectors"), "SupportVector")) {
                machine.vectorIds.push_back(Attr(sv, "vectorId"));
            }
            const xmlNode* coefficients = Child(m, "Coefficients");
            machine.bias = NumAttr(coefficients, "absoluteValue");
            for (const xmlNode* c : Children(coefficients, "Coefficient")) machine.coefficients.push_back(NumAttr(c, "value"));
            machines.push_back(machine);
        }
    }

    struct Machine {
        std::string targetCategory, response, nonResponse;
        double paramA = 0.0, paramB = 0.0, bias = 0.0;
        std::vector<std::string> vectorIds;
        std::vector<double> coefficients;
    };

    // The vector of a case: one component per vector field.
    std::vector<double> Vector(const Case& c) const {
        std::vector<double> v;
        for (const std::string& f : fields) v.push_back(FieldValue(f, c));
        return v;
    }

    // One decision value per machine, in document order.
    std::vector<double> DecisionValues(const Case& c) const {
        const std::vector<double> x = Vector(c);
        std::vector<double> out;
        for (const Machine& m : machines) {
            double f = m.bias;
            for (std::size_t k = 0; k < m.vectorIds.size(); ++k) f += m.coefficients.at(k) * Kernel(x, vectors.at(m.vectorIds[k]));
            out.push_back(f);
        }
        return out;
    }

    double Kernel(const std::vector<double>& x, const std::vector<double>& y) const {
        double dot = 0.0, dist = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            dot += x[i] * y.at(i);
            dist += (x[i] - y.at(i)) * (x[i] - y.at(i));
        }
        if (kernel == "LinearKernelType") return dot;
        if (kernel == "PolynomialKernelType") return std::pow(gamma * dot + coef0, degree);
        if (kernel == "RadialBasisKernelType") return std::exp(-gamma * dist);
        if (kernel == "SigmoidKernelType") return std::tanh(gamma * dot + coef0);
        throw std::runtime_error("no kernel element");
    }

    std::string kernel;
    double gamma = 0.0, coef0 = 0.0, degree = 0.0;
    std::vector<std::string> fields;
    std::map<std::string, std::vector<double>> vectors;
    std::vector<Machine> machines;

private:
    double FieldValue(const std::string& name, const Case& c) const {
        auto it = derived.find(name);
        if (it == derived.end()) return c.numbers.at(name);
        const xmlNode* field = it->second;
        if (const xmlNode* norm = Child(field, "NormContinuous")) {
            auto points = Children(norm, "LinearNorm");
            const double x = c.numbers.at(Attr(norm, "field"));
            // Linear through the first two points, extrapolated outside them;
            // in the wider type, so that no range of doubles overflows.
            const long double a = NumAttr(points.at(0), "orig"), na = NumAttr(points.at(0), "norm");
            const long double b = NumAttr(points.at(1), "orig"), nb = NumAttr(points.at(1), "norm");
            return static_cast<double>(na + (x - a) / (b - a) * (nb - na));
        }
        if (const xmlNode* map = Child(field, "MapValues")) {
            const std::string input = Attr(Child(map, "FieldColumnPair"), "field");
            const std::string column = Attr(Child(map, "FieldColumnPair"), "column");
            const std::string output = Attr(map, "outputColumn");
            auto t = c.texts.find(input);
            if (t == c.texts.end()) return std::strtod(Attr(map, "mapMissingTo").c_str(), nullptr);
            for (const xmlNode* row : Children(Child(map, "InlineTable"), "row")) {
                if (Text(Child(row, column)) == t->second) return std::strtod(Text(Child(row, output)).c_str(), nullptr);
            }
            return std::strtod(Attr(map, "defaultValue").c_str(), nullptr);
        }
        throw std::runtime_error("unknown derived field " + name);
    }

    std::map<std::string, const xmlNode*> derived;
};

// |a - b| relative to the larger of |b| and 1.
inline double RelativeDifference(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

}  // namespace pmmltest

#endif
