/*
 * Builds small element trees, writes them as UTF-8 and as Latin-1, and checks the result both byte
 * by byte and by parsing it back with libxml2. A unique_ptr holds each root, while children are
 * raw pointers that AddElement hands over to their parent. WriteToString turns a tree into text,
 * Parse reads that text, and small helpers fetch attributes, contents and child elements from the
 * parsed nodes. Tests that concern both encodings loop over one table of writers. Failures are
 * provoked with a stream buffer of limited size and with trees that have no well-formed text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "zancommonr/ZanXML.h"

using namespace ZanXml;

namespace {

// A document parsed back with libxml2.
struct Parsed {
    // Owns the parsed tree and is null when the text was not well formed. Node pointers taken from
    // it are valid as long as this object lives, so callers keep the Parsed in a variable while
    // they use them.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc{nullptr, xmlFreeDoc};
    xmlNodePtr Root() const { return xmlDocGetRootElement(doc.get()); }
};

// A null doc is the sign of malformed text, so tests check it before they use Root(). The flags
// forbid network access and keep libxml2 from printing its own messages.
Parsed Parse(const std::string& text) {
    Parsed p;
    p.doc.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    return p;
}

// "<absent>" keeps a missing attribute apart from an empty one, which gives "". xmlGetProp returns
// a copy that the caller must release with xmlFree.
std::string Attr(xmlNodePtr node, const char* name) {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr) return "<absent>";
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// The content is the text of the node and its descendants run together, so <m>a<b/>c</m> gives
// "ac". It is a copy as well and is released here.
std::string Content(xmlNodePtr node) {
    xmlChar* v = xmlNodeGetContent(node);
    std::string s(v != nullptr ? reinterpret_cast<const char*>(v) : "");
    xmlFree(v);
    return s;
}

// Skips text nodes, among them the line breaks and blanks that indentation puts between elements;
// counts of children would be wrong with them.
std::vector<xmlNodePtr> ChildElements(xmlNodePtr node) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    }
    return out;
}

std::string Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

using Writer = int (*)(std::ostream&, const XMLDocType*, const XMLElement*, bool);

struct WriterCase {
    const char* name;
    Writer write;
    const char* encoding;
};

// WriteTree is the Latin-1 writer, although its name does not say so. A loop over this table puts
// both encodings through the same checks.
const WriterCase kWriters[] = {{"UTF8", WriteTreeUTF8, "UTF-8"}, {"Latin1", WriteTree, "ISO-8859-1"}};

// The writers report success as 0; failures come as exceptions, which pass through here to the
// test.
std::string WriteToString(Writer write, const XMLElement* root, bool declaration = true,
                          const XMLDocType* docType = nullptr) {
    std::ostringstream out;
    EXPECT_EQ(write(out, docType, root, declaration), 0);
    return out.str();
}

// A stream that accepts `limit` bytes and then fails.
class FailingBuf : public std::streambuf {
public:
    // No put area is ever set, so nothing is buffered here: single characters arrive in overflow
    // and blocks in xsputn, and both count against the same limit.
    explicit FailingBuf(std::size_t limit) : fLimit(limit) {}
    std::size_t Written() const { return fWritten; }

protected:
    // An eof argument carries no character, so it succeeds without counting. Returning eof at the
    // limit is what makes the ostream set its badbit.
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        if (fWritten >= fLimit) return traits_type::eof();
        ++fWritten;
        return ch;
    }
    // Takes as much as still fits and reports that number. With a limit of 10, a first block of
    // 100 bytes returns 10, and the ostream turns the short count into badbit.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        // Cannot wrap below zero: both functions stop at the limit, so fWritten stays at or below
        // fLimit.
        const std::size_t room = fLimit - fWritten;
        const std::size_t take = std::min(room, static_cast<std::size_t>(n));
        fWritten += take;
        return static_cast<std::streamsize>(take);
    }

private:
    std::size_t fLimit;
    std::size_t fWritten = 0;
};

// A tree large enough that the writer flushes to the stream several times.
std::unique_ptr<XMLElement> BigTree() {
    // An Item line has about 58 bytes, so 500 of them make some 29000. FailingStreamThrows asserts
    // more than 20000, which keeps its limit of 5000 well inside the document.
    std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
    for (int i = 0; i < 500; ++i) {
        XMLElement* e = XMLElement::Create("Item");
        e->AddAttribute("index", static_cast<double>(i));
        e->AddAttribute("text", "some text to fill the buffer");
        root->AddElement(e);
    }
    return root;
}

}  // namespace

// Texts that need escaping or encoding, and texts that must survive unchanged.
TEST(XMLWriter, TextAndAttributeValuesReadBackUnchanged) {
    // Chosen for what a parser would change if it stood unescaped: tabs and line ends in
    // attributes become blanks, a carriage return in text becomes a line feed, and "&amp;" would
    // be decoded to "&". The empty value must come back as "" and not as "<absent>".
    const std::vector<std::string> values = {
        "plain", "<tag> & \"quoted\" 'single'", "]]> --> <!-- <?pi?>", "tab\tline\nreturn\rend",
        "", "  leading and trailing  ", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "&amp; &#38; &lt;"};
    for (const WriterCase& w : kWriters) {
        for (const std::string& v : values) {
            SCOPED_TRACE(std::string(w.name) + ": [" + v + "]");
            std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
            root->AddAttribute("value", v);
            XMLElement* child = XMLElement::Create("Text");
            child->AddElement(XMLString::Create(v));
            root->AddElement(child);
            const std::string text = WriteToString(w.write, root.get());
            Parsed p = Parse(text);
            // ASSERT, because the lines below use the root node and would crash on a null
            // document.
            ASSERT_NE(p.doc, nullptr) << text;
            EXPECT_EQ(Attr(p.Root(), "value"), v);
            ASSERT_EQ(ChildElements(p.Root()).size(), 1u);
            EXPECT_EQ(Content(ChildElements(p.Root())[0]), v);
        }
    }
}

// The exact bytes: escaping, encoding and layout.
TEST(XMLWriter, ExactText) {
    // One tree shape serves all rows: Root with an optional attribute and a child Text with an
    // optional text. The Latin-1 column leaves out the declaration too, although that writer emits
    // it.
    struct Case {
        const char* what;
        std::string attribute;  // value of Root's attribute "v"; empty: none
        std::string text;       // text of Root's child Text; empty: no text
        const char* utf8;       // the document after the declaration line
        const char* latin1;
    };
    // Escaping depends on the place. In an attribute the double quote, tab, line feed and carriage
    // return are escaped; in text the quote, tab and line feed stay and the carriage return alone
    // becomes a reference. Latin-1 writes a character up to U+00FF as one byte and others as
    // decimal references: U+00E9 is the byte E9, U+03A9 is &#937; and U+0100 is &#256;.
    const Case cases[] = {
        {"markup in a value", "<a> & \"b\" 'c'", "",
         "<Root v=\"&lt;a&gt; &amp; &quot;b&quot; 'c'\">\n  <Text/>\n</Root>\n",
         "<Root v=\"&lt;a&gt; &amp; &quot;b&quot; 'c'\">\n  <Text/>\n</Root>\n"},
        {"blanks in a value", "t\tl\nr\r.", "", "<Root v=\"t&#9;l&#10;r&#13;.\">\n  <Text/>\n</Root>\n",
         "<Root v=\"t&#9;l&#10;r&#13;.\">\n  <Text/>\n</Root>\n"},
        {"markup and blanks in a text", "", "<a> & \"b\" 't'\tl\nr\r.",
         "<Root>\n  <Text>&lt;a&gt; &amp; \"b\" 't'\tl\nr&#13;.</Text>\n</Root>\n",
         "<Root>\n  <Text>&lt;a&gt; &amp; \"b\" 't'\tl\nr&#13;.</Text>\n</Root>\n"},
        {"characters outside ASCII", "\xC3\xA9\xCE\xA9\xF0\x9F\x98\x80", "\xC3\xBF\xC4\x80",
         "<Root v=\"\xC3\xA9\xCE\xA9\xF0\x9F\x98\x80\">\n  <Text>\xC3\xBF\xC4\x80</Text>\n</Root>\n",
         "<Root v=\"\xE9&#937;&#128512;\">\n  <Text>\xFF&#256;</Text>\n</Root>\n"},
        {"references stay text", "&amp;", "&#38;", "<Root v=\"&amp;amp;\">\n  <Text>&amp;#38;</Text>\n</Root>\n",
         "<Root v=\"&amp;amp;\">\n  <Text>&amp;#38;</Text>\n</Root>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
        if (!c.attribute.empty()) root->AddAttribute("v", c.attribute);
        XMLElement* child = XMLElement::Create("Text");
        // Without a text the child has no content and is written as <Text/>; adding an empty
        // string would give <Text></Text> instead.
        if (!c.text.empty()) child->AddElement(XMLString::Create(c.text));
        root->AddElement(child);
        EXPECT_EQ(WriteToString(WriteTreeUTF8, root.get(), false), c.utf8);
        // The declaration was not asked for, yet the Latin-1 writer puts it first, so it is
        // prepended to the expected text.
        EXPECT_EQ(WriteToString(WriteTree, root.get(), false),
                  std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") + c.latin1);
    }

    // Elements one per line, two blanks per level up to 60; an element
    // holding text keeps its content on one line, children included; an
    // empty text still makes an open and a close tag.
    std::unique_ptr<XMLElement> root(XMLElement::Create("R"));
    // Follows the innermost element, so that each new one nests inside the one before and the
    // chain reaches depth 32.
    XMLElement* deep = root.get();
    for (int level = 1; level <= 32; ++level) {
        XMLElement* next = XMLElement::Create("d");
        deep->AddElement(next);
        deep = next;
    }
    XMLElement* mixed = XMLElement::Create("m");
    mixed->AddElement(XMLString::Create("a"));
    // An element without text of its own, inside one that has text: it must stay on the line too,
    // since a line break there would become part of the mixed content.
    XMLElement* inner = XMLElement::Create("i");
    inner->AddElement(XMLElement::Create("j"));
    mixed->AddElement(inner);
    mixed->AddElement(XMLString::Create("b"));
    root->AddElement(mixed);
    XMLElement* empty = XMLElement::Create("e");
    empty->AddElement(XMLString::Create(""));
    root->AddElement(empty);
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE R SYSTEM \"r.dtd\">\n<R>\n";
    // Two blanks a level give 60 at level 30, and levels 31 and 32 stay at 60. Two levels beyond
    // the cap show that it holds. The innermost element has no content and closes itself.
    for (int level = 1; level <= 32; ++level) {
        expected += std::string(2 * static_cast<std::size_t>(std::min(level, 30)), ' ') + "<d" +
                    (level == 32 ? "/>\n" : ">\n");
    }
    // Closing tags start at level 31, because level 32 was written as one empty tag.
    for (int level = 31; level >= 1; --level) {
        expected += std::string(2 * static_cast<std::size_t>(std::min(level, 30)), ' ') + "</d>\n";
    }
    expected += "  <m>a<i><j/></i>b</m>\n  <e></e>\n</R>\n";
    XMLDocType docType("R", "r.dtd");
    EXPECT_EQ(WriteToString(WriteTreeUTF8, root.get(), true, &docType), expected);
}

TEST(XMLWriter, EncodingsAndDeclarations) {
    std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
    // The same two characters go into an attribute and a text, so one document covers both places.
    root->AddAttribute("v", "\xC3\xA9\xE2\x82\xAC");  // e-acute (in Latin-1), euro sign (not)
    root->AddElement(XMLString::Create("\xC3\xA9\xE2\x82\xAC"));

    const std::string utf8 = WriteToString(WriteTreeUTF8, root.get(), true);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(utf8.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << utf8;
    EXPECT_NE(utf8.find("\xC3\xA9\xE2\x82\xAC"), std::string::npos) << "UTF-8 text is written as is";

    const std::string latin1 = WriteToString(WriteTree, root.get(), true);
    EXPECT_EQ(latin1.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", 0), 0u) << latin1;
    // One document holds both forms: the raw byte E9 for the character Latin-1 has, and a
    // reference to 8364, U+20AC, for the one it lacks.
    EXPECT_NE(latin1.find("\xE9&#8364;"), std::string::npos) << latin1;
    // C3 and E2 are the lead bytes of the two characters in UTF-8; either one here would mean that
    // input bytes were copied without conversion.
    EXPECT_EQ(latin1.find('\xC3'), std::string::npos) << "no UTF-8 bytes in the Latin-1 document";
    for (char c : latin1) EXPECT_NE(c, '\xE2');

    // Without the declaration only the UTF-8 writer omits it: a Latin-1
    // document without one would be read as UTF-8.
    const std::string bare = WriteToString(WriteTreeUTF8, root.get(), false);
    EXPECT_EQ(bare.rfind("<Root", 0), 0u) << bare;
    // XML takes a document without a declaration as UTF-8, so the bare text still parses.
    EXPECT_NE(Parse(bare).doc, nullptr);
    const std::string latin1Bare = WriteToString(WriteTree, root.get(), false);
    EXPECT_EQ(latin1Bare.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
}

// The text returned whole is the text written, in both encodings, with and
// without a declaration and a document type.
TEST(XMLWriter, TreeTextIsTheWrittenText) {
    std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
    root->AddAttribute("a", std::string("<\"caf\xC3\xA9\" & \xCE\xA9>\t\n"));
    XMLElement* child = XMLElement::Create("Child");
    child->AddElement(XMLString::Create("x < y\r\n\xE2\x82\xAC"));
    root->AddElement(child);
    root->AddElement(XMLElement::Create("Empty"));
    const XMLDocType docType("Root", "root.dtd");
    // The cast gives both list entries one type; a bare nullptr beside &docType would leave the
    // list's element type undeduced. The two loops make four combinations, each compared in both
    // encodings.
    for (const XMLDocType* type : {static_cast<const XMLDocType*>(nullptr), &docType}) {
        for (bool declaration : {false, true}) {
            std::ostringstream latin1, utf8;
            WriteTree(latin1, type, root.get(), declaration);
            WriteTreeUTF8(utf8, type, root.get(), declaration);
            EXPECT_EQ(TreeText(type, root.get(), declaration), latin1.str());
            EXPECT_EQ(TreeTextUTF8(type, root.get(), declaration), utf8.str());
        }
    }
    // Without a root there is no document to return, so the call throws and does not give an empty
    // string.
    EXPECT_THROW(TreeTextUTF8(nullptr, nullptr, true), std::invalid_argument);
}

TEST(XMLWriter, DocumentType) {
    std::unique_ptr<XMLElement> root(XMLElement::Create("PMML"));
    XMLDocType withSystem("PMML", "pmml-3-1.dtd");
    const std::string text = WriteToString(WriteTreeUTF8, root.get(), true, &withSystem);
    EXPECT_NE(text.find("<!DOCTYPE PMML SYSTEM \"pmml-3-1.dtd\">"), std::string::npos) << text;
    EXPECT_NE(Parse(text).doc, nullptr);
    // An empty system identifier leaves out the SYSTEM part altogether; it does not write SYSTEM
    // "".
    XMLDocType bare("PMML", "");
    EXPECT_NE(WriteToString(WriteTree, root.get(), true, &bare).find("<!DOCTYPE PMML>"), std::string::npos);
}

TEST(XMLWriter, AttributeOrderIsInsertionOrderAndRepeatsReplaceInPlace) {
    std::unique_ptr<XMLElement> root(XMLElement::Create("PMML"));
    root->AddAttribute("version", "3.1");
    root->AddAttribute("xmlns", "http://www.dmg.org/PMML-3_1");
    root->AddAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    root->AddAttribute("zeta", 1.0);
    root->AddAttribute("alpha", "a");
    // Sets zeta a second time, after alpha: the value changes to 2 but the place before alpha
    // stays. Two attributes of one name would make the document malformed.
    root->AddAttribute("zeta", 2.0);
    const std::string text = WriteToString(WriteTreeUTF8, root.get());
    EXPECT_NE(text.find("<PMML version=\"3.1\" xmlns=\"http://www.dmg.org/PMML-3_1\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" zeta=\"2\" alpha=\"a\"/>"),
              std::string::npos)
        << text;
    // Six calls leave five attributes, because the repeated zeta replaced its first value.
    ASSERT_EQ(root->GetAttributes().size(), 5u);
    Parsed p = Parse(text);
    ASSERT_NE(p.doc, nullptr);
    EXPECT_EQ(Attr(p.Root(), "zeta"), "2");
}

TEST(XMLWriter, ChildrenKeepTheirOrderAndTextStaysExact) {
    std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
    const char* names[] = {"Header", "DataDictionary", "TransformationDictionary", "Model"};
    // AddElement returns the number of children after the addition, hence the 5 for Mixed after
    // these four.
    for (const char* n : names) EXPECT_GT(root->AddElement(XMLElement::Create(n)), 0);
    XMLElement* mixed = XMLElement::Create("Mixed");
    mixed->AddElement(XMLString::Create("a "));
    mixed->AddElement(XMLElement::Create("b"));
    mixed->AddElement(XMLString::Create(" c"));
    EXPECT_EQ(root->AddElement(mixed), 5);
    for (const WriterCase& w : kWriters) {
        Parsed p = Parse(WriteToString(w.write, root.get()));
        ASSERT_NE(p.doc, nullptr);
        std::vector<xmlNodePtr> kids = ChildElements(p.Root());
        ASSERT_EQ(kids.size(), 5u);
        // Root has no text, so its children are indented; ChildElements drops those blanks and the
        // indices match the order of insertion.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Name(kids[i]), names[i]);
        // Indentation must not leak into content that has text.
        EXPECT_EQ(Content(kids[4]), "a  c");
    }
}

// A node has one owner, which frees it. A second parent would free it twice, and a node below
// itself would form a cycle, so AddElement answers -1 and leaves the tree as it was.
TEST(XMLWriter, RefusesChildrenThatWouldBreakOwnership) {
    std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
    XMLElement* child = XMLElement::Create("Child");
    XMLElement* grandchild = XMLElement::Create("Grandchild");
    XMLString* text = XMLString::Create("t");
    EXPECT_EQ(root->AddElement(child), 1);
    EXPECT_EQ(child->AddElement(grandchild), 1);
    EXPECT_EQ(child->AddElement(text), 2);
    // Refused even though the parent is the same one: the child would be listed, and freed, twice.
    EXPECT_EQ(root->AddElement(child), -1) << "already owned";
    EXPECT_EQ(root->AddElement(text), -1) << "already owned";
    EXPECT_EQ(root->AddElement(root.get()), -1) << "itself";
    // The root has no owner, so a check for an existing parent does not catch this case. It takes
    // the chain of ancestors, from grandchild over child to root.
    EXPECT_EQ(grandchild->AddElement(root.get()), -1) << "an ancestor";
    // A bare nullptr would fit both overloads; the casts pick the one for elements and then the
    // one for strings.
    EXPECT_EQ(root->AddElement(static_cast<XMLElement*>(nullptr)), -1);
    EXPECT_EQ(root->AddElement(static_cast<XMLString*>(nullptr)), -1);
    // The refused calls left both lists alone: root still has child, and child has grandchild and
    // the text.
    EXPECT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(child->GetChildren().size(), 2u);
    // Destroying the root frees each node once (checked by the sanitizers).
}

TEST(XMLWriter, DoubleAttributes) {
    struct Case {
        double value;
        const char* text;
    };
    // Integral values are written without exponent or decimal point, and minus zero keeps its
    // sign. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal itself rounds
    // to ...992. NaN, INF and -INF are the spellings of XML Schema.
    const Case cases[] = {
        {3.0, "3"},
        {-2.0, "-2"},
        {0.0, "0"},
        {-0.0, "-0"},
        {150.0, "150"},
        {1e20, "100000000000000000000"},
        {9007199254740993.0, "9007199254740992"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {0.001, "0.001"},
        {1e-12, "1e-12"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.5e-300, "2.5e-300"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDouble(c.value), c.text);
        // The prefix shows that AppendDouble adds to the string and does not replace what it
        // holds.
        std::string appended = "x ";
        AppendDouble(appended, c.value);
        EXPECT_EQ(appended, std::string("x ") + c.text);
        std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
        root->AddAttribute("v", c.value);
        Parsed p = Parse(WriteToString(WriteTree, root.get()));
        ASSERT_NE(p.doc, nullptr);
        EXPECT_EQ(Attr(p.Root(), "v"), c.text);
    }
    // The largest magnitude gives the longest integer text: 309 digits and the minus sign make 310
    // characters.
    const std::string max = FormatDouble(-DBL_MAX);
    EXPECT_EQ(max.size(), 310u) << "a plain integer of 309 digits";
    EXPECT_EQ(max.find_first_not_of("-0123456789"), std::string::npos);
    EXPECT_EQ(std::strtod(max.c_str(), nullptr), -DBL_MAX);
}

// Every double reads back exactly; integral ones are plain integers and no
// other text with fewer significant digits would read back.
TEST(XMLWriter, DoublesAreShortestAndReadBackExactly) {
    // The seed is fixed, so a failing value comes up again in the next run.
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> small(-100000, 100000);
    for (int i = 0; i < 20000; ++i) {
        double x = 0.0;
        // Of four values one is an integer, one has up to three decimals and two are random bit
        // patterns, which reach very large, very small and subnormal numbers that a uniform range
        // would hardly hit.
        if (i % 4 == 0) {
            x = static_cast<double>(small(rng));
        } else if (i % 4 == 1) {
            x = static_cast<double>(small(rng)) / 1000.0;
        } else {
            const std::uint64_t b = bits(rng);
            std::memcpy(&x, &b, sizeof x);
            // Bit patterns may also be NaN or infinite; their texts are not decimal numbers and
            // have their own cases in DoubleAttributes.
            if (!std::isfinite(x)) continue;
        }
        const std::string s = FormatDouble(x);
        const double back = std::strtod(s.c_str(), nullptr);
        // Compares the bits, because == would take -0 and 0 as equal and miss a lost sign.
        ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << s;
        // Integral values leave here: written in full they may have more digits than needed. 1e20
        // takes 21 digits where one would do.
        if (x == std::trunc(x)) {
            ASSERT_EQ(s.find_first_not_of("-0123456789"), std::string::npos) << s;
            continue;
        }
        // Significant digits of s against the fewest that %.*g needs.
        std::string mantissa = s.substr(0, s.find('e'));
        // Counts the significant digits: the exponent is cut off, then sign, point and leading
        // zeros. "0.001" leaves "0001" and then "1", so one digit.
        std::string digits;
        for (char ch : mantissa) {
            if (ch >= '0' && ch <= '9') digits += ch;
        }
        digits.erase(0, digits.find_first_not_of('0'));
        // Tries precisions from 1 up until the text reads back as x. If 16 digits fail the loop
        // ends at 17, which is enough for any double. For 1/3 it stops at 16.
        int fewest = 1;
        for (; fewest < 17; ++fewest) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*g", fewest, x);
            if (std::strtod(buf, nullptr) == x) break;
        }
        ASSERT_EQ(static_cast<int>(digits.size()), fewest) << s;
    }
}

TEST(XMLWriter, FailingStreamThrows) {
    std::unique_ptr<XMLElement> root = BigTree();
    std::ostringstream full;
    // Written once in full to learn the size. The tree is plain ASCII and the Latin-1 declaration
    // is longer, so one byte less than this is too little for both writers.
    WriteTreeUTF8(full, nullptr, root.get(), true);
    ASSERT_GT(full.str().size(), 20000u);
    for (const WriterCase& w : kWriters) {
        // Covers a failure on the first byte, inside the declaration, in the middle of the tree
        // and on the last byte, where the error may show no earlier than the final flush.
        for (std::size_t limit : {std::size_t{0}, std::size_t{10}, std::size_t{5000}, full.str().size() - 1}) {
            SCOPED_TRACE(std::string(w.name) + " limit " + std::to_string(limit));
            FailingBuf buf(limit);
            std::ostream out(&buf);
            // The stream's exception mask is empty, so the stream itself just sets badbit; the
            // writer has to notice that and throw.
            EXPECT_THROW(w.write(out, nullptr, root.get(), true), std::ios_base::failure);
        }
        // A stream that throws by itself: its exception comes through.
        FailingBuf buf(100);
        std::ostream out(&buf);
        out.exceptions(std::ios_base::badbit);
        EXPECT_THROW(w.write(out, nullptr, root.get(), true), std::ios_base::failure);
        // A stream that is already bad.
        std::ostringstream bad;
        bad.setstate(std::ios_base::badbit);
        // The string buffer could take the bytes, so the state the stream arrives in must be
        // enough to make the writer throw.
        EXPECT_THROW(w.write(bad, nullptr, root.get(), true), std::ios_base::failure);
    }
}

TEST(XMLWriter, RefusesWhatCannotBeWellFormedBeforeWritingAnything) {
    // One bad part a row, the others being valid, so that the refusal can come from that part
    // alone. latin1Only marks trees that the UTF-8 writer must accept.
    struct Case {
        const char* what;
        std::string element;
        std::string attrName;
        std::string attrValue;
        std::string text;
        bool latin1Only;
    };
    // C0 AF is a two-byte form of "/", which must take one byte, and ED A0 80 encodes the
    // surrogate U+D800. The last row is refused in Latin-1 because a name, unlike a value, cannot
    // hold a character reference.
    const Case cases[] = {
        {"element name starting with a digit", "1abc", "a", "v", "t", false},
        {"element name with a blank", "a b", "a", "v", "t", false},
        {"empty attribute name", "e", "", "v", "t", false},
        {"attribute name with '='", "e", "a=b", "v", "t", false},
        {"control character in a value", "e", "a", "x\x01y", "t", false},
        {"invalid UTF-8 in a text", "e", "a", "v", "\xFF", false},
        {"truncated UTF-8 sequence", "e", "a", "\xC3", "t", false},
        {"overlong UTF-8 form", "e", "a", "\xC0\xAF", "t", false},
        {"UTF-8 surrogate", "e", "a", "\xED\xA0\x80", "t", false},
        {"name outside Latin-1", "\xCE\xA9mega", "a", "v", "t", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Building the tree accepts the bad names and values; they are refused when the tree is
        // written.
        XMLElement* inner = XMLElement::Create(c.element);
        inner->AddAttribute(c.attrName, c.attrValue);
        inner->AddElement(XMLString::Create(c.text));
        std::unique_ptr<XMLElement> root(XMLElement::Create("Root"));
        // The bad element sits below a good Root. A writer that checked as it went could have sent
        // Root's start tag already, so the empty streams below show that the whole tree is checked
        // first.
        root->AddElement(inner);
        EXPECT_THROW(TreeText(nullptr, root.get(), true), std::invalid_argument);
        if (!c.latin1Only) {
            EXPECT_THROW(TreeTextUTF8(nullptr, root.get(), true), std::invalid_argument);
        }
        std::ostringstream latin1;
        EXPECT_THROW(WriteTree(latin1, nullptr, root.get(), true), std::invalid_argument);
        EXPECT_TRUE(latin1.str().empty());
        std::ostringstream utf8;
        if (c.latin1Only) {
            // The counterpart of the Latin-1 refusal: the same name is fine in UTF-8, and the
            // document parses.
            EXPECT_NO_THROW(WriteTreeUTF8(utf8, nullptr, root.get(), true));
            EXPECT_NE(Parse(utf8.str()).doc, nullptr);
        } else {
            EXPECT_THROW(WriteTreeUTF8(utf8, nullptr, root.get(), true), std::invalid_argument);
            EXPECT_TRUE(utf8.str().empty());
        }
    }
    std::ostringstream out;
    // A null root is refused in the same way, before the declaration reaches the stream.
    EXPECT_THROW(WriteTreeUTF8(out, nullptr, nullptr, true), std::invalid_argument);
    EXPECT_TRUE(out.str().empty());
}
