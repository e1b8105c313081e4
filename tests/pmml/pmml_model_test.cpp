// The model element from hand-filled model stores: outline, machines,
// vectors, kernels, fields that follow the design columns, refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ios>
#include <memory>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "interface/PollCountCancel.h"
#include "interface/StatusCodes.h"
#include "pmml/PMMLDocumentBuffer.h"
#include "pmml/PmmlFixtures.h"

using namespace pmmltest;
namespace Code = ZanSvm::StatusCode;

namespace {

// class {A, B} target, x0 in [0, 10], c1 {u, v} labelled "Colour".
void TwoClassList(Fixture& f, const std::vector<std::string>& classes = {"A", "B"}) {
    // The second argument is the role code: the outline expected below gives the 2 as the
    // predicted field and the 4s as active ones. Variables are added in the order in which records
    // carry their values, so reordering these calls changes what record literals such as {0, 5, 1}
    // mean.
    f.list.Add(Cat("class", 2, classes));
    f.list.Add(Cont("x0", 4, 0.0, 10.0));
    f.list.Add(Cat("c1", 4, {"u", "v"}, "Colour"));
}

// Each record holds the class index, x0 and the index of the c1 category. {0, 5, 1} is class A, x0
// = 5 and c1 = v, which scales to the design row (0.5, 0, 1); the exported sparse vector is
// therefore indices 1 3 with entries 0.5 1.
const std::vector<ZanCommon::Record> kRecords{{0, 5, 1}, {1, 10, 0}, {0, 0, 0}, {1, 2.5, 1}};

// SV takes the vector's own class, its record index and pairs of opposing class and coefficient.
// Both vectors store 0.75, but the second belongs to class 1, the non-response side of the pair,
// and so appears as -0.75 in the document. The list after the vectors holds one bias per pair of
// classes, here just -0.5.
std::unique_ptr<SVMModelInfo> TwoClassModel() {
    auto model = ClassModel(2, {SV(0, 0, {{1, 0.75}}), SV(1, 1, {{0, 0.75}})}, {-0.5});
    model->SetParamA({-2.0});
    model->SetParamB({0.25});
    return model;
}

// The text is parsed whatever the status says, and a refused or cancelled export gives an empty
// text. Callers therefore check the status before they look into the document.
Doc ExportDoc(Fixture& f, const SVMModelInfo* model, ZanSvm::ZanStatus& status) {
    const std::string text = f.Export(model, status);
    return Parse(text);
}

// A fatal assertion in a void helper ends just the helper, so the calling test goes on after a
// failure here.
void ExpectValid(const Doc& doc) {
    ASSERT_TRUE(doc);
    const auto errors = Schema::Get().Errors(doc);
    EXPECT_TRUE(errors.empty()) << JoinErrors(errors);
}

// The document's vector of every training record equals the data set's row.
void ExpectVectorsFollowRows(Fixture& f, const Doc& doc, const std::vector<ZanCommon::Record>& records) {
    // Record r is compared with row r, so the records passed in must be the ones the fixture read,
    // in the same order. The scorer starts from the raw case and applies the document's own
    // transformations, which checks the exported scaling and indicators against the rows trained
    // on.
    Scorer scorer(doc);
    ASSERT_EQ(scorer.fields.size(), static_cast<std::size_t>(f.data->GetNumOfColumns()));
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::vector<double> v = scorer.Vector(f.CaseOf(records[r]));
        const std::vector<double> row = f.DenseRow(r);
        ASSERT_EQ(v.size(), row.size());
        for (std::size_t k = 0; k < v.size(); ++k) {
            // The tolerance is relative for large values and absolute below 1: a row value of 0.5
            // may differ by 1e-12, one of 1e308 by 1e296. Bounds near the limits of a double, as
            // some design cases use, need the relative part.
            EXPECT_LE(std::fabs(v[k] - row[k]), 1e-12 * std::max(1.0, std::fabs(row[k])))
                << "record " << r << " field " << k << ": " << v[k] << " vs " << row[k];
        }
    }
}

// Pins the whole document as one text, so an added, dropped or reordered element or attribute
// fails here even when the schema would still accept it.
TEST(SVMPMMLExporter, TwoClassDocumentIsExactlyTheDescribedOutline) {
    Fixture f;
    TwoClassList(f);
    f.settings.SetKernelType(SVMConst::RBF);
    ASSERT_TRUE(f.settings.SetGamma(0.5));
    // With this on, the machine's extension also carries ProbabilityParameter, filled from the
    // model's paramA and paramB. The three-class test below turns it off and finds
    // ResponseCategory alone.
    f.settings.SetAppendProbability(true);
    ASSERT_TRUE(f.Read(kRecords).IsOK());
    const auto model = TwoClassModel();
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK()) << status.GetErrorCode();
    ExpectValid(doc);
    // The timestamp stands as [*], since its text differs from run to run. Vector indices count
    // from 1 and leave out zeros: record {1, 10, 0} becomes (1, 1, 0), hence indices 1 2.
    const char* expected =
        "PMML version=\"3.1\" xsi:schemaLocation=\"http://www.dmg.org/PMML-3_1 pmml-3-1.xsd\"\n"
        "  Header copyright=\"Copyright (c) Norvane\"\n"
        "    Application name=\"Norvane Support Vector Machine Component\" version=\"1.0\"\n"
        "    Timestamp [*]\n"
        "  DataDictionary\n"
        "    DataField name=\"class\" optype=\"categorical\" dataType=\"string\"\n"
        "      Value value=\"A\" property=\"valid\"\n"
        "      Value value=\"B\" property=\"valid\"\n"
        "    DataField name=\"x0\" optype=\"continuous\" dataType=\"double\"\n"
        "    DataField name=\"c1\" displayName=\"Colour\" optype=\"categorical\" dataType=\"string\"\n"
        "      Value value=\"u\" property=\"valid\"\n"
        "      Value value=\"v\" property=\"valid\"\n"
        "  TransformationDictionary\n"
        "    DerivedField name=\"x0_scaled\" optype=\"continuous\" dataType=\"double\"\n"
        "      NormContinuous field=\"x0\"\n"
        "        LinearNorm orig=\"0\" norm=\"0\"\n"
        "        LinearNorm orig=\"10\" norm=\"1\"\n"
        "    DerivedField name=\"c1=u\" displayName=\"Colour = u\" optype=\"continuous\" dataType=\"double\"\n"
        "      MapValues defaultValue=\"0\" mapMissingTo=\"0\" outputColumn=\"out\"\n"
        "        FieldColumnPair column=\"value\" field=\"c1\"\n"
        "        InlineTable\n"
        "          row\n"
        "            value [u]\n"
        "            out [1]\n"
        "    DerivedField name=\"c1=v\" displayName=\"Colour = v\" optype=\"continuous\" dataType=\"double\"\n"
        "      MapValues defaultValue=\"0\" mapMissingTo=\"0\" outputColumn=\"out\"\n"
        "        FieldColumnPair column=\"value\" field=\"c1\"\n"
        "        InlineTable\n"
        "          row\n"
        "            value [v]\n"
        "            out [1]\n"
        "  SupportVectorMachineModel modelName=\"C-SVC\" functionName=\"classification\" "
        "svmRepresentation=\"SupportVectors\" alternateBinaryTargetCategory=\"B\"\n"
        "    MiningSchema\n"
        "      MiningField name=\"class\" usageType=\"predicted\"\n"
        "      MiningField name=\"x0\" usageType=\"active\"\n"
        "      MiningField name=\"c1\" usageType=\"active\"\n"
        "    RadialBasisKernelType gamma=\"0.5\"\n"
        "    VectorDictionary numberOfVectors=\"2\"\n"
        "      VectorFields numberOfFields=\"3\"\n"
        "        FieldRef field=\"x0_scaled\"\n"
        "        FieldRef field=\"c1=u\"\n"
        "        FieldRef field=\"c1=v\"\n"
        "      VectorInstance id=\"vec1\"\n"
        "        REAL-SparseArray n=\"3\"\n"
        "          Indices [1 3 ]\n"
        "          Entries [0.5 1 ]\n"
        "      VectorInstance id=\"vec2\"\n"
        "        REAL-SparseArray n=\"3\"\n"
        "          Indices [1 2 ]\n"
        "          Entries [1 1 ]\n"
        "    SupportVectorMachine targetCategory=\"A\"\n"
        "      Extension extender=\"Norvane\"\n"
        "        ResponseCategory Response=\"A\" NonResponse=\"B\"\n"
        "        ProbabilityParameter paramA=\"-2\" paramB=\"0.25\"\n"
        "      SupportVectors numberOfAttributes=\"3\" numberOfSupportVectors=\"2\"\n"
        "        SupportVector vectorId=\"vec1\"\n"
        "        SupportVector vectorId=\"vec2\"\n"
        "      Coefficients absoluteValue=\"-0.5\" numberOfCoefficients=\"2\"\n"
        "        Coefficient value=\"0.75\"\n"
        "        Coefficient value=\"-0.75\"\n";
    EXPECT_EQ(StableOutline(doc), expected);
    ExpectVectorsFollowRows(f, doc, kRecords);
}

