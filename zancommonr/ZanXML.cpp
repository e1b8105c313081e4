#include "zancommonr/ZanXML.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>
#include <stdexcept>
#include <typeinfo>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace ZANXML_NAMESPACE {

XMLNode::~XMLNode() = default;

XMLString::XMLString(std::string text) : fText(std::move(text)) {}
XMLString::~XMLString() = default;
XMLString* XMLString::Create(const std::string& text) { return new XMLString(text); }
XMLString* XMLString::Create(std::string&& text) { return new XMLString(std::move(text)); }
const std::string& XMLString::GetText() const { return fText; }

XMLElement::XMLElement(std::string name) : fName(std::move(name)) {}

XMLElement::~XMLElement() {
    for (XMLNode* child : fChildren) delete child;
}

XMLElement* XMLElement::Create(const std::string& name) { return new XMLElement(name); }

void XMLElement::AddAttribute(const std::string& name, const std::string& value) {
    AddAttribute(name, std::string(value));
}

void XMLElement::AddAttribute(const std::string& name, std::string&& value) {
    // A repeated attribute would make the document ill-formed.
    for (auto& attribute : fAttributes) {
        if (attribute.first == name) {
            attribute.second = std::move(value);
            return;
        }
    }
    fAttributes.emplace_back(name, std::move(value));
}

void XMLElement::AddAttribute(const std::string& name, double value) { AddAttribute(name, FormatDouble(value)); }

int XMLElement::AddElement(XMLElement* child) {
    // Adopting a node twice would delete it twice; adopting an ancestor would
    // make the tree a cycle.
    if (child == nullptr || child == this || child->fParent != nullptr) return -1;
    for (const XMLNode* p = fParent; p != nullptr; p = p->fParent) {
        if (p == child) return -1;
    }
    // Three pointers take the smallest block the allocator hands out anyway;
    // most elements have one to three children.
    if (fChildren.empty()) fChildren.reserve(3);
    fChildren.push_back(child);
    child->fParent = this;
    return static_cast<int>(fChildren.size());
}

int XMLElement::AddElement(XMLString* text) {
    if (text == nullptr || text->fParent != nullptr) return -1;
    if (fChildren.empty()) fChildren.reserve(3);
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
    std::string text;
    AppendDouble(text, value);
    return text;
}

