#include "zancommonr/ZanXML.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlversion.h>

namespace ZANXML_NAMESPACE {

XMLNode::~XMLNode() = default;

XMLString::XMLString(std::string text) : fText(std::move(text)) {}
XMLString::~XMLString() = default;
XMLString* XMLString::Create(const std::string& text) { return new XMLString(text); }
const std::string& XMLString::GetText() const { return fText; }

XMLElement::XMLElement(std::string name) : fName(std::move(name)) {}

XMLElement::~XMLElement() {
    for (XMLNode* child : fChildren) delete child;
}

XMLElement* XMLElement::Create(const std::string& name) { return new XMLElement(name); }

void XMLElement::AddAttribute(const std::string& name, const std::string& value) {
    // A repeated attribute would make the document ill-formed.
    for (auto& attribute : fAttributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    fAttributes.emplace_back(name, value);
}

void XMLElement::AddAttribute(const std::string& name, double value) { AddAttribute(name, FormatDouble(value)); }

int XMLElement::AddElement(XMLElement* child) {
    // Adopting a node twice would delete it twice; adopting an ancestor would
    // make the tree a cycle.
    if (child == nullptr || child == this || child->fParent != nullptr) return -1;
    for (const XMLNode* p = fParent; p != nullptr; p = p->fParent) {
        if (p == child) return -1;
    }
    fChildren.push_back(child);
    child->fParent = this;
    return static_cast<int>(fChildren.size());
}

int XMLElement::AddElement(XMLString* text) {
    if (text == nullptr || text->fParent != nullptr) return -1;
    fChildren.push_back(text);
    text->fParent = this;
    return static_cast<int>(fChildren.size());
}

const std::string& XMLElement::GetName() const { return fName; }

const std::vector<std::pair<std::string, std::string>>& XMLElement::GetAttributes() const {
    return fAttributes;
}

const std::vector<XMLNode*>& XMLElement::GetChildren() const { return fChildren; }

XMLDocType::XMLDocType(std::string name_, std::string systemId_)
    : name(std::move(name_)), systemId(std::move(systemId_)) {}

std::string FormatDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Large enough for every finite double in plain notation (309 digits).
    char buffer[512];
    std::to_chars_result result = (value == std::trunc(value))
                                      ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                                      : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Checks that s is well-formed UTF-8 holding only characters XML 1.0 allows;
// stores the largest code point seen.
bool IsXmlText(const std::string& s, unsigned long& maxCodePoint) {
    maxCodePoint = 0;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        unsigned long cp = 0;
        std::size_t len = 0;
        unsigned long least = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1Fu;
            len = 2;
            least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0Fu;
            len = 3;
            least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07u;
            len = 4;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (cp < least) return false;  // overlong form
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!allowed) return false;
        if (cp > maxCodePoint) maxCodePoint = cp;
        i += len;
    }
    return true;
}

void CheckText(const std::string& s, const char* what) {
    unsigned long maxCodePoint = 0;
    if (!IsXmlText(s, maxCodePoint)) {
        throw std::invalid_argument(std::string("XML writer: ") + what + " is not valid XML text");
    }
}

void CheckName(const std::string& name, bool latin1) {
    unsigned long maxCodePoint = 0;
    if (name.empty() || !IsXmlText(name, maxCodePoint) || xmlValidateName(X(name), 0) != 0) {
        throw std::invalid_argument("XML writer: \"" + name + "\" is not an XML name");
    }
    // A character reference is not allowed inside a name.
    if (latin1 && maxCodePoint > 0xFF) {
        throw std::invalid_argument("XML writer: the name \"" + name + "\" cannot be written in ISO-8859-1");
    }
}

