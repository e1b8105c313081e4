/*
 * Pins down the observable behaviour of the settings object: its defaults, the exact text of its
 * dump, which setters refuse values, what copying and equality cover, and which variable lists it
 * accepts. The dump tests turn the settings into text and compare it line by line, so a change of
 * wording, spacing or line order fails them. Other tests run tables of cases, with the case named
 * in the failure message. The tests of the temporary directory change the process environment and
 * put it back through a scoped object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "interface/PollCountCancel.h"
#include "interface/RecordingProgressListener.h"
#include "interface/SVMSettings.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

// The end-of-line that closes the text yields no extra entry, because getline stops there, while
// an empty line at the start is kept as an empty string. Line numbers used as indexes below
// therefore count that empty first line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text must not be empty before back() is read, and the line counts must agree before the loop
// indexes both lists. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectLines(const std::string& text, const std::vector<std::string>& expected) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "every line ends with an end-of-line";
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), expected.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

std::string DisplayOf(const SVMSettings& s) {
    std::ostringstream out;
    s.Display(out);
    return out.str();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value removes the variable for the scope instead of setting it. The old value is
    // copied into a string before the change, since the pointer from getenv may no longer be valid
    // once the environment is modified.
    ScopedEnv(const char* name, const char* value) : fName(name) {
        if (const char* old = std::getenv(name)) fOld = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was absent before is removed again, not set to an empty string; the optional
    // keeps these two cases apart.
    ~ScopedEnv() {
        if (fOld) {
            setenv(fName.c_str(), fOld->c_str(), 1);
        } else {
            unsetenv(fName.c_str());
        }
    }

private:
    std::string fName;
    std::optional<std::string> fOld;
};

}  // namespace

TEST(SVMSettings, Defaults) {
    SVMSettings s;
    EXPECT_EQ(s.GetProgressListener(), nullptr);
    EXPECT_EQ(s.GetNSkippedAttReports(), 0);
    EXPECT_EQ(s.GetNSkippedCasesReports(), 100000);
    EXPECT_EQ(s.GetCancelPointer(), nullptr);
    EXPECT_TRUE(s.IsRightBorderClosed());
    EXPECT_EQ(s.GetNumOfCases(), 0u);
    EXPECT_EQ(s.GetModelType(), SVMConst::CSVC);
    EXPECT_EQ(s.GetKernelType(), SVMConst::RBF);
    EXPECT_EQ(s.GetC(), 1.0);
    EXPECT_EQ(s.GetNu(), 0.5);
    EXPECT_EQ(s.GetGamma(), 0.001);
    EXPECT_EQ(s.GetBias(), 0.0);
    EXPECT_EQ(s.GetDegree(), 3);
    EXPECT_FALSE(s.IsShrinking());
    EXPECT_EQ(s.GetEpsilon(), 0.1);
    EXPECT_EQ(s.GetTolerance(), 0.001);
    EXPECT_TRUE(s.IsAppendProbability());
    EXPECT_TRUE(s.IsVarScaling());
    EXPECT_EQ(s.GetLowerBoundOfPredictors(), 0.0);
    EXPECT_EQ(s.GetUpperBoundOfPredictors(), 1.0);
    EXPECT_EQ(s.GetLowerBoundOfResponse(), 0.0);
    EXPECT_EQ(s.GetUpperBoundOfResponse(), 1.0);
    EXPECT_FALSE(s.IsUnbalance());
    EXPECT_EQ(s.GetTau(), 1e-12);
    EXPECT_EQ(s.GetNumOfTargetCategories(), 0u);
    // The directory depends on the machine and its environment, so only its presence is tested
    // here; the next test fixes the environment and compares the value.
    EXPECT_FALSE(s.GetTempDirName().empty());
}

TEST(SVMSettings, TempDirNameIsThePlatformTemporaryDirectory) {
    // The macro has to come from the build and name an existing directory, because the standard
    // library reports an error for a temporary directory that is not there.
    const std::filesystem::path dir = std::filesystem::path(ZANSVM_BINARY_DIR);
    {
        ScopedEnv env("TMPDIR", dir.c_str());
        // A new object is made inside each block, so its default is worked out while that block's
        // TMPDIR is in force. The closing brace restores the variable before the next block
        // starts.
        EXPECT_EQ(SVMSettings().GetTempDirName(), dir.string());
    }
    {
        ScopedEnv env("TMPDIR", nullptr);
        // With TMPDIR unset the result depends on the platform, so it is compared with the
        // library's own answer, not with a fixed path.
        EXPECT_EQ(SVMSettings().GetTempDirName(), std::filesystem::temp_directory_path().string());
    }
    {
        // A temporary directory that does not exist yields nothing: the fallback.
        ScopedEnv env("TMPDIR", (dir / "no-such-directory" / "x").c_str());
        EXPECT_EQ(SVMSettings().GetTempDirName(), "./");
    }
    SVMSettings s;
    s.SetTempDirName("/var/elsewhere");
    EXPECT_EQ(s.GetTempDirName(), "/var/elsewhere");
}

TEST(SVMSettings, DisplayOfDefaults) {
    // The dump opens with an end-of-line, hence the empty first entry. Flags print as 0 or 1, and
    // no lines for the bounds appear here, unlike in the next test.
    ExpectLines(DisplayOf(SVMSettings()),
                {"",
                 "Start of SVMSettings display",
                 "Number of progress reports to skip when create bins for attribute = 0",
                 "Number of progress reports to skip when read data file = 100000",
                 "SVM model = CSVC",
                 "Kernel function = RBF",
                 "C                = 1",
                 "Gamma            = 0.001",
                 "Nu               = 0.5",
                 "Bias             = 0",
                 "Degree           = 3",
                 "Shrinking        = 0",
                 "Epsilon          = 0.1",
                 "Tolerance        = 0.001",
                 "AppendProbability= 1",
                 "Scaling          = 1",
                 "Unbalance        = 0",
                 "End of SVMSettings display"});
}

TEST(SVMSettings, DisplayWithUnbalanceAndOtherValues) {
    SVMSettings s;
    s.SetModelType(SVMConst::EpsilonSVR);
    s.SetKernelType(SVMConst::Polynomial);
    s.SetC(2.5);
    s.SetGamma(0.125);
    s.SetNu(1.0);
    // The stream's default of six significant digits shapes the expected text: -1/3 prints as
    // -0.333333, 123456789 as 1.23457e+08 and 1e-7 as 1e-07.
    s.SetBias(-1.0 / 3.0);
    s.SetDegree(2);
    s.SetShrinking(true);
    s.SetEpsilon(1e-7);
    s.SetTolerance(123456789.0);
    s.SetAppendProbability(false);
    s.SetVarScaling(false);
    s.SetUnbalance(true);
    s.SetLowerBoundOfPredictors(-1.0);
    s.SetUpperBoundOfPredictors(1.0);
    s.SetLowerBoundOfResponse(-2.0);
    s.SetUpperBoundOfResponse(2.0);
    s.SetNSkippedAttReports(7);
    s.SetNSkippedCasesReports(0);
    // Fields the dump leaves out.
    s.SetTau(5.0);
    s.SetNumOfCases(9);
    s.SetNumOfTargetCategories(4);
    s.SetRightBorderClosed(false);
    // The line count is compared as well, so a dump that began to print the case count, the
    // category count, tau or the border flag would fail here.
    ExpectLines(DisplayOf(s), {"",
                               "Start of SVMSettings display",
                               "Number of progress reports to skip when create bins for attribute = 7",
                               "Number of progress reports to skip when read data file = 0",
                               "SVM model = EpsilonSVR",
                               "Kernel function = Polynomial",
                               "C                = 2.5",
                               "Gamma            = 0.125",
                               "Nu               = 1",
                               "Bias             = -0.333333",
                               "Degree           = 2",
                               "Shrinking        = 1",
                               "Epsilon          = 1e-07",
                               "Tolerance        = 1.23457e+08",
                               "AppendProbability= 0",
                               "Scaling          = 0",
                               "Unbalance        = 1",
                               "Lower bound of predictors = -1",
                               "Upper bound of predictors = 1",
                               "Lower bound of response = -2",
                               "Upper bound of response = 2",
                               "End of SVMSettings display"});
}

TEST(SVMSettings, DisplayNamesEveryTypeAndUsesTheStreamFormat) {
    const char* models[] = {"SVM model = CSVC", "SVM model = NuSVC", "SVM model = EpsilonSVR",
                            "SVM model = NuSVR", "SVM model = OneClassSVM"};
    const char* kernels[] = {"Kernel function = Linear", "Kernel function = Polynomial", "Kernel function = RBF",
                             "Kernel function = Sigmoid"};
    // Runs one step past both ends of the model types, 0 to 4. The kernel types end at 3, so m = 4
    // expects a valid model name next to the kernel error text. The range tests below also keep
    // the name arrays from being indexed out of bounds.
    for (int m = -1; m <= 5; ++m) {
        SVMSettings s;
        s.SetModelType(static_cast<SVMConst::ModelType>(m));
        s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(m));
        const std::vector<std::string> lines = Lines(DisplayOf(s));
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[4], (m >= 0 && m <= 4) ? models[m] : "Error model!");
        EXPECT_EQ(lines[5], (m >= 0 && m <= 3) ? kernels[m] : "Error kernel function!");
    }

    SVMSettings s;
    std::ostringstream out;
    // The format is set by the caller and must be respected by the dump: with two fixed decimals
    // the default gamma of 0.001 prints as 0.00, the flags print as words, and the integer degree
    // is unaffected.
    out << std::boolalpha << std::fixed << std::setprecision(2);
    s.Display(out);
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[6], "C                = 1.00");
    EXPECT_EQ(lines[7], "Gamma            = 0.00");
    EXPECT_EQ(lines[10], "Degree           = 3");
    EXPECT_EQ(lines[11], "Shrinking        = false");
    EXPECT_EQ(lines[14], "AppendProbability= true");
}

TEST(SVMSettings, ValidatingSetters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both accessors work in double so that one table serves the real and the integer fields. The
    // integer rows list no NaN or infinity, because converting those to int is undefined.
    struct Case {
        const char* name;
        std::function<bool(SVMSettings&, double)> set;
        std::function<double(const SVMSettings&)> get;
        std::vector<double> accepted;
        std::vector<double> refused;
    };
    const std::vector<Case> cases = {
        {"C", [](SVMSettings& s, double v) { return s.SetC(v); }, [](const SVMSettings& s) { return s.GetC(); },
         {2.5, 1e-300, inf}, {0.0, -0.0, -1.0, nan, -inf}},
        {"Nu", [](SVMSettings& s, double v) { return s.SetNu(v); }, [](const SVMSettings& s) { return s.GetNu(); },
         {1.0, 0.25, 1e-300}, {0.0, -0.5, 1.0000001, 2.0, nan, inf}},
        {"Gamma", [](SVMSettings& s, double v) { return s.SetGamma(v); },
         [](const SVMSettings& s) { return s.GetGamma(); }, {0.5, 100.0}, {0.0, -1.0, nan}},
        {"Epsilon", [](SVMSettings& s, double v) { return s.SetEpsilon(v); },
         [](const SVMSettings& s) { return s.GetEpsilon(); }, {0.5, 1e-9}, {0.0, -0.1, nan}},
        {"Tolerance", [](SVMSettings& s, double v) { return s.SetTolerance(v); },
         [](const SVMSettings& s) { return s.GetTolerance(); }, {0.5, 1e-9}, {0.0, -0.1, nan}},
        {"Degree", [](SVMSettings& s, double v) { return s.SetDegree(static_cast<int>(v)); },
         [](const SVMSettings& s) { return s.GetDegree(); }, {2.0, 1.0, 10.0}, {0.0, -3.0}},
        {"NSkippedAttReports", [](SVMSettings& s, double v) { return s.SetNSkippedAttReports(static_cast<int>(v)); },
         [](const SVMSettings& s) { return s.GetNSkippedAttReports(); }, {0.0, 5.0}, {-1.0}},
        {"NSkippedCasesReports",
         [](SVMSettings& s, double v) { return s.SetNSkippedCasesReports(static_cast<int>(v)); },
         [](const SVMSettings& s) { return s.GetNSkippedCasesReports(); }, {0.0, 7.0}, {-1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SVMSettings s;
        for (double v : c.accepted) {
            EXPECT_TRUE(c.set(s, v)) << v;
            EXPECT_EQ(c.get(s), v);
        }
        // The field still holds the last accepted value, for example infinity for C and 1e-300 for
        // Nu. Each refused value must leave exactly that in place; a stored NaN would be noticed
        // too, since NaN compares unequal to everything.
        const double before = c.get(s);
        for (double v : c.refused) {
            EXPECT_FALSE(c.set(s, v)) << v;
            EXPECT_EQ(c.get(s), before) << "a refused value leaves the field unchanged";
        }
    }
}

// These setters make no test, not even of one bound against the other: a lower bound of 5 stays
// above an upper bound of -5. A caller that needs sensible values has to check them itself.
TEST(SVMSettings, PlainSettersStoreWithoutTests) {
    SVMSettings s;
    s.SetLowerBoundOfPredictors(5.0);
    s.SetUpperBoundOfPredictors(-5.0);
    s.SetTau(-1.0);
    s.SetBias(std::numeric_limits<double>::quiet_NaN());
    s.SetModelType(static_cast<SVMConst::ModelType>(99));
    s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(-4));
    EXPECT_EQ(s.GetLowerBoundOfPredictors(), 5.0);
    EXPECT_EQ(s.GetUpperBoundOfPredictors(), -5.0);
    EXPECT_EQ(s.GetTau(), -1.0);
    // NaN is unequal to itself, so EXPECT_EQ could not confirm that it was stored.
    EXPECT_TRUE(std::isnan(s.GetBias()));
    EXPECT_EQ(static_cast<int>(s.GetModelType()), 99);
    EXPECT_EQ(static_cast<int>(s.GetKernelType()), -4);
}

TEST(SVMSettings, CopiesShareThePointersAndCopyEveryField) {
    RecordingProgressListener listener;
    PollCountCancel cancel;
    SVMSettings s;
    // Each value set from here on differs from its default. A field that the copy or the
    // assignment missed would show its default and be noticed.
    s.SetProgressListener(&listener);
    s.SetCancelPointer(&cancel);
    s.SetTempDirName("/some/dir");
    s.SetNumOfCases(12);
    s.SetModelType(SVMConst::NuSVR);
    s.SetKernelType(SVMConst::Sigmoid);
    s.SetC(3.0);
    s.SetNu(0.75);
    s.SetGamma(2.0);
    s.SetBias(1.5);
    s.SetDegree(5);
    s.SetShrinking(true);
    s.SetEpsilon(0.01);
    s.SetTolerance(0.02);
    s.SetAppendProbability(false);
    s.SetVarScaling(false);
    s.SetLowerBoundOfPredictors(-1.0);
    s.SetUpperBoundOfPredictors(2.0);
    s.SetLowerBoundOfResponse(-3.0);
    s.SetUpperBoundOfResponse(4.0);
    s.SetUnbalance(true);
    s.SetTau(1e-6);
    s.SetNumOfTargetCategories(6);
    s.SetNSkippedAttReports(8);
    s.SetNSkippedCasesReports(9);
    s.SetRightBorderClosed(false);

    SVMSettings copy(s);
    SVMSettings assigned;
    // Assignment must return the object assigned to, not a copy, so the addresses are compared.
    EXPECT_EQ(&(assigned = s), &assigned);
    for (SVMSettings* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetProgressListener(), &listener);
        EXPECT_EQ(c->GetCancelPointer(), &cancel);
        EXPECT_EQ(c->GetTempDirName(), "/some/dir");
        EXPECT_EQ(c->GetNumOfCases(), 12u);
        EXPECT_EQ(c->GetTau(), 1e-6);
        EXPECT_EQ(c->GetNumOfTargetCategories(), 6u);
        EXPECT_FALSE(c->IsRightBorderClosed());
        // Comparing the dumps covers the fields that are printed, the bounds included because
        // these settings make them appear. The getters above cover what the dump leaves out, such
        // as tau, the pointers and the directory.
        EXPECT_EQ(DisplayOf(*c), DisplayOf(s));
    }
    s.SetTempDirName("/changed");
    EXPECT_EQ(copy.GetTempDirName(), "/some/dir") << "the string is copied by value";
}

TEST(SVMSettings, EqualityLooksAtThreeFieldsOnly) {
    SVMSettings a;
    SVMSettings b;
    b.SetC(5.0);
    b.SetModelType(SVMConst::EpsilonSVR);
    b.SetKernelType(SVMConst::Linear);
    b.SetTempDirName("/x");
    // Settings that would train quite different models still compare equal, so equality must not
    // be used to decide whether two configurations are the same.
    EXPECT_TRUE(a == b);
    struct Change {
        const char* name;
        std::function<void(SVMSettings&)> apply;
    };
    const std::vector<Change> changes = {
        {"RightBorderClosed", [](SVMSettings& s) { s.SetRightBorderClosed(false); }},
        {"NSkippedAttReports", [](SVMSettings& s) { s.SetNSkippedAttReports(1); }},
        {"NSkippedCasesReports", [](SVMSettings& s) { s.SetNSkippedCasesReports(1); }},
    };
    for (const Change& c : changes) {
        // A fresh object for each change shows that any one of the three fields is enough to break
        // equality on its own.
        SVMSettings d;
        c.apply(d);
        EXPECT_FALSE(a == d) << c.name;
    }
}

namespace {

// Short form of one variable for the table below. As the cases there show, role 2 is the target, 4
// and 5 are predictors, 0 is skipped, and 1 and 3 count as neither.
struct Var {
    int role;
    int check;
    bool categorical;
};

ZanVarList MakeList(const std::vector<Var>& vars) {
    ZanVarList list;
    int i = 0;
    for (const Var& v : vars) {
        std::unique_ptr<ZanVariable> var;
        if (v.categorical) {
            var = std::make_unique<ZanCatVar>("v" + std::to_string(i), v.role, std::vector<std::string>{"a", "b"},
                                              false);
        } else {
            var = std::make_unique<ZanContVar>("v" + std::to_string(i), v.role, 0.0, 1.0);
        }
        // The check code has to be set before the move, which hands the variable to the list and
        // leaves var null.
        var->SetCheckCode(v.check);
        list.Add(std::move(var));
        ++i;
    }
    return list;
}

}  // namespace

// A list is valid when it has exactly one target, at least one predictor and no variable with
// check code 1 or 2 among those not skipped. One bad code is enough to refuse a list that
// otherwise has all it needs, as in the case of the predictor with code 2.
TEST(SVMSettings, IsValidList) {
    struct Case {
        const char* name;
        std::vector<Var> vars;
        bool valid;
        // Expected positions, counted from 0, of variables with check code 1; the next field holds
        // those with code 2. Codes 1, 2, 0, 1, 2 in list order give {0, 3} and {1, 4}, whether the
        // variable is a target, a predictor or neither.
        std::vector<int> first;
        std::vector<int> second;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, false, {}, {}},
        {"one target, two predictors", {{2, 0, true}, {4, 0, false}, {4, 0, false}}, true, {}, {}},
        {"role 5 counts as a predictor", {{5, 0, false}, {2, 0, true}}, true, {}, {}},
        {"predictor with check code 2", {{2, 0, true}, {4, 0, false}, {4, 2, false}}, false, {}, {2}},
        {"check codes 1 and 2 in list order",
         {{4, 1, false}, {2, 2, true}, {4, 0, false}, {3, 1, false}, {4, 2, false}},
         false,
         {0, 3},
         {1, 4}},
        {"two targets", {{2, 0, true}, {2, 0, true}, {4, 0, false}}, false, {}, {}},
        {"no target", {{4, 0, false}, {4, 0, false}}, false, {}, {}},
        {"no predictor", {{2, 0, true}, {3, 0, false}, {1, 0, false}}, false, {}, {}},
        {"role 0 is skipped, check code and all", {{0, 1, false}, {0, 0, true}, {2, 0, true}, {4, 0, false}},
         true, {}, {}},
        {"other check codes do not count", {{2, 3, true}, {4, -1, false}}, true, {}, {}},
        {"only skipped variables", {{0, 0, false}}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZanVarList list = MakeList(c.vars);
        // The vectors start with leftovers on purpose: the call must replace their contents, not
        // append to them, and must empty them for a valid list as well.
        std::vector<int> first = {99, 98};
        std::vector<int> second = {97};
        EXPECT_EQ(SVMSettings::IsValidList(list, first, second), c.valid);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}