// Machines come in the order (0,1), (0,2), (1,2), and the bias at the same position belongs to
// each. Within a pair, a vector of the lower class keeps its coefficient's sign and one of the
// higher class has it negated.
TEST(SVMPMMLExporter, ThreeClassMachinesFollowPairPositionsAndSigns) {
    Fixture f;
    TwoClassList(f, {"A", "B", "C"});
    f.settings.SetAppendProbability(false);
    ASSERT_TRUE(f.Read({{0, 5, 1}, {1, 10, 0}, {2, 0, 0}, {2, 2.5, 1}}).IsOK());
    // vec3 is of class 2 with the pair (0, 0.7): only in machine (0,2), negated.
    const auto model = ClassModel(3,
                                  {SV(0, 0, {{1, 0.5}, {2, 0.25}}), SV(1, 1, {{0, 0.5}, {2, 0.3}}), SV(2, 2, {{0, 0.7}}),
                                   SV(2, 3, {{1, 0.3}})},
                                  {0.125, 0.25, 0.375});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    ExpectValid(doc);
    const xmlNode* element = Find(doc, {"SupportVectorMachineModel"});
    // The two-class document names its second class in this attribute. With three classes no
    // single alternate exists, and each machine names its two classes in its extension.
    EXPECT_FALSE(HasAttr(element, "alternateBinaryTargetCategory"));
    const auto machines = Children(element, "SupportVectorMachine");
    ASSERT_EQ(machines.size(), 3u);
    struct Expected {
        std::string response, nonResponse, bias;
        std::vector<std::string> ids, values;
    };
    // Traced for the third machine, B against C: vec2 is of class 1 and stores 0.3 against class
    // 2, so it gives 0.3; vec4 is of class 2 and stores 0.3 against class 1, so it gives -0.3.
    // vec3 has nothing against class 1 and is not listed.
    const Expected expected[] = {{"A", "B", "0.125", {"vec1", "vec2"}, {"0.5", "-0.5"}},
                                 {"A", "C", "0.25", {"vec1", "vec3"}, {"0.25", "-0.7"}},
                                 {"B", "C", "0.375", {"vec2", "vec4"}, {"0.3", "-0.3"}}};
    for (std::size_t p = 0; p < 3; ++p) {
        const xmlNode* m = machines[p];
        EXPECT_FALSE(HasAttr(m, "targetCategory"));
        EXPECT_EQ(ChildNames(m), (std::vector<std::string>{"Extension", "SupportVectors", "Coefficients"}));
        const xmlNode* extension = Child(m, "Extension");
        EXPECT_EQ(AttrNames(extension), std::vector<std::string>{"extender"});
        EXPECT_EQ(ChildNames(extension), std::vector<std::string>{"ResponseCategory"});
        EXPECT_EQ(Attr(Child(extension, "ResponseCategory"), "Response"), expected[p].response);
        EXPECT_EQ(Attr(Child(extension, "ResponseCategory"), "NonResponse"), expected[p].nonResponse);
        std::vector<std::string> ids, values;
        for (const xmlNode* sv : Children(Child(m, "SupportVectors"))) ids.push_back(Attr(sv, "vectorId"));
        for (const xmlNode* c : Children(Child(m, "Coefficients"))) values.push_back(Attr(c, "value"));
        EXPECT_EQ(ids, expected[p].ids) << p;
        EXPECT_EQ(values, expected[p].values) << p;
        EXPECT_EQ(Attr(Child(m, "Coefficients"), "absoluteValue"), expected[p].bias);
        EXPECT_EQ(Attr(Child(m, "Coefficients"), "numberOfCoefficients"), "2");
        EXPECT_EQ(Attr(Child(m, "SupportVectors"), "numberOfSupportVectors"), "2");
        EXPECT_EQ(Attr(Child(m, "SupportVectors"), "numberOfAttributes"), "3");
    }
    // An id is the vector's position in the model counted from 1, whichever machines use it. vec3
    // therefore sits at index 2 of the dictionary although just one machine refers to it.
    EXPECT_EQ(Attr(Children(Find(doc, {"SupportVectorMachineModel", "VectorDictionary"}), "VectorInstance")[2], "id"),
              "vec3");
}

// The export reports success here although the schema rejects the result. The test pins both
// halves, so a change to how empty pairs are written shows up as a failure.
TEST(SVMPMMLExporter, PairWithoutSupportVectorGetsAZeroCoefficientAndDoesNotValidate) {
    Fixture f;
    TwoClassList(f, {"A", "B", "C"});
    ASSERT_TRUE(f.Read({{0, 5, 1}, {1, 10, 0}, {2, 0, 0}}).IsOK());
    // Nothing supports the pair (1,2).
    const auto model = ClassModel(3, {SV(0, 0, {{1, 0.5}, {2, 0.5}}), SV(1, 1, {{0, 0.5}}), SV(2, 2, {{0, 0.5}})},
                                  {0.0, 0.0, 0.75});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    // Index 2 is the pair (1,2), the last of the three. The call to at throws when that machine is
    // absent instead of reading past the end.
    const xmlNode* m = Children(Find(doc, {"SupportVectorMachineModel"}), "SupportVectorMachine").at(2);
    EXPECT_EQ(Attr(Child(m, "SupportVectors"), "numberOfSupportVectors"), "0");
    EXPECT_TRUE(Children(Child(m, "SupportVectors")).empty());
    EXPECT_EQ(Attr(Child(m, "Coefficients"), "numberOfCoefficients"), "0");
    EXPECT_EQ(Attr(Child(m, "Coefficients"), "absoluteValue"), "0.75");
    // The count attribute says 0 while one Coefficient with value 0 stands below it: the count
    // follows the vectors, and the zero element is a filler. The bias is still written.
    const auto coefficients = Children(Child(m, "Coefficients"));
    ASSERT_EQ(coefficients.size(), 1u);
    EXPECT_EQ(Attr(coefficients[0], "value"), "0");
    const auto errors = Schema::Get().Errors(doc);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(JoinErrors(errors).find("SupportVectors"), std::string::npos) << JoinErrors(errors);
}

