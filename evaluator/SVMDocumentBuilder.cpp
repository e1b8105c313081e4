/*
 * Turns a parsed PMML 3.1 tree into an SVMDocumentModel, or throws Refused at the first thing it
 * cannot accept. Read fixes the order of the steps, because the later ones use the tables the
 * earlier ones fill: field names first, then the mining schema, the kernel, the columns of a
 * vector, the vectors and last the machines, which name vectors by id and target categories by
 * value. Names are resolved to indices on the way, so vectors and machine terms end up in flat
 * arrays. Numbers go through ParseDouble, which accepts finite values only.
 */
#include "evaluator/SVMDocumentBuilder.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace {

const char* const kPmmlNamespace = "http://www.dmg.org/PMML-3_1";

using Refused = SVMDocumentBuilder::Refused;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A null node gives 0, the value EvaluatorStatus uses for no line; Read can refuse a null root
// this way.
long LineOf(const xmlNode* node) { return node ? xmlGetLineNo(node) : 0; }

// Leaves by exception, so code after a call may rely on the refused condition being false, and a
// function such as FindModel can end in a refusal without a return value.
[[noreturn]] void Refuse(EvaluatorStatus::Code code, const xmlNode* node, const std::string& message) {
    throw Refused{code, LineOf(node), message};
}

std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The type is tested first because blanks and comments between elements are siblings in the tree
// too. Only the local name is compared; the namespace is checked once, on the root, in Read.
bool Is(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children only and keeps document order. Column numbers, category indices and
// vector indices are all counted in that order, so it must not change.
std::vector<const xmlNode*> Children(const xmlNode* parent, const char* name) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* c = parent->children; c; c = c->next) {
        if (Is(c, name)) found.push_back(c);
    }
    return found;
}

// Takes the first match and ignores later ones; null when there is none.
const xmlNode* Child(const xmlNode* parent, const char* name) {
    for (const xmlNode* c = parent->children; c; c = c->next) {
        if (Is(c, name)) return c;
    }
    return nullptr;
}

const xmlNode* NeedChild(const xmlNode* parent, const char* name) {
    const xmlNode* c = Child(parent, name);
    if (!c) Refuse(EvaluatorStatus::MissingElement, parent, Name(parent) + " has no " + name + " element");
    return c;
}

// An attribute without a namespace whose value the parser kept as one text
// node, the usual case, is read in place; anything else as libxml2 assembles it.
const xmlAttr* PlainAttribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (!a->ns && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
            // Null means either that the attribute is absent or that its value is not a single
            // text node, for example an empty value or one split by an entity reference. Callers
            // cannot tell these apart and have to ask xmlGetNoNsProp next.
            const xmlNode* c = a->children;
            return c && c->type == XML_TEXT_NODE && !c->next && c->content ? a : nullptr;
        }
    }
    return nullptr;
}

// Leaves value untouched when the attribute is absent. Several callers rely on this: they put the
// default into the string first, such as "active" for usageType, and ignore the result.
bool Attribute(const xmlNode* node, const char* name, std::string& value) {
    if (const xmlAttr* a = PlainAttribute(node, name)) {
        value = reinterpret_cast<const char*>(a->children->content);
        return true;
    }
    // libxml2 returns an allocated copy here, which the caller must release with xmlFree.
    xmlChar* text = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!text) return false;
    value = reinterpret_cast<const char*>(text);
    xmlFree(text);
    return true;
}

// The value in place, or assembled into `storage`.
bool AttributeView(const xmlNode* node, const char* name, std::string_view& value, std::string& storage) {
    // The view points into the tree or into storage, so it is valid only while both live and
    // storage is not changed. Callers therefore declare storage beside the view.
    if (const xmlAttr* a = PlainAttribute(node, name)) {
        value = reinterpret_cast<const char*>(a->children->content);
        return true;
    }
    if (!Attribute(node, name, storage)) return false;
    value = storage;
    return true;
}

[[noreturn]] void RefuseMissingAttribute(const xmlNode* node, const char* name) {
    Refuse(EvaluatorStatus::MissingElement, node, Name(node) + " has no attribute " + name);
}

std::string NeedAttribute(const xmlNode* node, const char* name) {
    std::string value;
    if (!Attribute(node, name, value)) RefuseMissingAttribute(node, name);
    return value;
}

// Joins the text of the whole subtree, and turns missing content into an empty string. The result
// is not trimmed, which matters where it is compared with a category value.
std::string Text(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}

