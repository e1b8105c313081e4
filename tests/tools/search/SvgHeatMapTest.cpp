// The heat map of `tune --plot` as a class: its SVG parsed back.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tools/search/SvgHeatMap.h"

namespace {

// The elements of a parsed SVG document with their class, text and bold flag.
struct Element {
    std::string name, klass, text;
    bool bold = false;
};

// Walks the tree with an explicit stack and returns the elements in document order, on which the
// order checks in the tests rely. A document that fails to parse records a test failure and yields
// an empty list.
std::vector<Element> Parse(const std::string& svg) {
    std::vector<Element> elements;
    xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr) << "not well-formed";
    if (doc == nullptr) return elements;
    std::vector<const xmlNode*> pending{xmlDocGetRootElement(doc)};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        // Children are pushed last to first, so the first child is popped first and its whole
        // subtree comes before its next sibling.
        for (const xmlNode* child = node->last; child != nullptr; child = child->prev) pending.push_back(child);
        if (node->type != XML_ELEMENT_NODE) continue;
        Element e;
        e.name = reinterpret_cast<const char*>(node->name);
        // libxml2 returns newly allocated strings here, or null for an absent attribute, so all
        // three are copied into the element and then freed.
        xmlChar* cls = xmlGetProp(node, reinterpret_cast<const xmlChar*>("class"));
        xmlChar* weight = xmlGetProp(node, reinterpret_cast<const xmlChar*>("font-weight"));
        xmlChar* content = xmlNodeGetContent(node);
        e.klass = cls ? reinterpret_cast<const char*>(cls) : "";
        e.bold = weight != nullptr && std::string(reinterpret_cast<const char*>(weight)) == "bold";
        // The content covers text in nested elements too, so an enclosing element also carries the
        // texts of its descendants.
        e.text = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(cls);
        xmlFree(weight);
        xmlFree(content);
        elements.push_back(e);
    }
    xmlFreeDoc(doc);
    return elements;
}

// Matches the whole class attribute, so an element with several classes is found only under the
// full string. The result keeps document order.
std::vector<std::string> Texts(const std::vector<Element>& elements, const std::string& name, const std::string& klass) {
    std::vector<std::string> texts;
    for (const Element& e : elements) {
        if (e.name == name && e.klass == klass) texts.push_back(e.text);
    }
    return texts;
}

TEST(SvgHeatMapTest, CellsShowTheirValuesTheBestBoldTicksAsGivenAndTheFootnoteOnlyOnFailure) {
    // C 1, 4, 16 by gamma 2^-1, 2^1; cell (C 4, gamma 2^1) failed, (C 16, gamma 2^-1) is the best.
    std::vector<SvgHeatMap::Cell> cells(6);
    // Index i stands for C number i / 2 and gamma number i % 2: i = 3 is C 4 with gamma 2^1, and i
    // = 4 is C 16 with gamma 2^-1.
    const double scores[] = {0.5, 0.61, 0.7, 0.0, 0.95, 0.8};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].score = scores[i];
        cells[i].hasScore = i != 3;
        cells[i].note = "\u03b5 " + std::to_string(i);
    }
    for (bool failure : {true, false}) {
        std::vector<SvgHeatMap::Cell> shown = cells;
        // In the second pass the same cell counts as scored with 0.0, which shows that hasScore
        // and not the number marks a failure.
        if (!failure) shown[3].hasScore = true;
        // The C values are passed out of order, with the cells grouped by C in that same order and
        // gamma running fastest. The best cell, shown[4], therefore sits at position 0.
        SvgHeatMap map({16, 1, 4}, {0.5, 2}, {shown[4], shown[5], shown[0], shown[1], shown[2], shown[3]}, 0);
        map.xTicks = {"16", "1", "4"};
        map.yTicks = {"2^-1", "2^1"};
        std::ostringstream svg;
        map.Write(svg);
        const std::vector<Element> elements = Parse(svg.str());

        EXPECT_EQ(Texts(elements, "rect", "cell").size(), 6u);
        std::vector<std::string> values = Texts(elements, "text", "value");
        std::sort(values.begin(), values.end());
        std::vector<std::string> expected{"0.5000", "0.6100", "0.7000", "0.8000", "0.9500"};
        // As the smallest string it goes to the front, which keeps the expected list sorted like
        // the values.
        if (!failure) expected.insert(expected.begin(), "0.0000");
        EXPECT_EQ(values, expected);
        // A failed cell shows neither value nor note, so both counts are 5 with the failure and 6
        // without.
        EXPECT_EQ(Texts(elements, "text", "note").size(), expected.size());
        std::vector<std::string> bold;
        for (const Element& e : elements) {
            if (e.bold) bold.push_back(e.text);
        }
        // Nothing but the value and the note of the best cell may be bold, the value coming first
        // in the document.
        EXPECT_EQ(bold, (std::vector<std::string>{"0.9500", "\u03b5 4"}));
        EXPECT_EQ(Texts(elements, "rect", "best").size(), 1u);
        // Axis labels left to right and bottom to top, as given.
        EXPECT_EQ(Texts(elements, "text", "axis-tick"), (std::vector<std::string>{"1", "4", "16", "2^-1", "2^1"}));
        const std::vector<std::string> ticks = Texts(elements, "text", "tick");
        EXPECT_GE(ticks.size(), 3u);
        EXPECT_LE(ticks.size(), 5u);
        const std::vector<std::string> footnote = Texts(elements, "text", "footnote");
        // The footnote element is there in both passes; only the sentence about grey cells depends
        // on the failure.
        ASSERT_EQ(footnote.size(), 1u);
        EXPECT_EQ(footnote[0].find("Grey: the build failed") != std::string::npos, failure) << footnote[0];
    }
}