// The stored rows reach the document as two parallel texts, positions and values. The three
// records cover a row with gaps, a row of zeros and values that need many digits or an exponent.
TEST(SVMPMMLExporter, SparseArrayTextsFollowTheRowEntries) {
    Fixture f;
    f.list.Add(Cat("class", 2, {"A", "B"}));
    for (int p = 0; p < 6; ++p) f.list.Add(Cont("x" + std::to_string(p), 4, 0.0, 1.0));
    // Without scaling the entries are the raw record values, so the expected texts can be read
    // straight from the records below.
    f.settings.SetVarScaling(false);
    ASSERT_TRUE(f.Read({{0, 1, 0, 0.5, 0, 0, 0.25}, {1, 0, 0, 0, 0, 0, 0}, {0, 1.234567891, 1e-5, 0, 0, 0, 0}}).IsOK());
    const auto model = ClassModel(2, {SV(0, 0, {{1, 1.0}}), SV(1, 1, {{0, 1.0}}), SV(0, 2, {{1, 0.5}})}, {0.0});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    ExpectValid(doc);
    const auto instances = Children(Find(doc, {"SupportVectorMachineModel", "VectorDictionary"}), "VectorInstance");
    ASSERT_EQ(instances.size(), 3u);
    const xmlNode* a = Child(instances[0], "REAL-SparseArray");
    // n is the full width of the vector, not the number of entries stored: 6 here, with three
    // entries.
    EXPECT_EQ(Attr(a, "n"), "6");
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"Indices", "Entries"}));
    // The first record's predictors are 1, 0, 0.5, 0, 0, 0.25. The non-zero ones stand at
    // positions 1, 3 and 6 counted from 1, and a space follows each item, the last included.
    EXPECT_EQ(Text(Child(a, "Indices")), "1 3 6 ");
    EXPECT_EQ(Text(Child(a, "Entries")), "1 0.5 0.25 ");
    // A row without entries leaves the array empty.
    EXPECT_TRUE(Children(Child(instances[1], "REAL-SparseArray")).empty());
    const xmlNode* c = Child(instances[2], "REAL-SparseArray");
    EXPECT_EQ(Text(Child(c, "Indices")), "1 2 ");
    // Entries read back to the very values trained on.
    EXPECT_EQ(Text(Child(c, "Entries")), "1.234567891 1e-05 ");
    // Unscaled continuous predictors are vector fields of their own.
    EXPECT_EQ(Find(doc, {"TransformationDictionary"}), nullptr);
    EXPECT_EQ(Attr(Child(Find(doc, {"SupportVectorMachineModel", "VectorDictionary", "VectorFields"}), "FieldRef"), "field"),
              "x0");
}

// The attributes and values are parallel lists, compared position by position. The attribute names
// are also compared as a whole, so their order and any extra one matter.
struct KernelCase {
    SVMConst::KernelFunctionType type;
    std::string element;
    std::vector<std::string> attributes;
    std::vector<std::string> values;
};

TEST(SVMPMMLExporter, KernelElementPerType) {
    const KernelCase cases[] = {
        {SVMConst::Linear, "LinearKernelType", {}, {}},
        {SVMConst::Polynomial, "PolynomialKernelType", {"gamma", "coef0", "degree"}, {"0.25", "1.5", "4"}},
        {SVMConst::RBF, "RadialBasisKernelType", {"gamma"}, {"0.25"}},
        {SVMConst::Sigmoid, "SigmoidKernelType", {"gamma", "coef0"}, {"0.25", "1.5"}},
    };
    for (const KernelCase& c : cases) {
        // A new fixture per case is needed because TwoClassList appends to the variable list;
        // reusing one would add the same variables again.
        Fixture f;
        TwoClassList(f);
        f.settings.SetKernelType(c.type);
        ASSERT_TRUE(f.settings.SetGamma(0.25));
        // This is the kernel's constant term, exported as coef0, and is separate from the machine
        // bias held in the model. Gamma, bias and degree are set for every case, so a kernel that
        // writes a parameter it does not use fails the comparison of names.
        f.settings.SetBias(1.5);
        ASSERT_TRUE(f.settings.SetDegree(4));
        ASSERT_TRUE(f.Read(kRecords).IsOK());
        const auto model = TwoClassModel();
        ZanSvm::ZanStatus status;
        const Doc doc = ExportDoc(f, model.get(), status);
        ASSERT_TRUE(status.IsOK());
        ExpectValid(doc);
        const xmlNode* element = Find(doc, {"SupportVectorMachineModel"});
        // The kernel element comes directly after MiningSchema, hence position 1.
        EXPECT_EQ(ChildNames(element).at(1), c.element);
        const xmlNode* kernel = Child(element, c.element);
        // A missing element must stop the test here, before its attributes are read. This also
        // ends the loop, so the kernels after it are not tried.
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(AttrNames(kernel), c.attributes);
        for (std::size_t k = 0; k < c.attributes.size(); ++k) EXPECT_EQ(Attr(kernel, c.attributes[k]), c.values[k]);
    }
}

// Runs the same regression model twice; the setting alone decides whether the error scale is
// written. With it off the machine has no extension at all, rather than an empty one.
TEST(SVMPMMLExporter, RegressionMachineWithAndWithoutErrorScale) {
    for (bool withScale : {true, false}) {
        Fixture f;
        f.list.Add(Cont("y", 2, -5.0, 5.0));
        f.list.Add(Cont("x0", 4, 0.0, 10.0));
        f.list.Add(Cat("c1", 4, {"u", "v"}));
        f.settings.SetModelType(SVMConst::EpsilonSVR);
        f.settings.SetAppendProbability(withScale);
        ASSERT_TRUE(f.Read({{1, 5, 1}, {-2, 10, 0}, {0, 0, 0}}).IsOK());
        // Regression coefficients carry their own sign and are written unchanged, so -0.25 stays
        // -0.25. The last two arguments come out as the machine's bias, 1.5, and its
        // StandardDeviation, 1.25.
        const auto model = RegressionModel({SV(0, 0, {{0, 0.5}}), SV(1, 2, {{0, -0.25}})}, 1.5, 1.25);
        ZanSvm::ZanStatus status;
        const Doc doc = ExportDoc(f, model.get(), status);
        ASSERT_TRUE(status.IsOK());
        ExpectValid(doc);
        const xmlNode* element = Find(doc, {"SupportVectorMachineModel"});
        EXPECT_EQ(AttrNames(element), (std::vector<std::string>{"modelName", "functionName", "svmRepresentation"}));
        EXPECT_EQ(Attr(element, "modelName"), "Epsilon-SVR");
        EXPECT_EQ(Attr(element, "functionName"), "regression");
        EXPECT_EQ(Attr(Child(Child(element, "MiningSchema"), "MiningField"), "usageType"), "predicted");
        const auto machines = Children(element, "SupportVectorMachine");
        ASSERT_EQ(machines.size(), 1u);
        const xmlNode* m = machines[0];
        EXPECT_TRUE(AttrNames(m).empty());
        if (withScale) {
            EXPECT_EQ(ChildNames(m), (std::vector<std::string>{"Extension", "SupportVectors", "Coefficients"}));
            const xmlNode* extension = Child(m, "Extension");
            EXPECT_EQ(Attr(extension, "extender"), "Norvane");
            EXPECT_EQ(ChildNames(extension), std::vector<std::string>{"StandardDeviation"});
            EXPECT_EQ(Text(Child(extension, "StandardDeviation")), "1.25");
        } else {
            EXPECT_EQ(ChildNames(m), (std::vector<std::string>{"SupportVectors", "Coefficients"}));
        }
        const xmlNode* coefficients = Child(m, "Coefficients");
        EXPECT_EQ(Attr(coefficients, "absoluteValue"), "1.5");
        EXPECT_EQ(Attr(coefficients, "numberOfCoefficients"), "2");
        EXPECT_EQ(Attr(Children(coefficients)[1], "value"), "-0.25");
        // The second vector rests on record 2, the third row, yet its id is vec2: ids follow the
        // position in the model, not the record index.
        EXPECT_EQ(Attr(Children(Child(m, "SupportVectors"))[1], "vectorId"), "vec2");
        EXPECT_EQ(Attr(Child(m, "SupportVectors"), "numberOfSupportVectors"), "2");
    }
}

