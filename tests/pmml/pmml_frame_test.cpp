// The document frame: root, header, data fields, writer choice, number text.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ctime>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pmml/PMMLExporter.h"
#include "pmml/PmmlFixtures.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanXML.h"

using ZANXML_NAMESPACE::XMLElement;
using ZANXML_NAMESPACE::XMLNode;
using ZANXML_NAMESPACE::XMLString;

using pmmltest::OtherTypeVar;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Text and other nodes among the children are skipped, so the positions used by the tests count
// elements only. The pointers refer into the tree and are usable only while it exists.
std::vector<const XMLElement*> Elements(const XMLElement* e) {
    std::vector<const XMLElement*> out;
    for (const XMLNode* n : e->GetChildren()) {
        if (const auto* c = dynamic_cast<const XMLElement*>(n)) out.push_back(c);
    }
    return out;
}

// Strings are joined from the direct children alone; text inside nested elements is not included.
std::string TextOf(const XMLElement* e) {
    std::string text;
    for (const XMLNode* n : e->GetChildren()) {
        if (const auto* s = dynamic_cast<const XMLString*>(n)) text += s->GetText();
    }
    return text;
}

TEST(PMMLExporterFrame, RootCarriesVersionAndNamespacesInOrder) {
    // Null options are allowed and select the defaults. CreateHeader is not called here, so the
    // Header found below shows that AssembleDocument supplies one by itself.
    PMMLExporter exporter(nullptr);
    exporter.AssembleDocument();
    const XMLElement* root = exporter.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "PMML");
    // The attributes are compared as a list, so their order matters as well as their values.
    const Attributes expected{{"version", "3.1"},
                              {"xmlns", "http://www.dmg.org/PMML-3_1"},
                              {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                              {"xsi:schemaLocation", "http://www.dmg.org/PMML-3_1 pmml-3-1.xsd"}};
    EXPECT_EQ(root->GetAttributes(), expected);
    // Nothing but the header exists, so nothing else is attached.
    ASSERT_EQ(Elements(root).size(), 1u);
    EXPECT_EQ(Elements(root)[0]->GetName(), "Header");
}

// The options are passed on only when withOptions is set; otherwise the exporter gets null. The
// last three strings are the texts expected in the document.
struct HeaderCase {
    // This text becomes part of the test name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* what;
    bool withOptions;
    PMMLHeaderOptions options;
    std::string copyright, name, version;
};

// GoogleTest finds this function through the type of its argument and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class PMMLExporterHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PMMLExporterHeader, EmptyOptionsSelectDefaults) {
    const HeaderCase& c = GetParam();
    PMMLExporter exporter(c.withOptions ? &c.options : nullptr);
    exporter.AssembleDocument();
    const XMLElement* header = Elements(exporter.GetRoot())[0];
    EXPECT_EQ(header->GetAttributes(), (Attributes{{"copyright", c.copyright}}));
    const auto children = Elements(header);
    // Stopping here on a wrong count protects the indexing of both children below. Application has
    // to come before Timestamp.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetName(), "Application");
    EXPECT_EQ(children[0]->GetAttributes(), (Attributes{{"name", c.name}, {"version", c.version}}));
    EXPECT_EQ(children[1]->GetName(), "Timestamp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PMMLExporterHeader,
    ::testing::Values(
        HeaderCase{"null", false, {}, "Copyright (c) Norvane", "Norvane Support Vector Machine Component", "1.0"},
        HeaderCase{"nameOnly", true, {false, "Host", "", ""}, "Copyright (c) Norvane", "Host", "1.0"},
        HeaderCase{"all", true, {true, "Host", "2.5", "(c) Host Ltd"}, "(c) Host Ltd", "Host", "2.5"}),
    [](const auto& tp) { return std::string(tp.param.what); });