// The content in place when it is one text node, else assembled into `storage`.
std::string_view TextView(const xmlNode* node, std::string& storage) {
    // Array texts can be long, so a single text node is parsed where it stands. As with
    // AttributeView, storage has to outlive the returned view.
    const xmlNode* c = node->children;
    if (c && c->type == XML_TEXT_NODE && !c->next && c->content) return reinterpret_cast<const char*>(c->content);
    storage = Text(node);
    return storage;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tested character by character: the library's set search costs a call per character.
std::string_view Trim(std::string_view s) {
    std::size_t first = 0, last = s.size();
    while (first < last && Blank(s[first])) ++first;
    while (last > first && Blank(s[last - 1])) --last;
    // For a text of blanks alone first meets last, and the result is an empty view, which
    // ParseDouble refuses.
    return s.substr(first, last - first);
}

bool ParseDouble(std::string_view text, double& value) {
    std::string_view t = Trim(text);
    // std::from_chars does not accept a leading plus sign, so "+1.5" would fail without this step.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, value, std::chars_format::general);
    // The whole text must be consumed, so "1.5x" is refused, and isfinite turns away "inf" and
    // "nan", which from_chars accepts. A false result may still have overwritten value, so callers
    // must not use it then.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

double Number(const xmlNode* node, const char* attribute, std::string_view text) {
    double value = 0.0;
    if (!ParseDouble(text, value)) {
        Refuse(EvaluatorStatus::BadValue, node,
               Name(node) + " attribute " + attribute + " = " + Quoted(std::string(text)) + " is not a finite number");
    }
    return value;
}

double NeedNumber(const xmlNode* node, const char* attribute) {
    std::string storage;
    std::string_view text;
    if (!AttributeView(node, attribute, text, storage)) RefuseMissingAttribute(node, attribute);
    return Number(node, attribute, text);
}

double NumberOr(const xmlNode* node, const char* attribute, double fallback) {
    std::string storage;
    std::string_view text;
    // The fallback stands for an absent attribute only. One that is present but empty or malformed
    // is refused by Number instead of being replaced silently.
    return AttributeView(node, attribute, text, storage) ? Number(node, attribute, text) : fallback;
}

// An optional kernel parameter that the training settings only take above 0.
double PositiveOr(const xmlNode* node, const char* attribute, double fallback) {
    std::string text;
    if (!Attribute(node, attribute, text)) return fallback;
    const double value = Number(node, attribute, text);
    if (!(value > 0.0)) {
        Refuse(EvaluatorStatus::BadValue, node,
               Name(node) + " attribute " + attribute + " = " + Quoted(text) + " is not above 0");
    }
    return value;
}

// An optional count attribute that must agree with what the element holds.
void CheckCount(const xmlNode* node, const char* attribute, std::size_t actual) {
    std::string text;
    // An absent count is accepted, since the elements themselves are what gets read.
    if (!Attribute(node, attribute, text)) return;
    double value = 0.0;
    // The comparison is made on doubles, so "3" and "3.0" both agree with three elements, while
    // "3.5" or "three" is refused.
    if (!ParseDouble(text, value) || value != static_cast<double>(actual)) {
        Refuse(
            EvaluatorStatus::Inconsistent, node,
            Name(node) + " attribute " + attribute + " = " + Quoted(text) + " but it holds " + std::to_string(actual));
    }
}

// Numbers of an array text: blank-separated.
template <typename F>
void ForEachNumber(const xmlNode* node, std::string_view text, F&& f) {
    // Each round skips blanks, cuts off one token and hands its value to f. The text " 1 2.5 "
    // calls f with 1 and then 2.5; an empty or blank text returns without calling f at all, so
    // callers check the count themselves.
    std::string_view rest(text);
    for (;;) {
        std::size_t start = 0;
        while (start < rest.size() && Blank(rest[start])) ++start;
        if (start == rest.size()) return;
        rest.remove_prefix(start);
        std::size_t end = 0;
        while (end < rest.size() && !Blank(rest[end])) ++end;
        double value = 0.0;
        if (!ParseDouble(rest.substr(0, end), value)) {
            Refuse(EvaluatorStatus::BadValue, node,
                   Name(node) + " holds " + Quoted(std::string(rest.substr(0, end))) + ", not a finite number");
        }
        f(value);
        rest.remove_prefix(end);
    }
}

}  // namespace

// Fills fFields with the data fields and fDerived with the derived ones. The two tables share one
// set of names: a duplicate within or between them is refused, so a later lookup of a FieldRef has
// one possible meaning.
void SVMDocumentBuilder::ReadDataDictionary(const xmlNode* root) {
    const xmlNode* dictionary = NeedChild(root, "DataDictionary");
    for (const xmlNode* field : Children(dictionary, "DataField")) {
        DataField f;
        f.node = field;
        const std::string name = NeedAttribute(field, "name");
        Attribute(field, "optype", f.optype);
        std::string dataType;
        Attribute(field, "dataType", dataType);
        f.numeric = dataType == "double" || dataType == "float" || dataType == "integer";
        // A Value without a property counts as valid, and those with another property are left
        // out. The position among the kept values becomes the category index, so with valid values
        // A and C around a missing value B, C has index 1.
        for (const xmlNode* value : Children(field, "Value")) {
            std::string property = "valid";
            Attribute(value, "property", property);
            if (property == "valid") f.values.push_back(NeedAttribute(value, "value"));
        }
        if (!fFields.emplace(name, f).second) {
            Refuse(EvaluatorStatus::Inconsistent, field, "a second DataField is named " + Quoted(name));
        }
    }
    // Derived fields are optional and only their nodes are recorded here. ReadVectorFields
    // interprets one when a FieldRef names it, so an unsupported transformation that no vector
    // uses does not refuse the document.
    if (const xmlNode* transformations = Child(root, "TransformationDictionary")) {
        for (const xmlNode* derived : Children(transformations, "DerivedField")) {
            const std::string name = NeedAttribute(derived, "name");
            if (fFields.count(name) || !fDerived.emplace(name, derived).second) {
                Refuse(EvaluatorStatus::Inconsistent, derived, "a second field is named " + Quoted(name));
            }
        }
    }
}

// Returns the first SupportVectorMachineModel among the root's children, even when models of other
// kinds precede it.
const xmlNode* SVMDocumentBuilder::FindModel(const xmlNode* root) {
    const xmlNode* other = nullptr;
    for (const xmlNode* c = root->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (Is(c, "SupportVectorMachineModel")) return c;
        const std::string name = Name(c);
        // Remembers the first other element whose name ends in "Model", with at least one
        // character before it, so that the refusal can say what the document holds instead.
        if (!other && name.size() > 5 && name.compare(name.size() - 5, 5, "Model") == 0) other = c;
    }
    if (other) {
        Refuse(EvaluatorStatus::UnsupportedModel, other,
               "the document holds a " + Name(other) + ", not a SupportVectorMachineModel");
    }
    Refuse(EvaluatorStatus::UnsupportedModel, root, "the document holds no SupportVectorMachineModel");
}

// Collects the active names in schema order and the one predicted field. The caller must pass
// targetNode as null, because it doubles as the mark that a predicted field was already found.
// Fields with another usageType are passed over, though their names must still be known data
// fields.
void SVMDocumentBuilder::ReadMiningSchema(const xmlNode* model, std::vector<std::string>& active, std::string& target,
                                          const xmlNode*& targetNode) {
    const xmlNode* schema = NeedChild(model, "MiningSchema");
    for (const xmlNode* field : Children(schema, "MiningField")) {
        const std::string name = NeedAttribute(field, "name");
        if (!fFields.count(name)) {
            Refuse(EvaluatorStatus::Inconsistent, field, "MiningField " + Quoted(name) + " names no DataField");
        }
        std::string usage = "active";
        Attribute(field, "usageType", usage);
        if (usage == "active") {
            active.push_back(name);
        } else if (usage == "predicted") {
            if (targetNode) Refuse(EvaluatorStatus::UnsupportedModel, field, "a second predicted MiningField");
            target = name;
            targetNode = field;
        }
    }
    if (!targetNode) Refuse(EvaluatorStatus::MissingElement, schema, "MiningSchema has no predicted field");
}

void SVMDocumentBuilder::ReadKernel(const xmlNode* model) {
    using Kernel = SVMDocumentModel::Kernel;
    // The first kernel element in document order decides. Parameters the element omits get the
    // fallbacks given here, and those of other kernels keep the model's initial values.
    for (const xmlNode* c = model->children; c; c = c->next) {
        if (Is(c, "LinearKernelType")) {
            m.fKernel = Kernel::Linear;
        } else if (Is(c, "PolynomialKernelType")) {
            m.fKernel = Kernel::Polynomial;
            m.fGamma = PositiveOr(c, "gamma", 1.0);
            m.fCoef0 = NumberOr(c, "coef0", 1.0);
            // An absent degree keeps this text and so becomes 1, and the refusal below can quote
            // the same string in either case.
            std::string text = "1";
            Attribute(c, "degree", text);
            const double degree = Number(c, "degree", text);
            // The degree is an exponent of repeated products; training takes 1 and above.
            if (degree != std::floor(degree) || degree < 1 || degree > INT_MAX) {
                Refuse(EvaluatorStatus::BadValue, c,
                       "PolynomialKernelType attribute degree = " + Quoted(text) +
                           " is not an integer from 1 to " + std::to_string(INT_MAX));
            }
            // The cast is exact: the check above has left only whole numbers within the range of
            // int.
            m.fDegree = static_cast<int>(degree);
        } else if (Is(c, "RadialBasisKernelType")) {
            m.fKernel = Kernel::RadialBasis;
            m.fGamma = PositiveOr(c, "gamma", 1.0);
        } else if (Is(c, "SigmoidKernelType")) {
            m.fKernel = Kernel::Sigmoid;
            m.fGamma = PositiveOr(c, "gamma", 1.0);
            m.fCoef0 = NumberOr(c, "coef0", 1.0);
        } else {
            // Skips the return below, so the search goes on past children that are not kernels;
            // falling out of the loop therefore means that none was found.
            continue;
        }
        return;
    }
    Refuse(EvaluatorStatus::MissingElement, model, "SupportVectorMachineModel has no kernel element");
}

// The input behind a vector field, added on first use.
std::size_t SVMDocumentBuilder::InputOf(const std::string& name, const xmlNode* at, bool categorical) {
    const auto active = fActive.find(name);
    if (active == fActive.end()) {
        Refuse(EvaluatorStatus::Inconsistent, at, Quoted(name) + " is no active field of the MiningSchema");
    }
    // k is the field's position in the active list and indexes fInputIndex, where -1 marks a field
    // that has no input yet.
    const std::size_t k = active->second;
    // The lookup cannot fail, because ReadMiningSchema refuses a name without a DataField before
    // it reaches the active list.
    const DataField& field = fFields.at(name);
    const bool isCategorical = field.optype == "categorical" || field.optype == "ordinal";
    // The use must match the field's optype both ways. A continuous use needs the word
    // "continuous" itself, so a field without an optype is refused in either role.
    if (categorical != isCategorical || (!categorical && field.optype != "continuous")) {
        Refuse(EvaluatorStatus::BadValue, at,
               "field " + Quoted(name) + " has optype " + Quoted(field.optype) + "; " +
                   (categorical ? "an indicator needs a categorical field" : "it is used as a continuous field"));
    }
    // Inputs are numbered by first use among the vector columns, not by schema order, and an
    // active field that no column uses gets none. Several indicator columns of one categorical
    // field share a single input.
    if (fInputIndex[k] < 0) {
        SVMDocumentModel::Input input;
        input.name = name;
        input.categorical = categorical;
        input.numericCategories = field.numeric;
        input.categories = field.values;
        // The index is the size before the push below, so it is the new input's place.
        // fCategoryIndex grows in the same step and must stay parallel to m.fInputs.
        fInputIndex[k] = static_cast<int>(m.fInputs.size());
        // Maps a category's text to its position. emplace keeps the first entry, so values A, B, A
        // give A the index 0 and B the index 1.
        std::unordered_map<std::string, int> index;
        for (std::size_t c = 0; c < input.categories.size(); ++c)
            index.emplace(input.categories[c], static_cast<int>(c));
        fCategoryIndex.push_back(std::move(index));
        m.fInputs.push_back(std::move(input));
    }
    return static_cast<std::size_t>(fInputIndex[k]);
}

// Makes one column per FieldRef, in order, and ReadVectors relies on that order for its indices. A
// column is a continuous field as it stands, a field scaled by NormContinuous, or an indicator
// that tells one category of a field from the others.
void SVMDocumentBuilder::ReadVectorFields(const xmlNode* fields, const std::vector<std::string>& active) {
    // These two tables must be ready before the first InputOf call, which reads both.
    for (std::size_t k = 0; k < active.size(); ++k) fActive.emplace(active[k], k);
    fInputIndex.assign(active.size(), -1);
    const std::vector<const xmlNode*> refs = Children(fields, "FieldRef");
    CheckCount(fields, "numberOfFields", refs.size());
    for (const xmlNode* ref : refs) {
        const std::string name = NeedAttribute(ref, "field");
        SVMDocumentModel::Column column;
        if (fFields.count(name)) {
            column.input = InputOf(name, ref, false);
        } else if (fDerived.count(name)) {
            const xmlNode* derived = fDerived.at(name);
            if (const xmlNode* norm = Child(derived, "NormContinuous")) {
                std::string outliers;
                // An absent outliers attribute is treated as asIs.
                if (Attribute(norm, "outliers", outliers) && outliers != "asIs") {
                    Refuse(EvaluatorStatus::UnsupportedModel, norm,
                           "NormContinuous outliers " + Quoted(outliers) + " is not supported (only asIs)");
                }
                column.input = InputOf(NeedAttribute(norm, "field"), norm, false);
                const std::vector<const xmlNode*> points = Children(norm, "LinearNorm");
                if (points.size() != 2) {
                    Refuse(EvaluatorStatus::UnsupportedModel, norm,
                           "NormContinuous has " + std::to_string(points.size()) +
                               " LinearNorm elements; two are supported");
                }
                column.scaled = true;
                column.orig1 = NeedNumber(points[0], "orig");
                column.norm1 = NeedNumber(points[0], "norm");
                column.orig2 = NeedNumber(points[1], "orig");
                column.norm2 = NeedNumber(points[1], "norm");
                // Two points fix the scaling line. A strictly larger second orig keeps the divisor
                // of its slope, orig2 - orig1, above zero.
                if (!(column.orig2 > column.orig1)) {
                    Refuse(EvaluatorStatus::BadValue, points[1], "LinearNorm orig values do not increase");
                }
            } else if (const xmlNode* map = Child(derived, "MapValues")) {
                // The pair ties a categorical field to a column of the table, and outputColumn
                // names the column with the result. If the single row holds "red" and 1 and the
                // defaultValue is 0, the column gets the category index of "red", inValue 1 and
                // outValue 0.
                const xmlNode* pair = NeedChild(map, "FieldColumnPair");
                column.indicator = true;
                column.input = InputOf(NeedAttribute(pair, "field"), pair, true);
                const std::string valueColumn = NeedAttribute(pair, "column");
                const std::string outColumn = NeedAttribute(map, "outputColumn");
                column.outValue = Number(map, "defaultValue", NeedAttribute(map, "defaultValue"));
                const xmlNode* table = NeedChild(map, "InlineTable");
                const std::vector<const xmlNode*> rows = Children(table, "row");
                if (rows.size() != 1) {
                    Refuse(EvaluatorStatus::UnsupportedModel, table,
                           "InlineTable has " + std::to_string(rows.size()) + " rows; an indicator has one");
                }
                // The column names are used as element names inside the row.
                const xmlNode* valueCell = NeedChild(rows[0], valueColumn.c_str());
                const xmlNode* outCell = NeedChild(rows[0], outColumn.c_str());
                const std::string value = Text(valueCell);
                const std::string outText = Text(outCell);
                if (!ParseDouble(outText, column.inValue)) {
                    Refuse(EvaluatorStatus::BadValue, outCell, Quoted(outText) + " is not a finite number");
                }
                // InputOf has just set column.input, so its category table exists. The cell's text
                // must equal a valid value of the field exactly, blanks included.
                const auto found = fCategoryIndex[column.input].find(value);
                if (found == fCategoryIndex[column.input].end()) {
                    Refuse(EvaluatorStatus::Inconsistent, valueCell,
                           Quoted(value) + " is no value of field " + Quoted(m.fInputs[column.input].name));
                }
                column.category = found->second;
            } else {
                Refuse(EvaluatorStatus::UnsupportedModel, derived,
                       "DerivedField " + Quoted(name) + " is neither NormContinuous nor MapValues");
            }
        } else {
            Refuse(EvaluatorStatus::Inconsistent, ref, "FieldRef " + Quoted(name) + " names no field");
        }
        m.fColumns.push_back(column);
    }
    // Column numbers are stored as 32-bit signed integers in fSvIndex, so the limit must hold
    // before ReadVectors casts to that type.
    if (m.fColumns.size() > static_cast<std::size_t>(INT32_MAX)) {
        Refuse(EvaluatorStatus::UnsupportedModel, fields, "too many vector fields");
    }
}

// Stores the vectors as compressed rows: the entries of vector v lie in fSvIndex and fSvValue from
// fSvStart[v] up to, but not including, fSvStart[v + 1]. A first vector 0 2 0 3 gives the indices
// 1 and 3, the values 2 and 3, and the starts 0 and 2.
void SVMDocumentBuilder::ReadVectors(const xmlNode* dictionary) {
    const std::size_t n = m.fColumns.size();
    const std::vector<const xmlNode*> instances = Children(dictionary, "VectorInstance");
    CheckCount(dictionary, "numberOfVectors", instances.size());
    m.fSvStart.assign(1, 0);
    m.fSvStart.reserve(instances.size() + 1);
    fVectorIds.reserve(instances.size());
    for (const xmlNode* instance : instances) {
        const std::string id = NeedAttribute(instance, "id");
        // The size before insertion is the vector's position in the document. A repeated id
        // throws, so the map's size keeps step with the number of vectors read.
        if (!fVectorIds.emplace(id, static_cast<std::uint32_t>(fVectorIds.size())).second) {
            Refuse(EvaluatorStatus::Inconsistent, instance, "a second VectorInstance has id " + Quoted(id));
        }
        // A sparse array takes precedence when an instance holds both forms.
        if (const xmlNode* sparse = Child(instance, "REAL-SparseArray")) {
            CheckCount(sparse, "n", n);
            std::vector<double> indices;
            if (const xmlNode* idx = Child(sparse, "Indices")) {
                std::string storage;
                // The indices are gathered first, as doubles, and checked one by one when their
                // entries arrive below.
                ForEachNumber(idx, TextView(idx, storage), [&](double v) { indices.push_back(v); });
            }
            const xmlNode* entries = Child(sparse, "REAL-Entries");
            // Either element name is accepted for the values. With neither present, the vector is
            // valid only if it has no indices, and then it is all zeros.
            if (!entries) entries = Child(sparse, "Entries");
            std::size_t e = 0;
            double previous = 0.0;
            if (entries) {
                std::string storage;
                ForEachNumber(entries, TextView(entries, storage), [&](double v) {
                    if (e >= indices.size()) {
                        Refuse(EvaluatorStatus::Inconsistent, entries, "more entries than indices");
                    }
                    const double index = indices[e++];
                    // previous starts at 0, so the first index must be at least 1, and each later
                    // one must be larger than the one before. With n = 5 the indices "2 5" are
                    // stored as columns 1 and 4, while "2 2" or "6" is refused.
                    if (index != std::floor(index) || index <= previous || index > static_cast<double>(n)) {
                        Refuse(EvaluatorStatus::BadValue, sparse,
                               "REAL-SparseArray indices must increase from 1 to n = " + std::to_string(n));
                    }
                    previous = index;
                    m.fSvIndex.push_back(static_cast<std::int32_t>(index - 1));
                    m.fSvValue.push_back(v);
                });
            }
            // The callback has caught surplus entries already; this catches indices left without a
            // value.
            if (e != indices.size()) Refuse(EvaluatorStatus::Inconsistent, sparse, "fewer entries than indices");
        } else if (const xmlNode* dense = Child(instance, "Array")) {
            CheckCount(dense, "n", n);
            std::size_t k = 0;
            std::string storage;
            ForEachNumber(dense, TextView(dense, storage), [&](double v) {
                if (k >= n) Refuse(EvaluatorStatus::Inconsistent, dense, "the Array holds more than n numbers");
                // Zeros are not stored, but k below still counts them, since it is both the column
                // number and the check on the length.
                if (v != 0.0) {
                    m.fSvIndex.push_back(static_cast<std::int32_t>(k));
                    m.fSvValue.push_back(v);
                }
                ++k;
            });
            if (k != n) Refuse(EvaluatorStatus::Inconsistent, dense, "the Array holds fewer than n numbers");
        } else {
            Refuse(EvaluatorStatus::MissingElement, instance, "VectorInstance " + Quoted(id) + " has no array");
        }
        // The end of this vector is also the start of the next, so fSvStart holds one element more
        // than there are vectors.
        m.fSvStart.push_back(m.fSvIndex.size());
    }
    if (instances.empty()) Refuse(EvaluatorStatus::MissingElement, dictionary, "VectorDictionary holds no vector");
}

// Reads each machine into the slot of its category pair, whatever the document order, and then
// lays the terms of all machines end to end. It needs fVectorIds and fColumns, so ReadVectorFields
// and ReadVectors must have run.
void SVMDocumentBuilder::ReadMachines(const xmlNode* model, const std::vector<std::string>& targetValues) {
    const std::vector<const xmlNode*> machines = Children(model, "SupportVectorMachine");
    if (machines.empty()) Refuse(EvaluatorStatus::MissingElement, model, "no SupportVectorMachine");
    std::size_t K = 0;
    if (m.fRegression) {
        if (machines.size() != 1) {
            Refuse(EvaluatorStatus::Inconsistent, machines[1], "a regression model has one SupportVectorMachine");
        }
    } else {
        // M machines, one per pair of K categories.
        while (K * (K - 1) / 2 < machines.size()) ++K;
        // K is now the smallest number with at least as many pairs as machines. Three machines
        // give K = 3, which fits; four give K = 4 with six pairs, so they are refused.
        if (K * (K - 1) / 2 != machines.size() || K < 2 || K > targetValues.size()) {
            Refuse(EvaluatorStatus::Inconsistent, model,
                   std::to_string(machines.size()) + " SupportVectorMachine elements do not make one per pair of " +
                       "the " + std::to_string(targetValues.size()) + " target categories");
        }
        // K may be smaller than the number of target values; then the first K of them are the
        // model's categories, and a machine naming a later one is refused.
        m.fCategories.assign(targetValues.begin(), targetValues.begin() + static_cast<std::ptrdiff_t>(K));
    }
    std::unordered_map<std::string, std::size_t> categoryIndex;
    for (std::size_t c = 0; c < m.fCategories.size(); ++c) categoryIndex.emplace(m.fCategories[c], c);
    m.fMachines.assign(machines.size(), SVMDocumentModel::Machine());
    std::vector<bool> seen(machines.size(), false);
    // Terms are held per position because machines may come in any order, while the flat arrays
    // must follow the positions.
    std::vector<std::vector<std::pair<std::uint32_t, double>>> allTerms(machines.size());
    int withProbability = 0;
    for (const xmlNode* machine : machines) {
        std::size_t position = 0;
        SVMDocumentModel::Machine result;
        const xmlNode* extension = Child(machine, "Extension");
        if (m.fRegression) {
            // A regression's standard deviation plays the part of the probability parameters and
            // is counted in the same way.
            if (const xmlNode* sd = extension ? Child(extension, "StandardDeviation") : nullptr) {
                const std::string text = Text(sd);
                if (!ParseDouble(text, m.fStdDev) || m.fStdDev < 0.0) {
                    Refuse(EvaluatorStatus::BadValue, sd,
                           "StandardDeviation " + Quoted(text) + " is not a finite number of at least 0");
                }
                ++withProbability;
            }
        } else {
            const xmlNode* response = extension ? Child(extension, "ResponseCategory") : nullptr;
            if (!response) {
                Refuse(EvaluatorStatus::MissingElement, machine,
                       "SupportVectorMachine has no Extension with a ResponseCategory naming its pair of categories");
            }
            // Turns one attribute of the ResponseCategory into a category index, refusing a value
            // that is not among the first K.
            auto category = [&](const char* attribute) {
                const std::string value = NeedAttribute(response, attribute);
                const auto found = categoryIndex.find(value);
                if (found == categoryIndex.end()) {
                    Refuse(EvaluatorStatus::Inconsistent, response,
                           "ResponseCategory " + std::string(attribute) + " " + Quoted(value) +
                               " is no target category of the model");
                }
                return found->second;
            };
            const std::size_t i = category("Response");
            const std::size_t j = category("NonResponse");
            if (!(i < j)) {
                Refuse(EvaluatorStatus::UnsupportedModel, response,
                       "ResponseCategory must name the earlier target category as Response");
            }
            // Pairs are numbered (0,1), (0,2), and so on, which requires i < j. Row i is preceded
            // by i * K - i * (i + 1) / 2 pairs. For K = 4 the pair (1,3) gives 4 - 1 + 1 = 4,
            // after (0,1), (0,2), (0,3) and (1,2).
            position = i * K - i * (i + 1) / 2 + (j - i - 1);
            // There are as many machines as pairs, so refusing duplicates also ensures that no
            // position is left empty.
            if (seen[position]) {
                Refuse(EvaluatorStatus::Inconsistent, machine,
                       "a second SupportVectorMachine for the categories " + Quoted(m.fCategories[i]) + " and " +
                           Quoted(m.fCategories[j]));
            }
            seen[position] = true;
            // extension cannot be null here, since the response was found inside it.
            if (const xmlNode* probability = Child(extension, "ProbabilityParameter")) {
                result.paramA = NeedNumber(probability, "paramA");
                result.paramB = NeedNumber(probability, "paramB");
                ++withProbability;
            }
        }
        const xmlNode* vectors = NeedChild(machine, "SupportVectors");
        const xmlNode* coefficients = NeedChild(machine, "Coefficients");
        const std::vector<const xmlNode*> refs = Children(vectors, "SupportVector");
        const std::vector<const xmlNode*> values = Children(coefficients, "Coefficient");
        CheckCount(vectors, "numberOfSupportVectors", refs.size());
        CheckCount(vectors, "numberOfAttributes", m.fColumns.size());
        // A machine without support vectors carries one placeholder coefficient.
        if (!refs.empty()) {
            CheckCount(coefficients, "numberOfCoefficients", values.size());
            if (refs.size() != values.size()) {
                Refuse(EvaluatorStatus::Inconsistent, coefficients,
                       std::to_string(values.size()) + " coefficients for " + std::to_string(refs.size()) +
                           " support vectors");
            }
        }
        // The bias is the absoluteValue attribute of Coefficients, and 0 when that is absent.
        result.bias = NumberOr(coefficients, "absoluteValue", 0.0);
        std::vector<std::pair<std::uint32_t, double>>& list = allTerms[position];
        // Vectors and coefficients are paired by position. The loop runs over the references, so
        // the coefficient of a machine without support vectors is not read.
        for (std::size_t t = 0; t < refs.size(); ++t) {
            const std::string id = NeedAttribute(refs[t], "vectorId");
            const auto found = fVectorIds.find(id);
            if (found == fVectorIds.end()) {
                Refuse(EvaluatorStatus::Inconsistent, refs[t], "vectorId " + Quoted(id) + " names no VectorInstance");
            }
            // A Coefficient without a value counts as 0 and still takes up a term.
            list.emplace_back(found->second, NumberOr(values[t], "value", 0.0));
        }
        m.fMachines[position] = result;
    }
    // Probabilities are a property of the whole model, so either every machine has the parameters
    // or none does.
    if (withProbability != 0 && static_cast<std::size_t>(withProbability) != machines.size()) {
        Refuse(EvaluatorStatus::Inconsistent, model,
               "only some SupportVectorMachine elements have probability parameters");
    }
    m.fHasProbabilities = withProbability != 0;
    // Machine p owns the terms from first up to, but not including, last. Two machines with 2 and
    // 3 terms get the ranges 0 to 2 and 2 to 5; a machine without support vectors gets an empty
    // range.
    for (std::size_t p = 0; p < allTerms.size(); ++p) {
        m.fMachines[p].first = m.fTermVector.size();
        for (const auto& term : allTerms[p]) {
            m.fTermVector.push_back(term.first);
            m.fTermCoefficient.push_back(term.second);
        }
        m.fMachines[p].last = m.fTermVector.size();
    }
}

void SVMDocumentBuilder::Read(const xmlNode* root) {
    // The tests run from left to right, so the namespace is read only once the root and its ns are
    // known to exist. The version is recognised by the namespace, not by an attribute.
    if (!root || !Is(root, "PMML") || !root->ns ||
        std::strcmp(reinterpret_cast<const char*>(root->ns->href), kPmmlNamespace) != 0) {
        Refuse(EvaluatorStatus::NotPmml, root,
               "the root element " + (root ? Quoted(Name(root)) + " " : std::string()) +
                   "is not PMML in the PMML 3.1 namespace");
    }
    ReadDataDictionary(root);
    const xmlNode* model = FindModel(root);
    const std::string function = NeedAttribute(model, "functionName");
    if (function != "classification" && function != "regression") {
        Refuse(EvaluatorStatus::UnsupportedModel, model, "functionName " + Quoted(function) + " is not supported");
    }
    m.fRegression = function == "regression";
    // An absent svmRepresentation means support vectors; any other form is refused.
    std::string representation = "SupportVectors";
    Attribute(model, "svmRepresentation", representation);
    if (representation != "SupportVectors") {
        Refuse(EvaluatorStatus::UnsupportedModel, model,
               "svmRepresentation " + Quoted(representation) + " is not supported");
    }

    std::vector<std::string> active;
    // Must start as null, because ReadMiningSchema takes a set pointer for a predicted field
    // already seen.
    const xmlNode* targetNode = nullptr;
    ReadMiningSchema(model, active, m.fTargetName, targetNode);
    // ReadMiningSchema has checked that the target is a known data field, so at() finds it.
    const DataField& target = fFields.at(m.fTargetName);
    if (m.fRegression && target.optype != "continuous") {
        Refuse(EvaluatorStatus::BadValue, target.node,
               "the target " + Quoted(m.fTargetName) + " of a regression has optype " + Quoted(target.optype));
    }
    if (!m.fRegression && target.optype != "categorical" && target.optype != "ordinal") {
        Refuse(EvaluatorStatus::BadValue, target.node,
               "the target " + Quoted(m.fTargetName) + " of a classification has optype " + Quoted(target.optype));
    }
    m.fTargetNumeric = target.numeric;

    ReadKernel(model);
    const xmlNode* dictionary = NeedChild(model, "VectorDictionary");
    // The columns come before the vectors, since ReadVectors takes their number as the length n of
    // a vector.
    ReadVectorFields(NeedChild(dictionary, "VectorFields"), active);
    ReadVectors(dictionary);
    // The valid values of the target, in dictionary order, give the category indices of the
    // machines.
    ReadMachines(model, target.values);
}

std::unique_ptr<SVMDocumentModel> SVMDocumentBuilder::Build(const xmlNode* root, bool vectorKernels) {
    // The builder fills the model through a reference, and the unique_ptr owns it from the start.
    // A Refused thrown by Read passes on to the caller, and the partly filled model is freed on
    // the way.
    std::unique_ptr<SVMDocumentModel> model(new SVMDocumentModel());
    SVMDocumentBuilder builder(*model);
    builder.Read(root);
    // Comes last because it works on the finished model, and is done only when the caller asks for
    // it.
    if (vectorKernels) model->BuildSupportBlock();
    return model;
}