// --- vector fields follow the design columns ---------------------------

struct DesignCase {
    // One variable list with its predictor bounds and records, and the vector fields expected from
    // them. The name doubles as the generated test's name, so it must be unique and made of
    // letters and digits.
    const char* what;
    void (*list)(Fixture&);
    double lower, upper;
    std::vector<ZanCommon::Record> records;
    std::vector<std::string> fields;
};

// The table stores plain function pointers taking a fixture. TwoClassList has a second parameter,
// and a default argument does not change a function's type, so it needs this wrapper.
void DefaultList(Fixture& f) { TwoClassList(f); }

// Records must still carry a value for z, so x0 is the third value in them. The vector fields
// leave z out, while the dictionary and the mining schema keep it, as the counts at the end of the
// design test require.
void WithRoleThreeInput(Fixture& f) {
    f.list.Add(Cat("class", 2, {"A", "B"}));
    f.list.Add(Cont("z", 3, 0.0, 4.0));  // an input the data set does not use
    f.list.Add(Cont("x0", 4, 0.0, 10.0));
    f.list.Add(Cat("c1", 4, {"u", "v"}, "Colour"));
}

// The third category has no value text, so its column is named by its index, c1=2. Record {1, 2,
// 10} uses it. The list starts with c1, so its three columns come before x0_scaled.
void WithMoreCategoriesThanValues(Fixture& f) {
    f.list.Add(Cat("class", 2, {"A", "B"}));
    auto c1 = Cat("c1", 4, {"u", "v"});
    // The number must be set before the variable is moved into the list, since c1 is empty
    // afterwards.
    c1->SetNumOfCategories(3);
    f.list.Add(std::move(c1));
    f.list.Add(Cont("x0", 4, 0.0, 10.0));
}

// The range of x0 is 3 to 3, and scaling by its width would divide by zero. The predictor still
// keeps its column, so the vector width does not depend on whether a predictor varies.
void WithConstantPredictor(Fixture& f) {
    f.list.Add(Cat("class", 2, {"A", "B"}));
    f.list.Add(Cont("x0", 4, 3.0, 3.0));
    f.list.Add(Cont("x1", 4, 0.0, 2.0));
}

// Ranges at the ends of the doubles: one wider than the largest double, a
// constant at the largest double.
void WithWidePredictors(Fixture& f) {
    // The width of x0 is 2e308, which overflows to infinity, although each value scales to
    // something ordinary: 3e307 lies at 0.65 of the range. For x1, adding 1 to DBL_MAX gives
    // DBL_MAX again, so a second, larger finite point cannot be had that way.
    f.list.Add(Cat("class", 2, {"A", "B"}));
    f.list.Add(Cont("x0", 4, -1e308, 1e308));
    f.list.Add(Cont("x1", 4, DBL_MAX, DBL_MAX));
}

// The bounds apply to indicators as well as to scaled values. With 0.5 and 2, x0 = 5 in the range
// 0 to 10 becomes 1.25, a category that applies gives 2 and one that does not gives 0.5. Bounds of
// -1e308 and 1e308 make the width of the target range overflow too.
const DesignCase kDesignCases[] = {
    {"roleThreeInput", WithRoleThreeInput, 0.0, 1.0, {{0, 1, 5, 1}, {1, 2, 10, 0}, {0, 3, 0, 0}}, {"x0_scaled", "c1=u", "c1=v"}},
    {"moreCategoriesThanValues", WithMoreCategoriesThanValues, 0.0, 1.0, {{0, 0, 5}, {1, 2, 10}, {0, 1, 0}},
     {"c1=u", "c1=v", "c1=2", "x0_scaled"}},
    {"symmetricBounds", DefaultList, -1.0, 1.0, {{0, 5, 1}, {1, 10, 0}, {0, 0, 0}}, {"x0_scaled", "c1=u", "c1=v"}},
    {"shiftedBounds", DefaultList, 0.5, 2.0, {{0, 5, 1}, {1, 10, 0}, {0, 0, 0}}, {"x0_scaled", "c1=u", "c1=v"}},
    {"constantPredictor", WithConstantPredictor, 0.0, 1.0, {{0, 3, 1}, {1, 3, 2}, {0, 3, 0}}, {"x0_scaled", "x1_scaled"}},
    {"constantPredictorShiftedBounds", WithConstantPredictor, -1.0, 1.0, {{0, 3, 1}, {1, 3, 2}, {0, 3, 0}},
     {"x0_scaled", "x1_scaled"}},
    {"widePredictors", WithWidePredictors, 0.0, 1.0, {{0, -1e308, DBL_MAX}, {1, 1e308, DBL_MAX}, {0, 3e307, DBL_MAX}},
     {"x0_scaled", "x1_scaled"}},
    {"wideBounds", DefaultList, -1e308, 1e308, {{0, 5, 1}, {1, 10, 0}, {0, 0, 0}, {1, 7.5, 1}},
     {"x0_scaled", "c1=u", "c1=v"}},
    {"widePredictorsAndBounds", WithWidePredictors, -DBL_MAX, DBL_MAX, {{0, -1e308, DBL_MAX}, {1, 1e308, DBL_MAX}, {0, 3e307, DBL_MAX}},
     {"x0_scaled", "x1_scaled"}},
};

// The test library finds this by argument lookup through the pointed-to type, so it must stay in
// that type's namespace. Without it a failure would show a pointer's address instead of the case's
// name.
void PrintTo(const DesignCase* c, std::ostream* os) { *os << c->what; }

// The parameter is a pointer into the static table, which outlives the generated tests, so no case
// is copied.
class SVMPMMLExporterDesign : public ::testing::TestWithParam<const DesignCase*> {};

