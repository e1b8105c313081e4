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
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;
};

// A text node.
class ZANCOMMONR_EXPORT XMLString : public XMLNode {
public:
    static XMLString* Create(const std::string& text);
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

    void AddAttribute(const std::string& name, const std::string& value);
    // Written as the shortest text that reads back to the same double;
    // integral values as plain integers.
    void AddAttribute(const std::string& name, double value);
    // Appends a child and takes ownership of it; returns the child count.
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

// Serialise a whole tree. WriteTreeUTF8 writes UTF-8; WriteTree writes
// ISO-8859-1 with characters outside it as character references. Texts given
// to the tree are UTF-8. Both return 0 on success; a failing stream throws.
ZANCOMMONR_EXPORT int WriteTree(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration);
ZANCOMMONR_EXPORT int WriteTreeUTF8(std::ostream& out, const XMLDocType* docType, const XMLElement* root, bool withDeclaration);

// Text of a double as written in attributes.
ZANCOMMONR_EXPORT std::string FormatDouble(double value);

}  // namespace ZANXML_NAMESPACE

#endif