template <typename T>
T* Check(T* p) {
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void AddNode(xmlDocPtr doc, xmlNodePtr parent, const XMLElement& element, bool latin1);

xmlNodePtr MakeElement(xmlDocPtr doc, const XMLElement& element, bool latin1) {
    CheckName(element.GetName(), latin1);
    // No content argument: libxml2 would parse entities in it.
    return Check(xmlNewDocNode(doc, nullptr, X(element.GetName()), nullptr));
}

void FillElement(xmlDocPtr doc, xmlNodePtr node, const XMLElement& element, bool latin1) {
    for (const auto& attribute : element.GetAttributes()) {
        CheckName(attribute.first, latin1);
        CheckText(attribute.second, "an attribute value");
        // xmlNewProp stores the value as plain text, escaped when written.
        Check(xmlNewProp(node, X(attribute.first), X(attribute.second)));
    }
    for (const XMLNode* child : element.GetChildren()) {
        if (const auto* text = dynamic_cast<const XMLString*>(child)) {
            CheckText(text->GetText(), "a text");
            xmlNodePtr textNode = Check(xmlNewDocText(doc, X(text->GetText())));
            xmlAddChild(node, textNode);
        } else if (const auto* sub = dynamic_cast<const XMLElement*>(child)) {
            AddNode(doc, node, *sub, latin1);
        }
    }
}

void AddNode(xmlDocPtr doc, xmlNodePtr parent, const XMLElement& element, bool latin1) {
    xmlNodePtr node = MakeElement(doc, element, latin1);
    // Attached at once, so the document frees it if a later step throws.
    xmlAddChild(parent, node);
    FillElement(doc, node, element, latin1);
}

struct Sink {
    std::ostream* out = nullptr;
    bool failed = false;
    std::exception_ptr error;
};

// Called from C: must not let an exception through.
int WriteToStream(void* context, const char* buffer, int len) {
    auto* sink = static_cast<Sink*>(context);
    if (sink->failed) return -1;
    try {
        sink->out->write(buffer, len);
        if (!*sink->out) {
            sink->failed = true;
            return -1;
        }
    } catch (...) {
        sink->failed = true;
        sink->error = std::current_exception();
        return -1;
    }
    return len;
}

int CloseStream(void*) { return 0; }

#if LIBXML_VERSION >= 21200
void Quiet(void*, const xmlError*) {}
#else
void Quiet(void*, xmlErrorPtr) {}
#endif

// libxml2 would print its own messages about a failing stream; the caller
// gets an exception instead. The handler is per thread in libxml2.
class QuietErrors {
public:
    QuietErrors() : fOld(xmlStructuredError), fOldContext(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, Quiet);
    }
    ~QuietErrors() { xmlSetStructuredErrorFunc(fOldContext, fOld); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc fOld;
    void* fOldContext;
};

void InitLibrary() {
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
}

int Write(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration,
          bool latin1) {
    if (root == nullptr) throw std::invalid_argument("XML writer: no root element");
    InitLibrary();

    // The whole document is built and checked before anything is written.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(Check(xmlNewDoc(X("1.0"))), xmlFreeDoc);
    if (docType != nullptr) {
        CheckName(docType->name, latin1);
        CheckText(docType->systemId, "a system identifier");
        if (docType->systemId.find('"') != std::string::npos) {
            throw std::invalid_argument("XML writer: a system identifier may not hold '\"'");
        }
        Check(xmlCreateIntSubset(doc.get(), X(docType->name), nullptr,
                                 docType->systemId.empty() ? nullptr : X(docType->systemId)));
    }
    xmlNodePtr rootNode = MakeElement(doc.get(), *root, latin1);
    xmlDocSetRootElement(doc.get(), rootNode);
    FillElement(doc.get(), rootNode, *root, latin1);

    Sink sink;
    sink.out = &out;
    {
        QuietErrors quiet;
        int options = XML_SAVE_FORMAT;
        if (!withDeclaration && !latin1) options |= XML_SAVE_NO_DECL;
        xmlSaveCtxtPtr save =
            xmlSaveToIO(WriteToStream, CloseStream, &sink, latin1 ? "ISO-8859-1" : "UTF-8", options);
        if (save == nullptr) throw std::runtime_error("XML writer: cannot set up the output");
        const long written = xmlSaveDoc(save, doc.get());
        const int closed = xmlSaveClose(save);
        if (written < 0 || closed < 0) sink.failed = true;
    }
    if (!sink.failed) {
        try {
            out.flush();
            if (!out) sink.failed = true;
        } catch (...) {
            sink.failed = true;
            sink.error = std::current_exception();
        }
    }
    if (sink.error) std::rethrow_exception(sink.error);
    if (sink.failed) throw std::ios_base::failure("XML writer: the output stream failed");
    return 0;
}

}  // namespace

int WriteTree(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration) {
    return Write(out, docType, root, withDeclaration, true);
}

int WriteTreeUTF8(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration) {
    return Write(out, docType, root, withDeclaration, false);
}

}  // namespace ZANXML_NAMESPACE