TEST_P(SVMPMMLExporterDesign, DocumentVectorsEqualTheTrainingRows) {
    const DesignCase& c = *GetParam();
    Fixture f;
    c.list(f);
    // The bounds are in place before the data is read, because the rows serve as the reference for
    // the scaling the document describes.
    f.settings.SetLowerBoundOfPredictors(c.lower);
    f.settings.SetUpperBoundOfPredictors(c.upper);
    ASSERT_TRUE(f.Read(c.records).IsOK());
    // Rows are matched to records by index further down, so a dropped record would shift the
    // comparison.
    ASSERT_EQ(f.data->GetNumOfRows(), c.records.size());
    // The model needs just two vectors at valid records. In each design case record 0 is of class
    // 0 and record 1 of class 1, which fits these two.
    const auto model = ClassModel(2, {SV(0, 0, {{1, 1.0}}), SV(1, 1, {{0, 1.0}})}, {0.0});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    ExpectValid(doc);
    Scorer scorer(doc);
    EXPECT_EQ(scorer.fields, c.fields);
    EXPECT_EQ(Attr(Find(doc, {"SupportVectorMachineModel", "VectorDictionary", "VectorFields"}), "numberOfFields"),
              std::to_string(c.fields.size()));
    ExpectVectorsFollowRows(f, doc, c.records);
    // Two finite points in increasing order define each rescaling.
    for (const xmlNode* field : Children(Find(doc, {"TransformationDictionary"}), "DerivedField")) {
        const auto points = Children(Child(field, "NormContinuous"), "LinearNorm");
        // An indicator's field has a MapValues and no NormContinuous, so it yields no points and
        // is passed over.
        if (points.empty()) continue;
        ASSERT_EQ(points.size(), 2u);
        for (const xmlNode* point : points) {
            EXPECT_TRUE(std::isfinite(NumAttr(point, "orig")) && std::isfinite(NumAttr(point, "norm")))
                << Attr(field, "name") << ": " << Attr(point, "orig") << " " << Attr(point, "norm");
        }
        // The order is strict even for a constant predictor: two equal origins would leave a
        // reader of the document to divide by zero when interpolating.
        EXPECT_LT(NumAttr(points[0], "orig"), NumAttr(points[1], "orig")) << Attr(field, "name");
    }
    // Every exported variable keeps its data field and mining field.
    EXPECT_EQ(Children(Find(doc, {"DataDictionary"}), "DataField").size(), f.list.Size());
    EXPECT_EQ(Children(Find(doc, {"SupportVectorMachineModel", "MiningSchema"}), "MiningField").size(), f.list.Size());
}

// The lambda collects pointers, so a new table entry is picked up without further changes. The
// second lambda turns the case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, SVMPMMLExporterDesign, ::testing::ValuesIn([] {
                             std::vector<const DesignCase*> all;
                             for (const DesignCase& c : kDesignCases) all.push_back(&c);
                             return all;
                         }()),
                         [](const auto& tp) { return std::string(tp.param->what); });

// Uses bounds other than 0 and 1, so a hard-coded 0 or 1 in the scaling or in the indicators would
// show.
TEST(SVMPMMLExporter, IndicatorAndNormUseThePredictorBounds) {
    Fixture f;
    WithConstantPredictor(f);
    f.list.Add(Cat("c1", 4, {"u", "v"}));
    f.settings.SetLowerBoundOfPredictors(-1.0);
    f.settings.SetUpperBoundOfPredictors(0.5);
    ASSERT_TRUE(f.Read({{0, 3, 1, 0}, {1, 3, 2, 1}}).IsOK());
    const auto model = ClassModel(2, {SV(0, 0, {{1, 1.0}}), SV(1, 1, {{0, 1.0}})}, {0.0});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    const auto derived = Children(Find(doc, {"TransformationDictionary"}), "DerivedField");
    // Four derived fields: one for each of the two continuous predictors, then one for each
    // category of c1. Index 2 below is therefore c1=u.
    ASSERT_EQ(derived.size(), 4u);
    // The constant x0: two distinct points, both on the lower bound.
    const auto points = Children(Child(derived[0], "NormContinuous"), "LinearNorm");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(Attr(points[0], "orig"), "3");
    EXPECT_EQ(Attr(points[0], "norm"), "-1");
    EXPECT_EQ(Attr(points[1], "orig"), "4");
    EXPECT_EQ(Attr(points[1], "norm"), "-1");
    const xmlNode* map = Child(derived[2], "MapValues");
    // A record of another category and one with the value missing both get the lower bound, -1,
    // and a match gets the upper bound, 0.5. With 0 here the document's vectors would differ from
    // the rows trained on.
    EXPECT_EQ(Attr(map, "defaultValue"), "-1");
    EXPECT_EQ(Attr(map, "mapMissingTo"), "-1");
    EXPECT_EQ(Text(Child(Child(Child(map, "InlineTable"), "row"), "out")), "0.5");
}

// With the target alone, the design has no columns. The vectors are still listed, each with width
// 0, and the export succeeds.
TEST(SVMPMMLExporter, ListWithoutInputsHasNoVectorFields) {
    Fixture f;
    f.list.Add(Cat("class", 2, {"A", "B"}));
    ASSERT_TRUE(f.Read({{0}, {1}}).IsOK());
    const auto model = ClassModel(2, {SV(0, 0, {{1, 1.0}}), SV(1, 1, {{0, 1.0}})}, {0.0});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    EXPECT_EQ(Find(doc, {"TransformationDictionary"}), nullptr);
    const xmlNode* fields = Find(doc, {"SupportVectorMachineModel", "VectorDictionary", "VectorFields"});
    EXPECT_EQ(Attr(fields, "numberOfFields"), "0");
    EXPECT_TRUE(Children(fields).empty());
    for (const xmlNode* instance : Children(Find(doc, {"SupportVectorMachineModel", "VectorDictionary"}), "VectorInstance")) {
        EXPECT_EQ(Attr(Child(instance, "REAL-SparseArray"), "n"), "0");
    }
}

// The variable has the same role code as z in the design cases: it gets a data field but no vector
// field, so the scorer still sees three. Its data field has a name and nothing else, and the
// schema error about the missing optype is part of what is pinned.
TEST(SVMPMMLExporter, OtherTypeCodeGivesADataFieldWithoutOptypeThatDoesNotValidate) {
    Fixture f;
    TwoClassList(f);
    f.list.Add(std::make_unique<OtherTypeVar>("o", 3));
    ASSERT_TRUE(f.Read({{0, 5, 1, 0}, {1, 10, 0, 0}}).IsOK());
    const auto model = ClassModel(2, {SV(0, 0, {{1, 1.0}}), SV(1, 1, {{0, 1.0}})}, {0.0});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    const xmlNode* field = Children(Find(doc, {"DataDictionary"}), "DataField").at(3);
    EXPECT_EQ(AttrNames(field), std::vector<std::string>{"name"});
    EXPECT_EQ(Scorer(doc).fields.size(), 3u);
    const auto errors = Schema::Get().Errors(doc);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(JoinErrors(errors).find("optype"), std::string::npos) << JoinErrors(errors);
}

// Role codes 0 and 5 keep a variable out of both the dictionary and the mining schema, unlike code
// 3, which keeps it in both. The records still hold a value for each of the two.
TEST(SVMPMMLExporter, VariablesOutsideTheRolesAreLeftOut) {
    Fixture f;
    TwoClassList(f);
    f.list.Add(Cont("ignored", 0, 0.0, 1.0));
    f.list.Add(Cont("both", 5, 0.0, 1.0));
    ASSERT_TRUE(f.Read({{0, 5, 1, 0, 0}, {1, 10, 0, 0, 0}}).IsOK());
    const auto model = ClassModel(2, {SV(0, 0, {{1, 1.0}}), SV(1, 1, {{0, 1.0}})}, {0.0});
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    ExpectValid(doc);
    EXPECT_EQ(Children(Find(doc, {"DataDictionary"}), "DataField").size(), 3u);
    // Called without a name, Children counts every child element, so anything besides the three
    // mining fields would fail too.
    EXPECT_EQ(Children(Find(doc, {"SupportVectorMachineModel", "MiningSchema"})).size(), 3u);
}

// --- refusals -----------------------------------------------------------

