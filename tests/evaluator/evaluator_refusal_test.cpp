// Documents with values the library never writes (a kernel parameter out of
// range, a number that is not finite) are refused with the line and the
// attribute; the extremes the library does write are read.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "evaluator/SVMDocumentReader.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/Generators.h"

namespace {

// A document the library wrote for the kernel, of a classifier or a regressor.
const std::string& Document(SVMConst::KernelFunctionType kernel, bool regression) {
    // Training and export run once for each pair of kernel and model kind; later rows reuse the
    // text.
    static std::map<std::pair<int, bool>, std::string> documents;
    // Creates an empty entry on the first request, and the empty text marks a document not yet
    // made. Map entries do not move when others are added, so returned references stay valid.
    std::string& document = documents[{static_cast<int>(kernel), regression}];
    if (!document.empty()) return document;
    const testdata::DataSet ds =
        regression ? testdata::LinearRegression(30, 2, 1.0, 0.3) : testdata::Blobs(2, 15, 2, 2.0, 1.0);
    SVMSettings settings = testdata::ClassifierSettings();
    settings.SetModelType(regression ? SVMConst::EpsilonSVR : SVMConst::CSVC);
    settings.SetKernelType(kernel);
    // These three are ordinary accepted values, so a refusal in the tests comes from the value a
    // row puts in.
    settings.SetGamma(0.5);
    settings.SetBias(0.5);
    settings.SetDegree(2);
    testdata::AlgorithmRun run(ds, settings);
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(run.Build(ds.records).IsOK());
    std::ostringstream out;
    EXPECT_TRUE(run.algorithm->ExportPMML(out, nullptr).IsOK());
    document = out.str();
    return document;
}

struct Row {
    SVMConst::KernelFunctionType kernel;
    bool regression;
    // Searched for as text right after "<". The blank at the end of "Coefficient " in the table
    // keeps it from matching "<Coefficients".
    const char* element;
    const char* attribute;  // empty: the element's text, whose first number is replaced
    const char* value;
    const char* message;  // empty: the document is read
};

// The document with the value put in; `line` receives the element's line.
std::string WithValue(const Row& row, long& line) {
    // A copy, so the replacement does not reach the cached document.
    std::string text = Document(row.kernel, row.regression);
    const std::size_t at = text.find(std::string("<") + row.element);
    if (at == std::string::npos) return std::string();
    line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    std::size_t start;
    std::size_t end;
    if (*row.attribute) {
        const std::size_t tagEnd = text.find('>', at);
        // The leading blank keeps the name from matching the tail of a longer attribute name.
        start = text.find(std::string(" ") + row.attribute + "=\"", at);
        // A match beyond the closing bracket belongs to another element. The empty result then
        // stops the test at its ASSERT.
        if (start == std::string::npos || start > tagEnd) return std::string();
        // Skips the blank, the equals sign and the quote around the name: for gamma 5 + 3 = 8
        // characters, which leads to the first character of the value.
        start += std::string(row.attribute).size() + 3;
        end = text.find('"', start);
    } else {
        start = text.find('>', at) + 1;
        // Ends at a blank or at the next tag, so in a list of numbers just the first is replaced.
        end = text.find_first_of(" <", start);
    }
    return text.replace(start, end - start, row.value);
}

TEST(EvaluatorReader, RefusesValuesTheLibraryNeverWrites) {
    using K = SVMConst::KernelFunctionType;
    const K rbf = SVMConst::RBF, poly = SVMConst::Polynomial, sigmoid = SVMConst::Sigmoid;
    const char* const notAbove0 = "is not above 0";
    const char* const notFinite = "is not a finite number";
    const char* const degree = "is not an integer from 1 to 2147483647";
    // 2147483648 is one above the largest int, and 1e309 and 1e999 lie beyond the largest double,
    // about 1.8e308. The accepted rows sit right at such limits: 2147483647 as degree and 5e-324,
    // the smallest positive double, as gamma.
    const Row rows[] = {
        {rbf, false, "RadialBasisKernelType", "gamma", "0", notAbove0},
        {rbf, false, "RadialBasisKernelType", "gamma", "-0.5", notAbove0},
        {rbf, true, "RadialBasisKernelType", "gamma", "inf", notFinite},
        {poly, false, "PolynomialKernelType", "gamma", "-1", notAbove0},
        {poly, false, "PolynomialKernelType", "coef0", "nan", notFinite},
        {poly, false, "PolynomialKernelType", "degree", "0", degree},
        {poly, false, "PolynomialKernelType", "degree", "-3", degree},
        {poly, true, "PolynomialKernelType", "degree", "2.5", degree},
        {poly, false, "PolynomialKernelType", "degree", "2147483648", degree},
        {sigmoid, false, "SigmoidKernelType", "gamma", "0", notAbove0},
        {sigmoid, true, "SigmoidKernelType", "coef0", "1e999", notFinite},
        {rbf, false, "Coefficient ", "value", "inf", notFinite},
        {rbf, false, "Coefficients", "absoluteValue", "NaN", notFinite},
        {rbf, false, "ProbabilityParameter", "paramA", "-inf", notFinite},
        {rbf, false, "ProbabilityParameter", "paramB", "1e309", notFinite},
        {rbf, false, "Entries", "", "1e999", "Entries holds \"1e999\", not a finite number"},
        {rbf, true, "StandardDeviation", "", "-0.25", "is not a finite number of at least 0"},
        {rbf, true, "StandardDeviation", "", "inf", "is not a finite number of at least 0"},
        // What the library writes for the extremes its settings and training accept.
        {rbf, false, "RadialBasisKernelType", "gamma", "5e-324", ""},
        {poly, false, "PolynomialKernelType", "degree", "2147483647", ""},
        {sigmoid, false, "SigmoidKernelType", "coef0", "-1.7976931348623157e+308", ""},
        {rbf, true, "StandardDeviation", "", "0", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.element) + " " + row.attribute + " = " + row.value);
        long line = 0;
        const std::string text = WithValue(row, line);
        // An empty text means the element or attribute was not found. Reading it would bring a
        // refusal for the wrong reason.
        ASSERT_FALSE(text.empty());
        std::unique_ptr<const SVMDocumentModel> model;
        const EvaluatorStatus status = SVMDocumentReader().ReadMemory(text.data(), text.size(), model);
        if (!*row.message) {
            EXPECT_TRUE(status.IsOK()) << status.Text("model.pmml");
            continue;
        }
        EXPECT_EQ(status.GetCode(), EvaluatorStatus::BadValue);
        // A refused document must leave the caller's pointer null.
        EXPECT_EQ(model, nullptr);
        const std::string where = "model.pmml:" + std::to_string(line) + ": ";
        const std::string shown = status.Text("model.pmml");
        // The message has to begin with the file name and the line WithValue counted, not merely
        // contain them.
        EXPECT_EQ(shown.rfind(where, 0), 0u) << shown;
        EXPECT_NE(shown.find(row.message), std::string::npos) << shown;
        // Rows that replace an element's text have no attribute to be named.
        if (*row.attribute) {
            EXPECT_NE(shown.find(std::string(" attribute ") + row.attribute + " = \"" + row.value + "\""),
                      std::string::npos)
                << shown;
        }
    }
}