// All scores equal give a range of zero width. ScaleTicks returns a single tick for such a range,
// as the case 5 to 5 below shows, so three ticks or more need a range wider than the scores
// themselves.
TEST(SvgHeatMapTest, OneScoreEverywhereStillGetsAColourBarWithTicksAroundIt) {
    std::vector<SvgHeatMap::Cell> cells(4);
    for (SvgHeatMap::Cell& c : cells) {
        c.score = 1.0;
        c.hasScore = true;
    }
    SvgHeatMap map({1, 10}, {0.1, 1}, cells, 0);
    std::ostringstream svg;
    map.Write(svg);
    const std::vector<Element> elements = Parse(svg.str());
    const std::vector<std::string> ticks = Texts(elements, "text", "tick");
    EXPECT_GE(ticks.size(), 3u) << svg.str();
    EXPECT_LE(ticks.size(), 5u) << svg.str();
    // The common score itself must be among the ticks, written in short form as 1, while the cells
    // show 1.0000.
    EXPECT_NE(std::find(ticks.begin(), ticks.end(), "1"), ticks.end()) << svg.str();
    EXPECT_EQ(Texts(elements, "text", "value"), std::vector<std::string>(4, "1.0000"));
}

TEST(SvgHeatMapTest, ColourBarTicksAreThreeToFiveRoundValuesWithinTheRange) {
    struct Case {
        double low, high;
        std::vector<double> ticks;
    };
    // The expected lists fit the coarsest step of 1, 2, 2.5 or 5 times a power of ten that leaves
    // at least three ticks. For 3250 to 3600 a step of 200 would leave only 3400 and 3600, so the
    // step is 100. A range of zero width gives its one value.
    const std::vector<Case> cases = {
        {0.92, 0.9667, {0.92, 0.94, 0.96}},
        {0.0, 1.0, {0.0, 0.5, 1.0}},
        {3250, 3600, {3300, 3400, 3500, 3600}},
        {-0.31, 0.49, {-0.25, 0.0, 0.25}},
        {0.0036, 0.4905, {0.1, 0.2, 0.3, 0.4}},
        {5, 5, {5}},
    };
    for (const Case& c : cases) {
        const std::vector<double> ticks = SvgHeatMap::ScaleTicks(c.low, c.high);
        // The sizes must agree before the loop, which indexes both lists.
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.low;
    }
    // Any range: 3 to 5 ticks inside it.
    for (double low = -3.0; low < 3.0; low += 0.37) {
        for (double span : {1e-6, 0.013, 0.31, 7.0, 1234.5}) {
            const std::vector<double> ticks = SvgHeatMap::ScaleTicks(low, low + span);
            EXPECT_GE(ticks.size(), 3u) << low << " " << span;
            EXPECT_LE(ticks.size(), 5u) << low << " " << span;
            for (double t : ticks) {
                // The tolerance grows with the span, as rounding may put a tick at the edge
                // slightly outside the range.
                EXPECT_GE(t, low - 1e-9 * span);
                EXPECT_LE(t, low + span + 1e-9 * span);
            }
        }
    }
}

}  // namespace