// A stream whose buffer fails every write, with exceptions enabled.
class FailingBuffer : public std::streambuf {
protected:
    // A character put singly meets end of file here and a block meets a count of 0 below, so the
    // stream fails whichever way the exporter writes.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// The setup may break the settings, replace or drop the model, leave the data set unset, or ask
// for a null variable list. The code is the one error the export must then return.
struct RefusalCase {
    const char* what;
    long code;
    void (*setup)(Fixture&, std::unique_ptr<SVMModelInfo>&, bool& nullList);
};

// Sets up a case that would export, which most setups then break in one place. It goes first in
// them, because it fills the list, reads the data and overwrites the model.
void Base(Fixture& f, std::unique_ptr<SVMModelInfo>& model) {
    TwoClassList(f);
    ASSERT_TRUE(f.Read(kRecords).IsOK());
    model = TwoClassModel();
}

// Names with Before hold two faults at once and fix the order of the checks: kernel, variable
// list, no vectors, more vectors than rows, vector instances, model type. Reordering the checks in
// the exporter changes which code a caller gets.
const RefusalCase kRefusals[] = {
    {"unknownKernel", Code::PmmlUnknownKernel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         f.settings.SetKernelType(static_cast<SVMConst::KernelFunctionType>(7));
     }},
    {"unknownKernelBeforeNoList", Code::PmmlUnknownKernel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool& nullList) {
         Base(f, m);
         f.settings.SetKernelType(static_cast<SVMConst::KernelFunctionType>(-1));
         nullList = true;
     }},
    {"noList", Code::PmmlNoVarList, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool& nullList) {
         Base(f, m);
         nullList = true;
     }},
    {"noListBeforeNoVectors", Code::PmmlNoVarList, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool& nullList) {
         Base(f, m);
         m = ClassModel(2, {}, {0.0});
         nullList = true;
     }},
    {"noModel", Code::PmmlNoSupportVectors, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // A missing model and a model with an empty vector list give the same code.
         m.reset();
     }},
    {"noVectors", Code::PmmlNoSupportVectors, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         m = ClassModel(2, {}, {0.0});
     }},
    {"noVectorsBeforeTooMany", Code::PmmlNoSupportVectors, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         TwoClassList(f);
         f.data = std::make_unique<SVMDataSet>(&f.settings, &f.list);  // never read: no rows
         m = ClassModel(2, {}, {0.0});
     }},
    {"noVectorsBeforeModelType", Code::PmmlNoSupportVectors, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         m = ClassModel(2, {}, {0.0});
         f.settings.SetModelType(SVMConst::NuSVC);
     }},
    {"moreVectorsThanRows", Code::PmmlTooManySupportVectors,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // Five vectors stand against four rows. The fifth reuses record 0, so each record index
         // is valid and the count alone causes the refusal.
         m = ClassModel(2, {SV(0, 0, {{1, 1}}), SV(1, 1, {{0, 1}}), SV(0, 2, {{1, 1}}), SV(1, 3, {{0, 1}}), SV(0, 0, {{1, 1}})},
                        {0.0});
     }},
    {"tooManyBeforeModelType", Code::PmmlTooManySupportVectors,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         TwoClassList(f);
         f.data = std::make_unique<SVMDataSet>(&f.settings, &f.list);
         m = TwoClassModel();
         f.settings.SetModelType(SVMConst::OneClassSVM);
     }},
    {"noDataSet", Code::PmmlTooManySupportVectors, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         // The data set stays null here, and the export treats that like one without rows: two
         // vectors are more than it can hold.
         TwoClassList(f);
         m = TwoClassModel();
     }},
    {"nuSVC", Code::PmmlUnknownModelType, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // A named model type without an export gives the same code as the out-of-range value in
         // the next case.
         f.settings.SetModelType(SVMConst::NuSVC);
     }},
    {"unknownModelType", Code::PmmlUnknownModelType, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         f.settings.SetModelType(static_cast<SVMConst::ModelType>(9));
     }},
    // The model type is refused only after every vector instance was built.
    {"vectorInstancesBeforeModelType", Code::PmmlInconsistentModel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // Record 4 is one past the last of the four rows. Building the second vector instance
         // fails before the model type is looked at, hence the code for an inconsistent model.
         m = ClassModel(2, {SV(0, 0, {{1, 1}}), SV(1, 4, {{0, 1}})}, {0.0});
         f.settings.SetModelType(SVMConst::NuSVC);
     }},
    {"fewerCategoriesThanClasses", Code::PmmlInconsistentModel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // The vectors and biases fit three classes, but the target variable has just the
         // categories A and B, so class 2 has no name to write.
         m = ClassModel(3, {SV(0, 0, {{1, 1}}), SV(1, 1, {{0, 1}}), SV(2, 2, {{0, 1}})}, {0.0, 0.0, 0.0});
     }},
    {"recordBeyondRows", Code::PmmlInconsistentModel, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         m = ClassModel(2, {SV(0, 0, {{1, 1}}), SV(1, 4, {{0, 1}})}, {0.0});
     }},
    {"biasesMissing", Code::PmmlInconsistentModel, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // Two classes form one pair, which needs one bias; the list is empty.
         m = ClassModel(2, {SV(0, 0, {{1, 1}}), SV(1, 1, {{0, 1}})}, {});
     }},
    {"probabilityParametersMissing", Code::PmmlInconsistentModel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         f.settings.SetAppendProbability(true);
         // Just paramA is emptied and paramB stays, so one missing parameter is enough for the
         // refusal. The setting above makes the export need them.
         m->SetParamA({});
     }},
    {"regressionVectorWithoutCoefficient", Code::PmmlInconsistentModel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         f.settings.SetModelType(SVMConst::EpsilonSVR);
         m = RegressionModel({SV(0, 0, {{0, 0.5}}), SV(1, 1, {})}, 0.0, 0.0);
     }},
    {"regressionVectorsNotInstalled", Code::PmmlInconsistentModel,
     [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         f.settings.SetModelType(SVMConst::EpsilonSVR);
         // No vectors are handed to this model, and the expected code is the one for an
         // inconsistent model, not the one for a model without support vectors.
         m = std::make_unique<SVMModelInfo>(2u);
     }},
    {"textTheWriterRefuses", Code::PmmlWriteFailed, [](Fixture& f, std::unique_ptr<SVMModelInfo>& m, bool&) {
         Base(f, m);
         // The character with code 1 may not appear in XML 1.0 text. The n after it is no
         // hexadecimal digit, so the escape ends where it should. The variable is added after the
         // read, so the fault comes up in writing the document.
         f.list.Add(Cont("bad\x01name", 3, 0.0, 1.0));
     }},
};

void PrintTo(const RefusalCase* c, std::ostream* os) { *os << c->what; }

class SVMPMMLExporterRefusal : public ::testing::TestWithParam<const RefusalCase*> {};

TEST_P(SVMPMMLExporterRefusal, ErrorStatusAndNothingWritten) {
    const RefusalCase& c = *GetParam();
    Fixture f;
    std::unique_ptr<SVMModelInfo> model;
    bool nullList = false;
    c.setup(f, model, nullList);
    std::ostringstream out;
    ZanSvm::ZanStatus status;
    {
        // The exporter is built directly, not through the fixture, so that a null list can be
        // passed and the stream inspected. The status is checked after the exporter is gone.
        SVMPMMLExporter exporter(&f.settings, f.data.get(), model.get(), nullptr, nullptr);
        status = exporter.Export(nullList ? nullptr : &f.list, out);
        EXPECT_TRUE(exporter.GetWarnings().empty());
    }
    EXPECT_EQ(status.GetErrorCode(), c.code);
    EXPECT_TRUE(status.IsError());
    // The data slots of the status must stay zero: a refusal reports its code and nothing else.
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(status.GetDiscreteDatum(k), 0);
        EXPECT_EQ(status.GetScaleDatum(k), 0.0);
    }
    // Some of these cases fail late, after much of the document is built, and still not a byte may
    // reach the caller's stream.
    EXPECT_TRUE(out.str().empty()) << out.str().substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, SVMPMMLExporterRefusal, ::testing::ValuesIn([] {
                             std::vector<const RefusalCase*> all;
                             for (const RefusalCase& c : kRefusals) all.push_back(&c);
                             return all;
                         }()),
                         [](const auto& tp) { return std::string(tp.param->what); });