void AppendDouble(std::string& text, double value) {
    if (std::isnan(value)) {
        text += "NaN";
        return;
    }
    if (std::isinf(value)) {
        text += value > 0 ? "INF" : "-INF";
        return;
    }
    // Large enough for every finite double in plain notation (309 digits).
    char buffer[512];
    std::to_chars_result result = (value == std::trunc(value))
                                      ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                                      : std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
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
            if (b0 < 0x20 && b0 != 0x9 && b0 != 0xA && b0 != 0xD) return false;
            if (b0 > maxCodePoint) maxCodePoint = b0;
            ++i;
            continue;
        }
        if ((b0 & 0xE0) == 0xC0) {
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

void InitLibrary() {
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
}

// The bytes written as they are in any text: printable ASCII but < > & ".
struct PlainBytes {
    bool plain[256];
    constexpr PlainBytes() : plain() {
        for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '<' && b != '>' && b != '&' && b != '"';
    }
};
constexpr PlainBytes kPlainBytes;

// XMLString and XMLElement cannot be derived from (their constructors are
// private), and both are made only here, so their type information is this
// library's own: comparing its address is exact, and cheaper than a cast or
// a comparison of type names.
bool IsText(const XMLNode& node) { return &typeid(node) == &typeid(XMLString); }
bool IsElement(const XMLNode& node) { return &typeid(node) == &typeid(XMLElement); }

// The document's text, built whole before anything reaches the stream.
// Formatted as libxml2's saving with XML_SAVE_FORMAT formats a tree: two
// blanks per level (at most 60), one element per line, and the content of an
// element holding text written exactly as it is, without line breaks.
class Serializer {
public:
    explicit Serializer(bool latin1) : fLatin1(latin1) {}

    std::string& Text() { return fText; }

    void Declaration() {
        fText += fLatin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                         : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    }

    void DocType(const XMLDocType& docType) {
        CheckName(docType.name, fLatin1);
        CheckText(docType.systemId, "a system identifier");
        if (docType.systemId.find('"') != std::string::npos) {
            throw std::invalid_argument("XML writer: a system identifier may not hold '\"'");
        }
        fText += "<!DOCTYPE ";
        Plain(docType.name);
        if (!docType.systemId.empty()) {
            fText += " SYSTEM \"";
            Plain(docType.systemId);
            fText += '"';
        }
        fText += ">\n";
    }

    void Element(const XMLElement& element, std::size_t level, bool format) {
        Name(element.GetName());
        if (format) Indent(level);
        fText += '<';
        Plain(element.GetName());
        for (const auto& attribute : element.GetAttributes()) {
            Name(attribute.first);
            fText += ' ';
            Plain(attribute.first);
            fText += "=\"";
            Escaped(attribute.second, true, true, "an attribute value");
            fText += '"';
        }
        const std::vector<XMLNode*>& children = element.GetChildren();
        if (children.empty()) {
            fText += "/>";
            return;
        }
        // Line breaks and indentation would change a text's content.
        bool inner = format;
        for (const XMLNode* child : children) {
            if (IsText(*child)) {
                inner = false;
                break;
            }
        }
        fText += '>';
        if (inner) fText += '\n';
        for (const XMLNode* child : children) {
            if (IsText(*child)) {
                Escaped(static_cast<const XMLString*>(child)->GetText(), false, true, "a text");
            } else if (IsElement(*child)) {
                Element(*static_cast<const XMLElement*>(child), level + 1, inner);
            }
            if (inner) fText += '\n';
        }
        if (inner) Indent(level);
        fText += "</";
        Plain(element.GetName());
        fText += '>';
    }

private:
    void Indent(std::size_t level) { fText.append(2 * std::min<std::size_t>(level, 30), ' '); }

    // A document repeats a few names many times: each is checked once. A hit
    // moves one place forward, so the names of a long run of like elements
    // are found first.
    void Name(const std::string& name) {
        for (std::size_t k = 0; k < fNames.size(); ++k) {
            if (fNames[k] == name) {
                if (k > 0) std::swap(fNames[k], fNames[k - 1]);
                return;
            }
        }
        CheckName(name, fLatin1);
        if (fNames.size() < 64) fNames.push_back(name);
    }

    // Checked UTF-8 text, converted for ISO-8859-1: a character above U+00FF
    // becomes a decimal character reference.
    void Plain(const std::string& s) {
        // In UTF-8 nothing of a checked text changes.
        if (!fLatin1) {
            fText += s;
            return;
        }
        Escaped(s, false, false, nullptr);
    }

    // `what` names a text still to be checked: control characters are
    // refused as they are met, anything beyond ASCII by a check of the whole.
    void Escaped(const std::string& s, bool attribute, bool escape, const char* what) {
        const std::size_t n = s.size();
        std::size_t run = 0;  // start of the bytes not yet copied
        for (std::size_t i = 0; i < n;) {
            const auto b = static_cast<unsigned char>(s[i]);
            // Most characters of a document need nothing.
            if (kPlainBytes.plain[b]) {
                ++i;
                continue;
            }
            const char* replacement = nullptr;
            if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD && what != nullptr) CheckText(s, what);
            if (b >= 0x80) {
                if (what != nullptr) {
                    CheckText(s, what);
                    what = nullptr;
                }
                if (!fLatin1) {
                    ++i;
                    continue;
                }
                fText.append(s, run, i - run);
                const std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
                unsigned long cp = b & (len == 2 ? 0x1Fu : len == 3 ? 0x0Fu : 0x07u);
                for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
                if (cp <= 0xFF) {
                    fText += static_cast<char>(cp);
                } else {
                    fText += "&#" + std::to_string(cp) + ';';
                }
                i += len;
                run = i;
                continue;
            }
            if (escape) {
                switch (b) {
                    case '<': replacement = "&lt;"; break;
                    case '>': replacement = "&gt;"; break;
                    case '&': replacement = "&amp;"; break;
                    case '\r': replacement = "&#13;"; break;
                    case '"': replacement = attribute ? "&quot;" : nullptr; break;
                    case '\n': replacement = attribute ? "&#10;" : nullptr; break;
                    case '\t': replacement = attribute ? "&#9;" : nullptr; break;
                    default: break;
                }
            }
            if (replacement != nullptr) {
                fText.append(s, run, i - run);
                fText += replacement;
                run = i + 1;
            }
            ++i;
        }
        fText.append(s, run, n - run);
    }

    bool fLatin1;
    std::string fText;
    std::vector<std::string> fNames;
};

std::string Text(const XMLDocType* docType, const XMLElement* root, bool withDeclaration, bool latin1) {
    if (root == nullptr) throw std::invalid_argument("XML writer: no root element");
    InitLibrary();

    // The whole document is built and checked before anything is written.
    Serializer serializer(latin1);
    // A reader takes a document without a declaration for UTF-8.
    if (withDeclaration || latin1) serializer.Declaration();
    if (docType != nullptr) serializer.DocType(*docType);
    serializer.Element(*root, 0, true);
    std::string& text = serializer.Text();
    text += '\n';
    return std::move(text);
}

int Write(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration,
          bool latin1) {
    const std::string text = Text(docType, root, withDeclaration, latin1);
    // In pieces, as a buffered writer hands them over: a stream that polls
    // for cancellation as it fills sees the document arrive gradually.
    constexpr std::size_t kPiece = 4000;
    for (std::size_t at = 0; at < text.size() && out; at += kPiece) {
        out.write(text.data() + at, static_cast<std::streamsize>(std::min(kPiece, text.size() - at)));
    }
    if (out) out.flush();
    if (!out) throw std::ios_base::failure("XML writer: the output stream failed");
    return 0;
}

}  // namespace

int WriteTree(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration) {
    return Write(out, docType, root, withDeclaration, true);
}

int WriteTreeUTF8(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration) {
    return Write(out, docType, root, withDeclaration, false);
}

std::string TreeText(const XMLDocType* docType, const XMLElement* root, bool withDeclaration) {
    return Text(docType, root, withDeclaration, true);
}

std::string TreeTextUTF8(const XMLDocType* docType, const XMLElement* root, bool withDeclaration) {
    return Text(docType, root, withDeclaration, false);
}

}  // namespace ZANXML_NAMESPACE