TEST(PMMLExporterFrame, TimestampIsTheRuntimesTwentyFourCharacterForm) {
    // The runtime's own form of the time before and after building the header.
    auto asctimeText = [](std::time_t t) {
        // Both library calls return pointers to static storage, so the text is copied into a
        // string at once. asctime ends its text with a newline, which is removed to leave 24
        // characters.
        std::string s = std::asctime(std::localtime(&t));
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    };
    // The second may change while the text is being made, so the clock is read on both sides and a
    // match with either reading is accepted.
    const std::time_t before = std::time(nullptr);
    const std::string text = PMMLExporter::TimestampText();
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Www Mmm dd hh:mm:ss yyyy, the day padded with a blank.
    const std::string days = "Sun Mon Tue Wed Thu Fri Sat";
    const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    // The same length is tested again with ASSERT because the substrings and the loop below index
    // up to character 23.
    ASSERT_EQ(text.size(), 24u);
    EXPECT_NE(days.find(text.substr(0, 3)), std::string::npos) << text;
    EXPECT_NE(months.find(text.substr(4, 3)), std::string::npos) << text;
    // In this pattern an underscore accepts any character, d needs a digit, and D takes a digit or
    // a blank. Other characters, the blanks and colons, must match exactly. The underscores cover
    // the names already looked up above.
    const std::string shape = "___ ___ Dd dd:dd:dd dddd";
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const char s = shape[k], t = text[k];
        const bool digit = t >= '0' && t <= '9';
        const bool fits = s == 'd' ? digit : s == 'D' ? (digit || t == ' ') : (s == '_' || t == s);
        EXPECT_TRUE(fits) << text << " at " << k;
    }
    EXPECT_TRUE(text == asctimeText(before) || text == asctimeText(after)) << text;

    // Here the header is requested explicitly before assembly. Its second child is the Timestamp,
    // whose text must have the same length as that of the static function.
    PMMLExporter exporter(nullptr);
    exporter.CreateHeader();
    exporter.AssembleDocument();
    const XMLElement* timestamp = Elements(Elements(exporter.GetRoot())[0])[1];
    EXPECT_EQ(TextOf(timestamp).size(), 24u);
}

TEST(PMMLExporterFrame, WriteUTF8ChoosesTheWriter) {
    PMMLHeaderOptions options;
    // The escapes are UTF-8 bytes. The hexadecimal escape ends before the r of rich because r is
    // not a hexadecimal digit; a following letter from a to f would be read as part of it.
    options.applicationName = "Z\xC3\xBCrich \xE2\x82\xAC";  // u-umlaut and the euro sign
    for (bool utf8 : {false, true}) {
        // The flag is set before the exporter is constructed, and each pass has its own exporter
        // and stream.
        options.writeUTF8 = utf8;
        PMMLExporter exporter(&options);
        exporter.AssembleDocument();
        std::ostringstream out;
        exporter.WriteDocument(out);
        const std::string text = out.str();
        if (utf8) {
            EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
            EXPECT_NE(text.find("Z\xC3\xBCrich \xE2\x82\xAC"), std::string::npos);
        } else {
            // ISO-8859-1 holds the u-umlaut in one byte, so its two-byte UTF-8 form must be gone.
            // The euro sign is not in that character set and appears as a character reference:
            // U+20AC is 8364 in decimal.
            EXPECT_NE(text.find("encoding=\"ISO-8859-1\""), std::string::npos);
            EXPECT_EQ(text.find("\xC3\xBC"), std::string::npos);
            EXPECT_NE(text.find("&#8364;"), std::string::npos);
        }
    }
}

// --- data fields ---------------------------------------------------------

struct FieldCase {
    const char* what;
    // A function pointer is kept rather than a variable, so each run builds a new one and the
    // table has no object to own.
    std::unique_ptr<IZanVariable> (*make)();
    Attributes attributes;
    std::vector<Attributes> children;  // every child's attributes, in order
    // This list runs parallel to the children above and must have the same length, since the test
    // indexes both with one counter.
    std::vector<std::string> childNames;
    // In these cases the roles 1 and 2 collect their values here, while for roles 3 and 4 the list
    // stays empty.
    std::vector<std::string> targetCategories;
};

// No label is set, so the expected attributes have no displayName.
std::unique_ptr<IZanVariable> PlainContinuous() { return std::make_unique<ZanContVar>("x", 4, 0.0, 1.0); }