// With everything null several checks could refuse. The kernel's comes first, so its code is
// returned and not the one for the missing list.
TEST(SVMPMMLExporter, NothingToReadSettingsFromIsRefusedFirst) {
    std::ostringstream out;
    SVMPMMLExporter exporter(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(exporter.Export(nullptr, out), ZanSvm::ZanStatus(Code::PmmlUnknownKernel, false));
    EXPECT_TRUE(out.str().empty());
}

// Covers a stream that throws and one that only sets its error bits, each with both settings of
// writeUTF8. A throwing stream must still end in a returned status, since an escaping exception
// would fail the test.
TEST(SVMPMMLExporter, FailingStreamGivesWriteFailed) {
    for (bool exceptions : {true, false}) {
        for (bool utf8 : {false, true}) {
            Fixture f;
            TwoClassList(f);
            ASSERT_TRUE(f.Read(kRecords).IsOK());
            const auto model = TwoClassModel();
            FailingBuffer buffer;
            std::ostream out(&buffer);
            // The mask is set while the stream is still good; setting it on a stream already in
            // one of these states would throw right here.
            if (exceptions) out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
            PMMLHeaderOptions options;
            options.writeUTF8 = utf8;
            SVMPMMLExporter exporter(&f.settings, f.data.get(), model.get(), nullptr, &options);
            const ZanSvm::ZanStatus status = exporter.Export(&f.list, out);
            EXPECT_EQ(status.GetErrorCode(), Code::PmmlWriteFailed) << exceptions << utf8;
            EXPECT_TRUE(status.IsError());
        }
    }
}

TEST(SVMPMMLExporter, ExportIsRepeatableOnFreshExporters) {
    // The exporter only borrows: the model, data set and settings are unchanged.
    Fixture f;
    TwoClassList(f);
    ASSERT_TRUE(f.Read(kRecords).IsOK());
    const auto model = TwoClassModel();
    ZanSvm::ZanStatus first, second;
    const Doc a = ExportDoc(f, model.get(), first);
    const Doc b = ExportDoc(f, model.get(), second);
    ASSERT_TRUE(first.IsOK() && second.IsOK());
    EXPECT_EQ(StableOutline(a), StableOutline(b));
    // Two equal outlines could still hide a shared change, so the sizes of the model and the data
    // set are checked as well.
    EXPECT_EQ(model->GetNumOfSupportVectors(), 2u);
    EXPECT_EQ(f.data->GetNumOfRows(), kRecords.size());
}

// numOfClass classes and two support vectors per class (records r and
// r + numOfClass), each with a coefficient against the next class; a
// continuous and a three-category predictor.
std::unique_ptr<SVMModelInfo> ManyClasses(Fixture& f, unsigned numOfClass) {
    std::vector<std::string> classes;
    for (unsigned c = 0; c < numOfClass; ++c) classes.push_back("c" + std::to_string(c));
    f.list.Add(Cat("class", 2, classes));
    f.list.Add(Cont("x0", 4, 0.0, 1.0));
    f.list.Add(Cat("c1", 4, {"u", "v", "w"}));
    // The model made here gets no probability parameters, and with the setting on the export would
    // refuse it as inconsistent.
    f.settings.SetAppendProbability(false);
    std::vector<ZanCommon::Record> records;
    std::vector<supportVector> svs;
    for (unsigned r = 0; r < 2 * numOfClass; ++r) {
        const unsigned c = r % numOfClass;
        records.push_back({static_cast<double>(c), (r % 7) / 7.0, static_cast<double>(r % 3)});
        // Each class has a coefficient against the next one only, the last wrapping round to class
        // 0. With five classes that fills the pairs (0,1), (1,2), (2,3), (3,4) and (0,4); the
        // other five machines have no vectors.
        svs.push_back(SV(c, r, {{(c + 1) % numOfClass, 0.5}}));
    }
    // The fatal form of this check returns without a value, which a function returning a model
    // does not allow, so the non-fatal one is used.
    EXPECT_TRUE(f.Read(records).IsOK());
    return ClassModel(numOfClass, std::move(svs), std::vector<double>(SVMModelInfo::NumOfPairs(numOfClass), 0.0));
}

// One poll per variable, category, support vector and pair, one before and
// one after the text is made (a small document needs none in between):
// cancelled at any of them, the export returns code 1 without asking again
// and writes nothing.
TEST(SVMPMMLExporter, CancellationIsPolledOncePerUnitOfWork) {
    Fixture f;
    const auto model = ManyClasses(f, 5);
    // The 3 stands for the categories of c1; the target's own categories are not counted. For five
    // classes this makes 3 + 3 + 10 + 10 + 2 = 28 polls.
    const std::size_t units = f.list.Size() + 3 + model->GetNumOfSupportVectors() + SVMModelInfo::NumOfPairs(5) + 2;
    {
        PollCountCancel never;
        ZanSvm::ZanStatus status;
        EXPECT_FALSE(f.Export(model.get(), status, nullptr, &never).empty());
        ASSERT_TRUE(status.IsOK()) << status.GetErrorCode();
        EXPECT_EQ(never.GetPolls(), units);
    }
    // Takes each poll in turn as the one that cancels. The last comes when the text is complete,
    // and even then nothing may be written.
    for (std::size_t n = 1; n <= units; ++n) {
        PollCountCancel cancel(n);
        ZanSvm::ZanStatus status;
        EXPECT_TRUE(f.Export(model.get(), status, nullptr, &cancel).empty()) << n;
        EXPECT_EQ(status, ZanSvm::ZanStatus(Code::Cancelled, false)) << n;
        // A higher count would mean the export asked again after it had been told to stop.
        EXPECT_EQ(cancel.GetPolls(), n);
    }
}

// A long text is made in memory with a poll every PMMLDocumentBuffer::kPollBytes:
// cancelled while it is made, the export writes nothing.
TEST(SVMPMMLExporter, ALongTextIsPolledWhileItIsMade) {
    // Eighty classes give 160 vectors and 3160 pairs, enough for a text of several poll intervals.
    // beforeText is then 3 + 3 + 160 + 3160 + 1 = 3327.
    Fixture f;
    const auto model = ManyClasses(f, 80);
    const std::size_t beforeText =
        f.list.Size() + 3 + model->GetNumOfSupportVectors() + SVMModelInfo::NumOfPairs(80) + 1;
    PollCountCancel never;
    ZanSvm::ZanStatus status;
    const std::string text = f.Export(model.get(), status, nullptr, &never);
    ASSERT_TRUE(status.IsOK());
    // What remains after taking off the polls before the text and the one after it are the polls
    // made while the text grew.
    const std::size_t textPolls = never.GetPolls() - beforeText - 1;
    const std::size_t chunks = text.size() / PMMLDocumentBuffer::kPollBytes;
    // At least three intervals mean at least two polls during the text, so the first and the last
    // of them, tried below, are different ones.
    ASSERT_GE(chunks, 3u);
    // The polls may equal the number of full intervals in the final text or fall one short of it,
    // and no other count passes.
    EXPECT_GE(textPolls + 1, chunks);
    EXPECT_LE(textPolls, chunks);
    for (std::size_t n : {beforeText + 1, beforeText + textPolls}) {
        PollCountCancel cancel(n);
        EXPECT_TRUE(f.Export(model.get(), status, nullptr, &cancel).empty()) << n;
        EXPECT_EQ(status, ZanSvm::ZanStatus(Code::Cancelled, false)) << n;
        EXPECT_EQ(cancel.GetPolls(), n);
    }
}

// A text made whole is polled once per kPollBytes, as if it arrived in
// pieces; once told to stop the buffer takes nothing more.
TEST(PMMLDocumentBuffer, TakesAWholeTextPollingAsItsPiecesWouldBe) {
    // The callback reads both counters by reference, so the test can choose a later stopping point
    // between two calls. The count is raised before it is compared, so a stopAt of 0 never
    // matches.
    int polls = 0;
    int stopAt = 0;
    PMMLDocumentBuffer buffer([&] { return ++polls == stopAt; });
    const std::string text(3 * PMMLDocumentBuffer::kPollBytes + 10, 'x');
    EXPECT_TRUE(buffer.Take(text));
    EXPECT_EQ(buffer.GetText(), text);
    // Three full intervals give three polls; the 10 bytes left over do not reach a fourth.
    EXPECT_EQ(polls, 3);
    // The second text brings polls 4 and 5, and the fifth says stop. The refused text leaves no
    // part behind, so the buffer still holds just the first one.
    stopAt = 5;
    EXPECT_FALSE(buffer.Take(text));
    EXPECT_TRUE(buffer.IsStopped());
    EXPECT_EQ(buffer.GetText(), text);
    EXPECT_FALSE(buffer.Take("y"));
    // The last call was refused without a poll, so the count stays at 5.
    EXPECT_EQ(polls, 5);
}

// A thousand classes are half a million pairs: a cancellation among them
// stops the export at the pair it was noticed at.
TEST(SVMPMMLExporter, ThousandClassesStopAtThePairCancelled) {
    Fixture f;
    const auto model = ManyClasses(f, 1000);
    // For 1000 classes this is 3 + 3 + 2000 = 2006, so the cancellation comes at poll 2706, the
    // 700th of 499500 pairs. An export that gathered the pairs without asking would show a
    // different count.
    const std::size_t beforePairs = f.list.Size() + 3 + model->GetNumOfSupportVectors();
    PollCountCancel cancel(beforePairs + 700);
    ZanSvm::ZanStatus status;
    EXPECT_TRUE(f.Export(model.get(), status, nullptr, &cancel).empty());
    EXPECT_EQ(status, ZanSvm::ZanStatus(Code::Cancelled, false));
    EXPECT_EQ(cancel.GetPolls(), beforePairs + 700);
}

// Support vectors in no order of class, some without a coefficient for a
// pair, some with two: every machine lists what a walk over all support
// vectors in index order finds for its pair.
TEST(SVMPMMLExporter, MachinesListWhatAWalkOverAllSupportVectorsFinds) {
    // Six classes make 15 pairs. The expected lists come from a plain nested walk over the
    // vectors, a slow but simple reference for whatever grouping the exporter uses.
    const unsigned K = 6;
    Fixture f;
    std::vector<std::string> classes;
    for (unsigned c = 0; c < K; ++c) classes.push_back("c" + std::to_string(c));
    f.list.Add(Cat("class", 2, classes));
    f.list.Add(Cont("x0", 4, 0.0, 1.0));
    f.settings.SetAppendProbability(false);
    // The fixed seed repeats the engine's numbers on each run. The order std::shuffle makes of
    // them may differ between libraries, which does no harm, as the expected lists are derived
    // from the same vectors.
    std::mt19937 rng(17);
    std::vector<ZanCommon::Record> records;
    std::vector<supportVector> svs;
    for (unsigned r = 0; r < 40; ++r) {
        const unsigned t = static_cast<unsigned>(rng() % K);
        records.push_back({static_cast<double>(t), (r % 9) / 9.0});
        std::vector<std::pair<std::uint32_t, double>> pairs;
        for (unsigned o = 0; o < K; ++o) {
            // A vector has no coefficient against its own class, and about a quarter of the others
            // are left out to give vectors that are missing from some machines.
            if (o == t || rng() % 4 == 0) continue;
            // The value tells both the vector and the opposing class: record 0 against class 2
            // gives 2.01. A coefficient put in the wrong machine or at the wrong vector therefore
            // shows in the comparison.
            pairs.emplace_back(o, 0.01 * (r + 1) + o);
            if (rng() % 8 == 0) pairs.emplace_back(o, -0.5);
        }
        // Shuffling after the duplicates are added means a vector's coefficients are neither
        // sorted by class nor have their doubles side by side.
        std::shuffle(pairs.begin(), pairs.end(), rng);
        svs.push_back(SV(t, r, std::move(pairs)));
    }
    ASSERT_TRUE(f.Read(records).IsOK());
    // The copy must be made first, because the vectors are moved into the model on the next line.
    const std::vector<supportVector> copy = svs;
    const auto model = ClassModel(K, std::move(svs), std::vector<double>(SVMModelInfo::NumOfPairs(K), 0.0));
    ZanSvm::ZanStatus status;
    const Doc doc = ExportDoc(f, model.get(), status);
    ASSERT_TRUE(status.IsOK());
    const auto machines = Children(Find(doc, {"SupportVectorMachineModel"}), "SupportVectorMachine");
    ASSERT_EQ(machines.size(), SVMModelInfo::NumOfPairs(K));
    std::size_t p = 0;
    for (unsigned i = 0; i < K; ++i) {
        // p moves along with the inner loop, so the machines are met in pair order: p = 0 to 4 are
        // (0,1) to (0,5), and p = 5 is (1,2).
        for (unsigned j = i + 1; j < K; ++j, ++p) {
            std::vector<std::string> ids, values;
            for (unsigned k = 0; k < copy.size(); ++k) {
                if (copy[k].target != i && copy[k].target != j) continue;
                const unsigned other = copy[k].target == i ? j : i;
                // The walk does not stop at the first match: a vector with two coefficients for
                // the pair is listed twice, in their stored order.
                for (const auto& pair : copy[k].coefficients) {
                    if (pair.first != other) continue;
                    ids.push_back("vec" + std::to_string(k + 1));
                    // Values are compared as texts made by the XML library's own number
                    // formatting, so the test needs no tolerance. The sign is positive for the
                    // pair's lower class, i, and negative for j.
                    values.push_back(ZANXML_NAMESPACE::FormatDouble((copy[k].target == i ? 1.0 : -1.0) * pair.second));
                }
            }
            // A pair that no vector supports is expected to have an empty vector list and a single
            // zero coefficient.
            if (ids.empty()) values.push_back("0");
            std::vector<std::string> docIds, docValues;
            for (const xmlNode* sv : Children(Child(machines[p], "SupportVectors"))) docIds.push_back(Attr(sv, "vectorId"));
            for (const xmlNode* c : Children(Child(machines[p], "Coefficients"))) docValues.push_back(Attr(c, "value"));
            EXPECT_EQ(docIds, ids) << i << " " << j;
            EXPECT_EQ(docValues, values) << i << " " << j;
        }
    }
}

}  // namespace