// An attribute beyond the XML parser's limit is named, not hidden behind
// the parser's later complaint about what follows it.
TEST(EvaluatorReader, NamesTheAttributeOverTheParsersLimit) {
    const std::string& document = Document(SVMConst::RBF, false);
    // The first value is one byte over the limit of 10000000. The second also contains a newline,
    // which moves the rest of the document down a line, so the reported line must be that of the
    // element's start.
    for (const std::string& value : {std::string(10000001, 'a'), "a\n" + std::string(10000001, 'b')}) {
        std::string text = document;
        const std::size_t at = text.find("<Header ");
        ASSERT_NE(at, std::string::npos);
        // 8 is the length of "<Header ", so the new attribute goes in ahead of the existing ones.
        text.insert(at + 8, "description=\"" + value + "\" ");
        // Counts only up to the element's start, so a newline in the inserted value does not
        // affect the result.
        const long line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        std::unique_ptr<const SVMDocumentModel> model;
        const EvaluatorStatus status = SVMDocumentReader().ReadMemory(text.data(), text.size(), model);
        EXPECT_EQ(status.GetCode(), EvaluatorStatus::TooLarge);
        EXPECT_EQ(status.GetLine(), line);
        EXPECT_NE(status.GetMessage().find("the value of attribute description of element Header is longer than the "
                                           "XML parser's limit of 10000000 bytes"),
                  std::string::npos)
            << status.GetMessage();
    }
}

}  // namespace