// Three values, three labels and a category count of 3 all agree. The empty middle label is then
// still written, as an empty displayValue.
std::unique_ptr<IZanVariable> StringTargetThreeLabels() {
    auto v = std::make_unique<ZanCatVar>("t", 2, std::vector<std::string>{}, false);
    v->ValueInfo().SetValues({"a", "b", "c"}, {"la", "", "lc"});
    v->SetNumOfCategories(3);
    return v;
}

// The category count is 2 although there are three values. All three values are still exported and
// collected as target categories, but none of them carries its label.
std::unique_ptr<IZanVariable> StringTargetTwoCategories() {
    auto v = std::make_unique<ZanCatVar>("t", 1, std::vector<std::string>{}, false);
    v->ValueInfo().SetValues({"a", "b", "c"}, {"la", "lb", "lc"});
    v->SetNumOfCategories(2);
    return v;
}

// Only the first of two values has a label, so the second is written without a displayValue rather
// than with an empty one. The true passed to the constructor gives data type double.
std::unique_ptr<IZanVariable> NumericPredictorShortLabels() {
    auto v = std::make_unique<ZanCatVar>("n", 4, std::vector<std::string>{}, true);
    v->ValueInfo().SetValues({"1", "2"}, {"one"});
    v->SetNumOfCategories(2);
    v->SetLabel("Number");
    return v;
}

// For missing values an empty label is left out altogether, unlike the empty label of a category.
// The numbers go through the short text form, so 99.0 becomes 99.
std::unique_ptr<IZanVariable> NumericMissingUnlabelled() {
    auto v = std::make_unique<ZanContVar>("m", 4, 0.0, 100.0);
    v->ValueInfo().SetNumMissingValues({99.0, -1.5}, {"", "refused"});
    return v;
}

// Both kinds of missing value are set, but only the string ones are expected; the 7 must not
// appear among the children.
std::unique_ptr<IZanVariable> StringMissingWinsOverNumeric() {
    auto v = std::make_unique<ZanCatVar>("s", 3, std::vector<std::string>{"x"}, false);
    v->ValueInfo().SetNumMissingValues({7.0});
    v->ValueInfo().SetStrMissingValues({"?", "NA"}, {"unknown", ""});
    return v;
}

// A lower end of -DBL_MAX means that the range has no lower bound, so only the upper extension is
// written.
std::unique_ptr<IZanVariable> InvalidRangeOpenBelow() {
    auto v = std::make_unique<ZanContVar>("r", 4, 0.0, 1.0);
    v->ValueInfo().SetInvalidRange(-DBL_MAX, 0.0);
    return v;
}

// Both ends are finite, which gives two extensions, the lower one first.
std::unique_ptr<IZanVariable> InvalidRangeBothEnds() {
    auto v = std::make_unique<ZanContVar>("r", 4, 0.0, 1.0);
    v->ValueInfo().SetInvalidRange(-2.5, 10.0);
    return v;
}

// NaN is not the open-end value, so it is written, as the text NaN. The upper end of DBL_MAX
// counts as open and is left out.
std::unique_ptr<IZanVariable> InvalidRangeNaN() {
    auto v = std::make_unique<ZanContVar>("r", 4, 0.0, 1.0);
    v->ValueInfo().SetInvalidRange(std::nan(""), DBL_MAX);
    return v;
}

// One variable has all the kinds of child at once, which fixes their order relative to one
// another.
std::unique_ptr<IZanVariable> CategoriesMissingAndInvalidRange() {
    auto v = std::make_unique<ZanCatVar>("k", 4, std::vector<std::string>{"p", "q"}, true);
    v->ValueInfo().SetNumMissingValues({9.0}, {"none"});
    v->ValueInfo().SetInvalidRange(5.0, 6.0);
    return v;
}

// An unknown type code leaves the name and the label but no optype or dataType, and the variable
// is still exported without an error.
std::unique_ptr<IZanVariable> OtherType() {
    auto v = std::make_unique<OtherTypeVar>("o", 3);
    v->SetLabel("Other");
    return v;
}


