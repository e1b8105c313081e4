#ifndef ZANCOMMONR_ZANXML_H
#define ZANCOMMONR_ZANXML_H

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "zancommonr/ZanCommonrExport.h"

#define ZANXML_NAMESPACE ZanXml

namespace ZANXML_NAMESPACE {

// A node of an XML tree. A parent owns its children.
class ZANCOMMONR_EXPORT XMLNode {
public:
    virtual ~XMLNode();
protected:
    XMLNode() = default;
private:
    friend class XMLElement;
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;
    const XMLNode* fParent = nullptr;  // set once a parent owns the node
};

// A text node.
class ZANCOMMONR_EXPORT XMLString : public XMLNode {
public:
    static XMLString* Create(const std::string& text);
    static XMLString* Create(std::string&& text);
    ~XMLString() override;
    const std::string& GetText() const;
private:
    explicit XMLString(std::string text);
    std::string fText;
};

// An element with attributes (in insertion order) and children.
class ZANCOMMONR_EXPORT XMLElement : public XMLNode {
public:
    static XMLElement* Create(const std::string& name);
    ~XMLElement() override;

    // Adding a name that is already present replaces its value in place.
    void AddAttribute(const std::string& name, const std::string& value);
    void AddAttribute(const std::string& name, std::string&& value);
    // Written as FormatDouble writes it.
    void AddAttribute(const std::string& name, double value);
    // Appends a child and takes ownership of it; returns the child count.
    // A null child, the element itself, a node that already has a parent or
    // an ancestor of this element is refused: the result is -1 and the
    // caller keeps the node.
    int AddElement(XMLElement* child);
    int AddElement(XMLString* text);

    const std::string& GetName() const;
    const std::vector<std::pair<std::string, std::string>>& GetAttributes() const;
    const std::vector<XMLNode*>& GetChildren() const;

private:
    explicit XMLElement(std::string name);
    std::string fName;
    std::vector<std::pair<std::string, std::string>> fAttributes;
    std::vector<XMLNode*> fChildren;
};

// Optional document type declaration.
class ZANCOMMONR_EXPORT XMLDocType {
public:
    XMLDocType(std::string name, std::string systemId);
    std::string name;
    std::string systemId;
};

// Serialise a whole tree, indented by two blanks per level (elements with
// text content keep their content exactly). Texts and names given to the
// tree are UTF-8; in text and attribute values <, > and & are escaped, in
// attribute values also ", tab, line feed and carriage return, and in text
// carriage return, so every value reads back unchanged.
//
// WriteTreeUTF8 writes UTF-8; withDeclaration writes the XML declaration
// (encoding="UTF-8"). WriteTree writes ISO-8859-1, every character outside
// it as a numeric character reference; it always writes the declaration
// (encoding="ISO-8859-1"), whatever withDeclaration says, because without one
// a reader would take the document for UTF-8. A document type, when given,
// is written as <!DOCTYPE name SYSTEM "systemId"> (SYSTEM only when systemId
// is not empty).
//
// Both return 0 on success. They throw, before anything is written,
// std::invalid_argument for a null root, a name that is not an XML name (or,
// for WriteTree, holds a character outside ISO-8859-1), or a text or value
// that is not valid UTF-8 or holds a character XML 1.0 does not allow; and
// std::ios_base::failure (or the stream's own exception) when the stream
// fails while the document is written.
ZANCOMMONR_EXPORT int WriteTree(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration);
ZANCOMMONR_EXPORT int WriteTreeUTF8(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration);

// The text WriteTree and WriteTreeUTF8 write, returned whole; the same
// checks and the same std::invalid_argument.
ZANCOMMONR_EXPORT std::string TreeText(const XMLDocType* docType, const XMLElement* root, bool withDeclaration);
ZANCOMMONR_EXPORT std::string TreeTextUTF8(const XMLDocType* docType, const XMLElement* root, bool withDeclaration);

// Text of a double as written in attributes: an integral value as a plain
// integer ("3", "-0", "100000000000000000000"); any other finite value as
// the shortest text that reads back to the same double ("0.1", "1e-12");
// NaN and infinities as "NaN", "INF" and "-INF".
ZANCOMMONR_EXPORT std::string FormatDouble(double value);
// Appends FormatDouble(value) to text.
ZANCOMMONR_EXPORT void AppendDouble(std::string& text, double value);

}  // namespace ZANXML_NAMESPACE

#endif