void PrintTo(const FieldCase* c, std::ostream* os) { *os << c->what; }

// The parameters are pointers into the case table, which lives as long as the program, so no case
// is copied.
class PMMLExporterDataField : public ::testing::TestWithParam<const FieldCase*> {};

TEST_P(PMMLExporterDataField, AttributesChildrenAndTargetCategories) {
    const FieldCase& c = *GetParam();
    const std::unique_ptr<IZanVariable> var = c.make();
    PMMLExporter exporter(nullptr);
    // The returned element is not attached to a document here, so the test takes ownership of it
    // and frees it.
    std::unique_ptr<XMLElement> field(exporter.CreateDataField(var.get()));
    EXPECT_EQ(field->GetName(), "DataField");
    EXPECT_EQ(field->GetAttributes(), c.attributes);
    const auto children = Elements(field.get());
    // A wrong count ends the test before the expected lists are indexed past their end.
    ASSERT_EQ(children.size(), c.children.size());
    for (std::size_t k = 0; k < children.size(); ++k) {
        EXPECT_EQ(children[k]->GetName(), c.childNames[k]) << k;
        EXPECT_EQ(children[k]->GetAttributes(), c.children[k]) << k;
        EXPECT_TRUE(Elements(children[k]).empty());
    }
    // The exporter is new for each case, so the categories it holds can come only from this one
    // field.
    EXPECT_EQ(exporter.GetTargetCategories(), c.targetCategories);
}

// Each entry gives the case name, the maker, the attributes of the field, the attributes of its
// children, the names of those children, and the target categories. An empty pair of braces means
// that none are expected.
const FieldCase kFieldCases[] = {
    {"continuousPlain", PlainContinuous, {{"name", "x"}, {"optype", "continuous"}, {"dataType", "double"}}, {}, {}, {}},
    {"stringTargetLabelled",
     StringTargetThreeLabels,
     {{"name", "t"}, {"optype", "categorical"}, {"dataType", "string"}},
     {{{"value", "a"}, {"displayValue", "la"}, {"property", "valid"}},
      {{"value", "b"}, {"displayValue", ""}, {"property", "valid"}},
      {{"value", "c"}, {"displayValue", "lc"}, {"property", "valid"}}},
     {"Value", "Value", "Value"},
     {"a", "b", "c"}},
    {"valuesBeyondCategories",
     StringTargetTwoCategories,
     {{"name", "t"}, {"optype", "categorical"}, {"dataType", "string"}},
     {{{"value", "a"}, {"property", "valid"}}, {{"value", "b"}, {"property", "valid"}}, {{"value", "c"}, {"property", "valid"}}},
     {"Value", "Value", "Value"},
     {"a", "b", "c"}},
    {"numericShortLabels",
     NumericPredictorShortLabels,
     {{"name", "n"}, {"displayName", "Number"}, {"optype", "categorical"}, {"dataType", "double"}},
     {{{"value", "1"}, {"displayValue", "one"}, {"property", "valid"}}, {{"value", "2"}, {"property", "valid"}}},
     {"Value", "Value"},
     {}},
    {"numericMissing",
     NumericMissingUnlabelled,
     {{"name", "m"}, {"optype", "continuous"}, {"dataType", "double"}},
     {{{"value", "99"}, {"property", "missing"}}, {{"value", "-1.5"}, {"displayValue", "refused"}, {"property", "missing"}}},
     {"Value", "Value"},
     {}},
    {"stringMissingFirst",
     StringMissingWinsOverNumeric,
     {{"name", "s"}, {"optype", "categorical"}, {"dataType", "string"}},
     {{{"value", "x"}, {"property", "valid"}},
      {{"value", "?"}, {"displayValue", "unknown"}, {"property", "missing"}},
      {{"value", "NA"}, {"property", "missing"}}},
     {"Value", "Value", "Value"},
     {}},
    {"invalidRangeOpenBelow",
     InvalidRangeOpenBelow,
     {{"name", "r"}, {"optype", "continuous"}, {"dataType", "double"}},
     {{{"extender", "Norvane"}, {"name", "invalidRangeUpper"}, {"value", "0"}}},
     {"Extension"},
     {}},
    {"invalidRangeBoth",
     InvalidRangeBothEnds,
     {{"name", "r"}, {"optype", "continuous"}, {"dataType", "double"}},
     {{{"extender", "Norvane"}, {"name", "invalidRangeLower"}, {"value", "-2.5"}},
      {{"extender", "Norvane"}, {"name", "invalidRangeUpper"}, {"value", "10"}}},
     {"Extension", "Extension"},
     {}},
    {"invalidRangeNaN",
     InvalidRangeNaN,
     {{"name", "r"}, {"optype", "continuous"}, {"dataType", "double"}},
     {{{"extender", "Norvane"}, {"name", "invalidRangeLower"}, {"value", "NaN"}}},
     {"Extension"},
     {}},
    // Categories, then missing values, then the invalid-range extensions.
    {"allChildKinds",
     CategoriesMissingAndInvalidRange,
     {{"name", "k"}, {"optype", "categorical"}, {"dataType", "double"}},
     {{{"value", "p"}, {"property", "valid"}},
      {{"value", "q"}, {"property", "valid"}},
      {{"value", "9"}, {"displayValue", "none"}, {"property", "missing"}},
      {{"extender", "Norvane"}, {"name", "invalidRangeLower"}, {"value", "5"}},
      {{"extender", "Norvane"}, {"name", "invalidRangeUpper"}, {"value", "6"}}},
     {"Value", "Value", "Value", "Extension", "Extension"},
     {}},
    {"otherTypeCode", OtherType, {{"name", "o"}, {"displayName", "Other"}}, {}, {}, {}},
};

// The function called in place gathers the address of each entry, so a case added to the table is
// run without a change here. The second function takes the test name from the entry.
INSTANTIATE_TEST_SUITE_P(Cases, PMMLExporterDataField, ::testing::ValuesIn([] {
                             std::vector<const FieldCase*> all;
                             for (const FieldCase& c : kFieldCases) all.push_back(&c);
                             return all;
                         }()),
                         [](const auto& tp) { return std::string(tp.param->what); });

// --- number text ---------------------------------------------------------

TEST(PMMLExporterNumberText, SixSignificantDigitsInGeneralForm) {
    // The general form changes to an exponent below 1e-4 and from 1e6 upwards. So 0.0001 and
    // 123456 stay plain, while 1e-05 and 1234567 do not, the latter rounded to 1.23457e+06.
    // Trailing zeros are dropped, which makes 1.0 print as 1.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},          {0.5, "0.5"},           {-0.7, "-0.7"},           {0.25, "0.25"},
        {1e-05, "1e-05"},    {0.0001, "0.0001"},     {123456.0, "123456"},     {1234567.0, "1.23457e+06"},
        {1.234567891, "1.23457"}, {100.0, "100"},    {0.0, "0"},               {-2.5e-7, "-2.5e-07"}};
    for (const auto& c : cases) EXPECT_EQ(PMMLExporter::NumberText(c.first), c.second) << c.first;
    // A whole number of type long long is written as plain digits.
    EXPECT_EQ(PMMLExporter::NumberText(12LL), "12");
}

// A locale with a decimal comma and digit grouping.
struct CommaPunct : std::numpunct<char> {
    // Under these rules a stream that follows the global locale would write 1234.5 as 1.234,5, so
    // either a comma or a grouping point in the result would give the locale away.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one character with the value 3, not the digit, and means groups of three
    // digits.
    std::string do_grouping() const override { return "\3"; }
};

TEST(PMMLExporterNumberText, GlobalLocaleDoesNotReachTheText) {
    // The locale takes ownership of the facet, so there is no delete. Setting the global locale
    // returns the earlier one, which is kept for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string a = PMMLExporter::NumberText(1234.5);
    const std::string b = PMMLExporter::NumberText(0.25);
    // The earlier locale is put back before the comparisons, so neither their messages nor later
    // tests run under the changed one.
    std::locale::global(previous);
    EXPECT_EQ(a, "1234.5");
    EXPECT_EQ(b, "0.25");
}

}  // namespace
