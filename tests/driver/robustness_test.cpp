// A randomised net under the whole library, driven only through what a host
// has: generated variable lists, settings and records, good and bad, then
// every operation in a random order. It asserts only what holds for every
// input: no crash, every status well formed, refusals leave the output and
// the stream untouched, successful results make sense, and exported
// documents are well-formed XML. Fixed seeds keep every run the same.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/PollCountCancel.h"
#include "interface/RecordingProgressListener.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "model/SVMOutput.h"
#include "pmml/PMMLHeaderOptions.h"
#include "support/FailingBuffer.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanMV.h"
#include "zancommonr/ZanVarList.h"
#include "zancommonr/ZanVariable.h"

namespace Code = ZanSvm::StatusCode;
using ZanCommon::Record;
using ZanSvm::ZanStatus;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The seeds run from 1000 to 1599. Generator makes the odd ones wild, so 300 sessions of each sort
// are played.
constexpr unsigned kFirstSeed = 1000;
constexpr unsigned kCases = 600;
// Given to the PollCountCancel of a session that draws no short limit; the short ones lie between
// 1 and 400.
constexpr std::size_t kPollBudget = 50000;

// A host variable of a type code the library does not know.
class OddTypeVar : public ZanVariable {
public:
    // The code goes through unchanged. Generator::List comes here for 0, 4, 99 and -1, the codes
    // it handles neither as continuous nor as categorical.
    OddTypeVar(std::string name, int role, int type) : ZanVariable(std::move(name), role), fType(type) {}
    int GetVarType() const override { return fType; }
    int GetNumOfCategories() const override { return 0; }
    // Copies the derived object, so a clone keeps reporting the odd code.
    std::unique_ptr<IZanVariable> Clone() const override { return std::make_unique<OddTypeVar>(*this); }

private:
    int fType;
};

using testdata::FailingBuffer;

const std::set<long>& ErrorCodes() {
    // OK and ClassMissingInProbabilityData are left out because ExpectWellFormed ties them to
    // severities 0 and 1. An error code that is not listed here fails any session that meets it,
    // so a new one has to be added.
    static const std::set<long> codes{Code::Cancelled,
                                      Code::Exception,
                                      Code::NoRecords,
                                      Code::LineSearchFailed,
                                      Code::FitNotConverged,
                                      Code::AllOutliers,
                                      Code::TooFewSupportVectors,
                                      Code::NoProbabilityModel,
                                      Code::NoTrainerForModelType,
                                      Code::NoModel,
                                      Code::NoTarget,
                                      Code::UnusableRecord,
                                      Code::BuildRepeated,
                                      Code::NonFiniteKernel,
                                      Code::TooManyColumns,
                                      Code::ToleranceNotReached,
                                      Code::UnusableSettings,
                                      Code::PmmlUnknownKernel,
                                      Code::PmmlNoVarList,
                                      Code::PmmlTooManySupportVectors,
                                      Code::PmmlNoSupportVectors,
                                      Code::PmmlUnknownModelType,
                                      Code::PmmlWriteFailed,
                                      Code::PmmlInconsistentModel};
    return codes;
}

// Severity -1, 0 or +1 with a code of its kind, and no data.
void ExpectWellFormed(const ZanStatus& s, const std::string& where) {
    SCOPED_TRACE(where + ": code " + std::to_string(s.fErrorCode) + ", severity " + std::to_string(s.fSeverity));
    switch (s.fSeverity) {
        case 0:
            EXPECT_EQ(s.fErrorCode, Code::OK);
            break;
        case 1:
            EXPECT_EQ(s.fErrorCode, Code::ClassMissingInProbabilityData);
            break;
        case -1:
            EXPECT_EQ(ErrorCodes().count(s.fErrorCode), 1u);
            break;
        default:
            ADD_FAILURE() << "severity out of range";
    }
    // Holds for errors and warnings as well as for OK: whatever the severity, the three discrete
    // and three scale entries must be zero.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.fDiscreteData[k], 0);
        EXPECT_EQ(s.fScaleData[k], 0.0);
    }
}

// Compares representations, not values: a NaN equals a NaN of the same bits, which == would deny,
// and 0.0 differs from -0.0, which == would call equal. An output field that holds NaN can
// therefore still count as unchanged.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // Must come first, since the loop indexes both vectors by the size of a. Two empty vectors are
    // equal.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!SameBits(a[k], b[k])) return false;
    }
    return true;
}

// Every field a host can read.
bool SameOutput(const SVMOutput& a, const SVMOutput& b) {
    double al = 0.0, au = 0.0, bl = 0.0, bu = 0.0;
    // GetCI hands the bounds back through its arguments, so they are fetched before the one long
    // comparison.
    a.GetCI(al, au);
    b.GetCI(bl, bu);
    return a.IsRegression() == b.IsRegression() && a.GetNumOfUnits() == b.GetNumOfUnits() &&
           SameBits(a.GetOutProbabilities(), b.GetOutProbabilities()) &&
           SameBits(a.GetOutConfidences(), b.GetOutConfidences()) && a.GetWinningIndex() == b.GetWinningIndex() &&
           a.GetConfWinningIndex() == b.GetConfWinningIndex() && SameBits(a.GetMaxProbability(), b.GetMaxProbability()) &&
           SameBits(a.GetPredMean(), b.GetPredMean()) && SameBits(a.GetStdDev(), b.GetStdDev()) && SameBits(al, bl) &&
           SameBits(au, bu) && a.GetStatus() == b.GetStatus();
}

bool WellFormedXml(const std::string& text) {
    // Without the recover option libxml2 returns null for text that is not well-formed, and the
    // first return rests on that. The options also keep the parser off the network and stop it
    // printing its own complaints.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "export.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    const xmlNode* root = xmlDocGetRootElement(doc);
    // The root and its name belong to the document, so the comparison has to be finished before
    // xmlFreeDoc.
    const bool ok = root != nullptr && std::strcmp(reinterpret_cast<const char*>(root->name), "PMML") == 0;
    xmlFreeDoc(doc);
    return ok;
}

// What the generator decided about one variable.
struct VarPlan {
    int role = 0;
    int type = 1;          // 1, 2, 3 or an unknown code
    // The count the variable declares, set for types 2 and 3 and otherwise 0. It can be negative
    // or differ from the number of category texts.
    int categories = 0;    // GetNumOfCategories
    // Filled for type 1, else the defaults. The pair may be reversed, equal, infinite or NaN, so
    // it must be tested before it is used as a range.
    double min = 0.0, max = 1.0;
};

// Half of the sessions are tame (usual lists and settings, few bad values),
// so that builds succeed and scoring and export run on real models; the
// other half draw from everything odd a host can pass as well.
class Generator {
public:
    // Seed 1000 gives a tame session, 1001 a wild one. All random choices of a session come from
    // this one engine, so adding, dropping or reordering a draw changes everything generated after
    // it for that seed.
    explicit Generator(unsigned seed) : rng(seed), wild(seed % 2 == 1) {}

    std::mt19937 rng;
    bool wild;

    // Needs a <= b and a width that a double can hold; GoodValue checks this before it passes a
    // variable's range. The standard fixes the sequence of mt19937 but not how distributions map
    // it, so a seed names the same session only with the same standard library.
    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    // Both ends are included, and a must not exceed b.
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    // With p = 0 the answer is always false, as no draw lies below 0, but a number is still taken
    // from the engine.
    bool Chance(double p) { return Uniform(0.0, 1.0) < p; }
    // A chance that tame sessions take a fifth as often.
    bool Odd(double p) { return Chance(wild ? p : p / 5); }
    // The list must not be empty, or Int would be asked for the range 0 to -1. Repeating an entry
    // raises its weight: {0.0, 0.0, 0.2, 0.6} yields 0.0 half of the time.
    template <class T>
    T Pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(Int(0, static_cast<int>(from.size()) - 1))];
    }
    // From `usual`, or in a wild session as often from `odd`.
    template <class T>
    T Choose(const std::vector<T>& usual, const std::vector<T>& odd) {
        // In a tame session && stops before Chance, so no number is drawn for the decision and
        // `odd` is never used.
        return wild && Chance(0.5) ? Pick(odd) : Pick(usual);
    }

    std::string Text() {
        // "dup" stands twice to make equal names frequent. The literal "\x01" "ctl" is split
        // because a hex escape takes in as many hex digits as follow, and the c would become part
        // of it.
        return Choose<std::string>({"x", "y", "a b", "dup", "dup", "v=1", "\xc3\xa9t\xc3\xa9"},
                                   {"<&>\"'", "", "\xff\xfe", "\x01" "ctl", "tab\there"});
    }

    // Roles 0 to 5; one, none or two targets; types 1, 2, 3 and unknown
    // ones; categorical targets with 0 to 5 categories; odd ranges.
    // A tame session's target suits the model type.
    ZanVarList List(std::vector<VarPlan>& plans, SVMConst::ModelType model) {
        ZanVarList list;
        // In a wild session about 10% of the lists get no target here and 9% get two; in a tame
        // one it is about 2% each.
        const int targets = Odd(0.1) ? 0 : (Odd(0.1) ? 2 : 1);
        // At least one variable is added to the targets, so the list is never empty.
        const int size = Int(1, 5) + targets;
        std::vector<int> roles;
        for (int t = 0; t < targets; ++t) roles.push_back(ZanRole::Target);
        while (static_cast<int>(roles.size()) < size) roles.push_back(Odd(0.3) ? Int(0, 5) : ZanRole::Predictor);
        // Puts the target at any position, so that nothing can rely on it being first or last.
        std::shuffle(roles.begin(), roles.end(), rng);
        for (int role : roles) {
            VarPlan plan;
            plan.role = role;
            const double kind = Uniform(0.0, 1.0);
            // Half of the variables are continuous, and a quarter falls to each of the two
            // categorical types.
            plan.type = kind < 0.5 ? 1 : kind < 0.75 ? 2 : 3;
            // Replaces the type just drawn. Without it many tame sessions would pair a regression
            // with a categorical target or a classifier with a continuous one. The next line may
            // still put an unknown code in its place.
            if (role == ZanRole::Target && !wild) plan.type = model == SVMConst::EpsilonSVR ? 1 : Int(2, 3);
            if (Odd(0.1)) plan.type = Pick<int>({0, 4, 99, -1});
            std::unique_ptr<ZanVariable> var;
            if (plan.type == 1) {
                // The template argument is spelled out because T cannot be deduced from nested
                // braces. Among the odd ranges, -1e308 to 1e308 has finite ends but a width of
                // 2e308, which overflows to infinity.
                const auto range = Choose<std::pair<double, double>>(
                    {{0.0, 10.0}, {-3.0, 3.0}, {100.0, 1000.0}},
                    {{5.0, 5.0}, {10.0, 0.0}, {kNaN, 1.0}, {0.0, kInf}, {-1e308, 1e308}, {1e-300, 2e-300}, {-kInf, kInf}});
                plan.min = range.first;
                plan.max = range.second;
                var = std::make_unique<ZanContVar>(Text(), role, plan.min, plan.max);
            } else if (plan.type == 2 || plan.type == 3) {
                const int values = role == ZanRole::Target ? Choose<int>({2, 3, 4}, {0, 1, 5}) : Choose<int>({2, 3}, {0, 1, 4});
                std::vector<std::string> texts;
                // Ordinary texts are c0, c1 and so on, all different. A text from Text() may
                // repeat another one, so duplicate categories occur too.
                for (int v = 0; v < values; ++v) texts.push_back(Odd(0.3) ? Text() : "c" + std::to_string(v));
                auto cat = std::make_unique<ZanCatVar>(Text(), role, texts, plan.type == 2);
                plan.categories = values;
                // The category count need not match the value list.
                if (Odd(0.15)) {
                    // With three texts the choices are 0, -2, 4, 2 and 7. The inner condition
                    // keeps values - 1 from becoming -1 when there are no texts.
                    plan.categories = Pick<int>({0, -2, values + 1, values > 0 ? values - 1 : 0, 7});
                    // The plan follows the declared count, not the texts, so GoodValue and
                    // TargetCategories work from the number given to the variable.
                    cat->SetNumOfCategories(plan.categories);
                }
                var = std::move(cat);
            } else {
                var = std::make_unique<OddTypeVar>(Text(), role, plan.type);
            }
            var->SetLabel(Text());
            if (Odd(0.05)) var->SetCheckCode(Int(1, 2));
            // Ownership passes to the list, so label and check code have to be set before this.
            // The plan is appended in the same step: plans[i] describes the i-th variable added,
            // and MakeRecord relies on that order for its values.
            list.Add(std::move(var));
            plans.push_back(plan);
        }
        return list;
    }

    // Extreme but accepted values of every parameter.
    SVMSettings Settings() {
        SVMSettings s;
        // The numbers other than 0 and 2 turn up in a fifth of the wild sessions and in 4% of the
        // tame ones.
        s.SetModelType(static_cast<SVMConst::ModelType>(Odd(0.2) ? Pick<int>({1, 3, 4, 9, -2}) : Pick<int>({0, 2})));
        s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(Odd(0.1) ? Pick<int>({4, -1, 77}) : Int(0, 3)));
        // C stays below about 1e15: on rows that do not separate (identical
        // rows of two classes) the solver climbs to C in steps of about 1/Tau,
        // so C = 1e300 runs to the iteration cap, seconds for every build.
        EXPECT_TRUE(s.SetC(Choose<double>({1.0, 10.0, 0.5}, {1e-8, 1e8, 1e12, 1e-300, 5e-324})));
        // The checked setters report whether they took the value. If one began to refuse a value
        // listed here, the test would fail instead of silently running with the old setting.
        EXPECT_TRUE(s.SetGamma(Choose<double>({0.1, 0.5, 1.0}, {10.0, 1e-300, 1e300, 5e-324})));
        // The result is not checked here, and the odd list includes NaN and both infinities.
        s.SetBias(Choose<double>({0.0, 1.0, -1.0, 0.5}, {1e300, -1e300, kNaN, kInf, -kInf}));
        EXPECT_TRUE(s.SetDegree(Choose<int>({1, 2, 3}, {7, 100, INT_MAX})));
        EXPECT_TRUE(s.SetEpsilon(Choose<double>({0.1, 0.01, 1.0}, {5.0, 1e-300, 1e300})));
        EXPECT_TRUE(s.SetTolerance(Choose<double>({1e-3, 1e-6, 0.1}, {10.0, 1e300})));
        EXPECT_TRUE(s.SetNu(Choose<double>({0.5}, {1.0, 1e-300})));
        // Touched in a fifth of the wild sessions and 4% of the tame ones; the others run with the
        // value SVMSettings starts with.
        if (Odd(0.2)) s.SetTau(Pick<double>({0.0, -1.0, kNaN, 1e-300, 1e300, kInf}));
        s.SetShrinking(Chance(0.5));
        s.SetAppendProbability(Chance(0.75));
        s.SetVarScaling(Chance(0.75));
        // The odd pairs include reversed, equal, NaN and infinite bounds. The usual list names 0
        // to 1 twice, so it comes up twice as often as -1 to 1.
        const auto b = Choose<std::pair<double, double>>(
            {{0.0, 1.0}, {0.0, 1.0}, {-1.0, 1.0}},
            {{1.0, 0.0}, {kNaN, 1.0}, {0.0, kNaN}, {-1e300, 1e300}, {5.0, 5.0}, {0.0, kInf}});
        s.SetLowerBoundOfPredictors(b.first);
        s.SetUpperBoundOfPredictors(b.second);
        s.SetLowerBoundOfResponse(Uniform(-1.0, 1.0));
        s.SetUnbalance(Chance(0.2));
        return s;
    }

    double BadValue(const VarPlan& plan) {
        // For a categorical variable with a positive count, the count itself is the first index
        // past the end: with 3 categories the valid ones are 0 to 2, and 3 and 8 are tried. For
        // other types the count is 0, so these entries become 0.0 and 5.0, which may be ordinary
        // values. A record with a "bad" value is thus not bound to be refused.
        return Pick<double>({ZanMV::gMissingValue, kNaN, kInf, -kInf, 1e308, -1e308, static_cast<double>(plan.categories),
                             static_cast<double>(plan.categories) + 5.0, -1.0, -0.5, 1e9});
    }

    double GoodValue(const VarPlan& plan) {
        // A count of 0 or less has no valid index; returning 0.0 avoids asking Int for a range
        // that ends below its start.
        if (plan.type == 2 || plan.type == 3) return plan.categories > 0 ? Int(0, plan.categories - 1) : 0.0;
        // Keeps Uniform within its precondition. A range of 10 to 0 fails the order test, and
        // -1e308 to 1e308 fails the width test because its width is infinite; both fall back to -5
        // to 5, as do unknown types.
        if (plan.type == 1 && std::isfinite(plan.min) && std::isfinite(plan.max) && plan.min < plan.max &&
            plan.max - plan.min < 1e300) {
            return Uniform(plan.min, plan.max);
        }
        return Uniform(-5.0, 5.0);
    }

    // A record of the list's layout; with probability `bad` per value an odd
    // value, and now and then the wrong size.
    Record MakeRecord(const std::vector<VarPlan>& plans, double bad) {
        std::vector<double> values;
        for (const VarPlan& plan : plans) values.push_back(Chance(bad) ? BadValue(plan) : GoodValue(plan));
        // At bad = 0.6 the size is wrong in 18% of the records, one value short or one too many.
        // At bad = 0 neither the values nor the size can be odd, which the probe record in Run
        // depends on.
        if (Chance(bad * 0.3)) {
            // An empty record cannot lose a value, so it gets one more instead.
            if (!values.empty() && Chance(0.5)) {
                values.pop_back();
            } else {
                values.push_back(Uniform(0.0, 1.0));
            }
        }
        return Record(values);
    }

    std::vector<Record> Records(const std::vector<VarPlan>& plans, int count, double bad) {
        std::vector<Record> records;
        for (int r = 0; r < count; ++r) records.push_back(MakeRecord(plans, bad));
        return records;
    }

    // Usually the right kind and size, else the wrong class count, the wrong
    // kind or none.
    std::unique_ptr<SVMOutput> Output(bool regression, int classes) {
        // The draws 4 to 7 fall through to the matching output, so half of the outputs are right,
        // and each of the four odd forms has one chance in eight.
        switch (Int(0, 7)) {
            case 0: return regression ? std::make_unique<SVMOutput>(classes) : std::make_unique<SVMOutput>();
            case 1: return std::make_unique<SVMOutput>(classes + 1);
            // Includes a negative class count, so the constructor itself is tried with it.
            case 2: return std::make_unique<SVMOutput>(Pick<int>({0, 1, -3}));
            case 3: return nullptr;
            default: break;
        }
        return regression ? std::make_unique<SVMOutput>() : std::make_unique<SVMOutput>(classes);
    }

    PMMLHeaderOptions Options() {
        PMMLHeaderOptions o;
        o.writeUTF8 = Chance(0.5);
        if (Chance(0.3)) o.applicationName = Text();
        if (Chance(0.3)) o.applicationVersion = Text();
        if (Chance(0.3)) o.copyrightText = Text();
        return o;
    }
};

// How many operations succeeded over all sessions.
struct Tally {
    // Session counts up through a reference, and the test compares the totals with its floors
    // after the last seed.
    unsigned builds = 0, classifierScores = 0, regressorScores = 0, exports = 0;
};

// One generated host session.
class Session {
public:
    // Keeps a reference to the tally, which must outlive the session.
    Session(unsigned seed, Tally& counts) : gen(seed), tally(counts) {}

    void Run() {
        // Settings come before the list, because List needs the model type to choose a fitting
        // target.
        settings = gen.Settings();
        varList = gen.List(plans, settings.GetModelType());
        // Remembered apart from the settings because ChangeSettings may later put another model
        // type into the algorithm's copy. Outputs and score checks must go by the type that was
        // built.
        buildType = settings.GetModelType();
        // Reads the plans, so it has to follow List.
        targetCategories = TargetCategories();

        std::vector<int> first, second;
        // The verdict is ignored, as either answer can be right for a generated list; just the
        // returned indices are checked.
        SVMSettings::IsValidList(varList, first, second);
        // The cast catches negative indices too: -1 becomes the largest unsigned value and fails
        // the comparison.
        for (int i : first) EXPECT_LT(static_cast<unsigned>(i), varList.Size());
        for (int i : second) EXPECT_LT(static_cast<unsigned>(i), varList.Size());
        std::ostringstream settingsDump;
        settings.Display(settingsDump);
        EXPECT_NE(settingsDump.str().find("End of SVMSettings display"), std::string::npos);

        // The solver has no iteration limit: on a kernel that is not positive
        // definite (a polynomial with a negative Bias, the sigmoid) it can
        // cycle without end whatever the tolerance, and unscaled predictors in
        // the hundreds take it millions of iterations. A host cancels such a
        // build; so does this net, at a poll budget far beyond what the other
        // builds need.
        settingsCancel = std::make_unique<PollCountCancel>(
            gen.Odd(0.3) ? static_cast<std::size_t>(gen.Int(1, 400)) : kPollBudget);
        // Has to be in the settings before the factory receives them. The pointer is not owning;
        // the session keeps the object alive.
        settings.SetCancelPointer(settingsCancel.get());
        if (gen.Chance(0.5)) settings.SetProgressListener(&listener);

        SVMFactory factory;
        algorithm.reset(factory.CreateSVMAlgorithm(settings, varList));
        const ZanStatus created = factory.GetStatus();
        ExpectWellFormed(created, "create");
        // The pointer is null exactly when the status is an error. ASSERT leaves Run on a
        // mismatch, so nothing below can run on a null algorithm.
        ASSERT_EQ(algorithm == nullptr, created.IsError());
        // A refused creation is a valid end of a session, not a failure.
        if (!algorithm) return;

        if (gen.Odd(0.15)) {
            // A second way to cancel, set on the finished algorithm instead of in the settings,
            // with a limit of 0 to 6 so that it acts early.
            hookCancel = std::make_unique<PollCountCancel>(static_cast<std::size_t>(gen.Int(0, 6)));
            algorithm->SetCancelPointer(hookCancel.get());
        }
        // Cancels before the build begins, in wild sessions only.
        MaybeCancel(gen.wild ? 0.05 : 0.0);
        Build();
        Check("status after build", algorithm->GetStatus());
        for (const ZanStatus& w : algorithm->GetBuildWarnings()) {
            Check("build warning", w);
            EXPECT_TRUE(w.IsWarning());
        }
        Display();

        // A record without odd values and of the right size, scored now and again at the end of
        // the session to show whether the operations between changed the model.
        probe = gen.MakeRecord(plans, 0.0);
        SVMOutput probeOut = ProbeOutput();
        const ZanStatus probeFirst = ScoreInto(probe, &probeOut, "probe");

        for (int op = 0; op < 12; ++op) {
            // Of eleven equally likely draws five score, two export, and one each goes to the
            // failing stream, the display with a possible cancel, the second build and the
            // settings change.
            const int what = gen.Int(0, 10);
            if (what <= 4) {
                std::unique_ptr<SVMOutput> out = gen.Output(buildType != SVMConst::CSVC, targetCategories);
                ScoreInto(gen.MakeRecord(plans, gen.Pick<double>({0.0, 0.0, 0.2, 0.6})), out.get(), "score");
            } else if (what <= 6) {
                Export();
            } else if (what == 7) {
                ExportToFailingStream();
            } else if (what == 8) {
                Display();
                MaybeCancel(gen.wild ? 0.3 : 0.05);
            } else if (what == 9) {
                SecondBuild();
            } else {
                ChangeSettings();
            }
        }

        // Nothing the host did since may have changed the model.
        SVMOutput again = ProbeOutput();
        const ZanStatus probeLast = ScoreInto(probe, &again, "probe again");
        // Either score may be refused, and a refused one leaves its output as it was created, so
        // there is a result to compare only when both succeeded.
        if (probeFirst.IsOK() && probeLast.IsOK()) {
            EXPECT_TRUE(SameOutput(probeOut, again)) << "the same record scored differently";
        }
        // Destroyed while the listener and the cancel objects it was given still exist. Describe
        // can be called afterwards because it reads only the plans and the session's own settings.
        algorithm.reset();
    }

    // The generated list and settings, for a failure message.
    std::string Describe() const {
        std::ostringstream out;
        // Seventeen significant digits are enough to restore any double exactly, so values such as
        // 1e-300 can be copied from a failure message into a test.
        out.precision(17);
        out << "variables (role type categories min max):";
        for (const VarPlan& p : plans) {
            out << " [" << p.role << " " << p.type << " " << p.categories << " " << p.min << " " << p.max << "]";
        }
        out << "\nmodel " << settings.GetModelType() << ", kernel " << settings.GetKernelType() << ", C "
            << settings.GetC() << ", gamma " << settings.GetGamma() << ", bias " << settings.GetBias() << ", degree "
            << settings.GetDegree() << ", epsilon " << settings.GetEpsilon() << ", tolerance "
            << settings.GetTolerance() << ", tau " << settings.GetTau() << ", shrinking " << settings.IsShrinking() << ", probability "
            << settings.IsAppendProbability() << ", scaling " << settings.IsVarScaling() << ", bounds "
            << settings.GetLowerBoundOfPredictors() << " " << settings.GetUpperBoundOfPredictors();
        return out.str();
    }

private:
    int TargetCategories() const {
        for (const VarPlan& plan : plans) {
            // The first target in list order decides. A continuous target gives 0, and a negative
            // count such as -2 is raised to 0 before it serves as an output size.
            if (plan.role == ZanRole::Target) return plan.type == 1 ? 0 : std::max(plan.categories, 0);
        }
        return 0;
    }

    SVMOutput ProbeOutput() const {
        // The constructor with a class count makes a classifier's output, the one without
        // arguments a regressor's.
        return buildType == SVMConst::CSVC ? SVMOutput(targetCategories) : SVMOutput();
    }

    void Check(const std::string& where, const ZanStatus& s) { ExpectWellFormed(s, where); }

    void MaybeCancel(double p) {
        // Needs an algorithm, so it may be called only after a successful creation.
        if (gen.Chance(p)) algorithm->Cancel();
    }

    std::unique_ptr<MemoryRecordSource> Source(double nullChance, double emptyChance, double bad) {
        // A null source is tried before an empty one; otherwise the source holds 1 to 40 records.
        // The caller owns the result and must keep it until Build returns.
        if (gen.Chance(nullChance)) return nullptr;
        auto source = std::make_unique<MemoryRecordSource>();
        if (gen.Chance(emptyChance)) return source;
        for (Record& r : gen.Records(plans, gen.Int(1, 40), bad)) source->Add(std::move(r));
        return source;
    }

    void Build() {
        // In a tame session the training source is never null or empty, so its build has records
        // to work on. The probability source is missing half of the time in both sorts of session.
        auto training = Source(gen.wild ? 0.05 : 0.0, gen.wild ? 0.1 : 0.0, gen.Choose<double>({0.0, 0.0, 0.05}, {0.3, 0.8}));
        auto probability = Source(0.5, gen.wild ? 0.15 : 0.03, gen.Choose<double>({0.0, 0.1}, {0.3, 0.8}));
        // Both sources are locals and are destroyed when this method returns, so later scores and
        // exports run after the records are gone.
        const ZanStatus built = algorithm->Build(training.get(), probability.get());
        Check("build", built);
        // Must be true after a refused build as well, for example one with a null training source.
        EXPECT_TRUE(algorithm->IsBuildStarted());
        // A build that ends with a warning counts as successful. ScoreInto and Export use this
        // flag to reject a success after a failed build.
        builtOk = !built.IsError();
        if (builtOk) ++tally.builds;
    }

    void SecondBuild() {
        auto training = Source(0.1, 0.1, 0.1);
        const ZanStatus again = algorithm->Build(training.get(), nullptr);
        Check("second build", again);
        // A second build must be refused whether or not the first one succeeded. The closing probe
        // in Run shows whether the attempt disturbed the model.
        EXPECT_TRUE(again.IsError());
    }

    // The host may change the object's settings copy after the build.
    void ChangeSettings() {
        // A reference to the settings inside the algorithm: the changes act on the live object,
        // while the session's own settings stay as generated for Describe.
        SVMSettings& s = algorithm->GetSettings();
        switch (gen.Int(0, 5)) {
            case 0: s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(gen.Pick<int>({0, 1, 2, 3, 8}))); break;
            case 1: s.SetModelType(static_cast<SVMConst::ModelType>(gen.Pick<int>({0, 1, 2, 5}))); break;
            case 2: s.SetAppendProbability(!s.IsAppendProbability()); break;
            case 3: s.SetVarScaling(!s.IsVarScaling()); break;
            case 4: s.SetLowerBoundOfPredictors(gen.Pick<double>({-1.0, kNaN, 3.0})); break;
            default: algorithm->SetProgressListener(gen.Chance(0.5) ? nullptr : &listener); break;
        }
    }

    void Display() {
        std::ostringstream out;
        algorithm->Display(out);
        const std::string text = out.str();
        // rfind with position 0 tests the start of the text alone, so anything printed ahead of
        // the heading fails.
        EXPECT_EQ(text.rfind("\nStart of SVMAlgorithm display\n", 0), 0u);
        const std::string end = "End of SVMAlgorithm display\n";
        // The size test comes first because the subtraction would wrap around for a text shorter
        // than the ending.
        EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0);
    }

    ZanStatus ScoreInto(const Record& record, SVMOutput* out, const std::string& where) {
        // Copied before the call, so that a refused score can be compared with what the host had
        // passed in.
        std::unique_ptr<SVMOutput> before = out != nullptr ? std::make_unique<SVMOutput>(*out) : nullptr;
        const ZanStatus s = algorithm->Score(record, out);
        Check(where, s);
        // Scoring has two outcomes here, OK or an error; a warning is not accepted.
        EXPECT_FALSE(s.IsWarning()) << where;
        // Returns before the output is used, since everything below dereferences it.
        if (out == nullptr) {
            EXPECT_TRUE(s.IsError()) << where << ": success without an output";
            return s;
        }
        std::ostringstream dump;
        // Run for refused outputs as well; the text is not examined, the point is that displaying
        // any output works.
        out->Display(dump);
        if (s.IsError()) {
            EXPECT_TRUE(SameOutput(*before, *out)) << where << ": a refused score changed the output";
            return s;
        }
        EXPECT_TRUE(builtOk) << where << ": scored after a failed build";
        if (buildType == SVMConst::CSVC) {
            ++tally.classifierScores;
            const std::vector<double>& p = out->GetOutProbabilities();
            // Also proves that an output of the wrong size was not accepted: one made with classes
            // + 1 would have to be refused above.
            EXPECT_EQ(static_cast<int>(p.size()), targetCategories) << where;
            EXPECT_FALSE(out->IsRegression()) << where;
            EXPECT_EQ(out->GetNumOfUnits(), targetCategories) << where;
            double sum = 0.0;
            for (double v : p) {
                EXPECT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 1.0) << where << ": probability " << v;
                sum += v;
            }
            // Leaves room for rounding in the sum.
            EXPECT_NEAR(sum, 1.0, 1e-9) << where;
            EXPECT_GE(out->GetWinningIndex(), 0) << where;
            EXPECT_LT(out->GetWinningIndex(), static_cast<int>(p.size())) << where;
        } else {
            ++tally.regressorScores;
            EXPECT_TRUE(out->IsRegression()) << where;
            double lower = 0.0, upper = 0.0;
            out->GetCI(lower, upper);
            const double mean = out->GetPredMean();
            EXPECT_TRUE(std::isfinite(mean) && std::isfinite(lower) && std::isfinite(upper) &&
                        std::isfinite(out->GetStdDev()))
                << where << ": " << lower << " " << mean << " " << upper << " sd " << out->GetStdDev();
            // Equality is allowed, so an interval of zero width passes.
            EXPECT_LE(lower, mean) << where;
            EXPECT_LE(mean, upper) << where;
        }
        return s;
    }

    void Export() {
        // Drawn even when the export is then given null, which happens in a fifth of the calls.
        PMMLHeaderOptions options = gen.Options();
        std::ostringstream out;
        const ZanStatus s = algorithm->ExportPMML(out, gen.Chance(0.2) ? nullptr : &options);
        Check("export", s);
        for (const ZanStatus& w : algorithm->GetExportWarnings()) Check("export warning", w);
        if (s.IsError()) {
            // A refusal has to come before the first byte, so a host never finds half a document
            // in its stream.
            EXPECT_TRUE(out.str().empty()) << "a refused export (" << s.GetErrorCode() << ") wrote";
            return;
        }
        EXPECT_TRUE(builtOk) << "exported after a failed build";
        ++tally.exports;
        EXPECT_TRUE(WellFormedXml(out.str())) << "the document is not well-formed:\n" << out.str();
    }

    void ExportToFailingStream() {
        FailingBuffer buffer(static_cast<std::size_t>(gen.Pick<int>({0, 1, 64, 256})));
        std::ostream out(&buffer);
        // Makes the stream throw on failure in half of the calls. ExportPMML must still return a
        // status, because an exception that escaped would fail the test.
        if (gen.Chance(0.5)) out.exceptions(std::ios_base::badbit);
        const PMMLHeaderOptions options = gen.Options();
        const ZanStatus s = algorithm->ExportPMML(out, &options);
        Check("export to a failing stream", s);
        // An error is due in either case: without a usable model the export is refused, and with
        // one the document does not fit into the buffer.
        EXPECT_TRUE(s.IsError()) << "an export into a failing stream succeeded";
    }

    Generator gen;
    Tally& tally;
    std::vector<VarPlan> plans;
    ZanVarList varList;
    SVMSettings settings;
    SVMConst::ModelType buildType = SVMConst::CSVC;
    int targetCategories = 0;
    bool builtOk = false;
    Record probe;
    RecordingProgressListener listener;
    std::unique_ptr<PollCountCancel> settingsCancel;
    std::unique_ptr<PollCountCancel> hookCancel;
    // Declared last and so destroyed first: on an early return from Run the algorithm still goes
    // before the listener and cancel objects it may point to.
    std::unique_ptr<ISVMAlgorithm> algorithm;
};

TEST(Robustness, GeneratedHostSessionsNeverBreakTheLibrary) {
    Tally tally;
    for (unsigned seed = kFirstSeed; seed < kFirstSeed + kCases; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Session session(seed, tally);
        session.Run();
        // The first failing case is enough to look into; its description says what it was.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << session.Describe();
            return;
        }
    }
    // The net holds only while the generated sessions still reach real
    // models: enough builds, scores of both kinds and exports must succeed.
    EXPECT_GE(tally.builds, kCases / 5);
    // Each floor is 600 / 5 = 120. A session adds at most one build but can add several scores and
    // exports, so the build floor asks for one session in five.
    EXPECT_GE(tally.classifierScores, kCases / 5);
    EXPECT_GE(tally.regressorScores, kCases / 5);
    EXPECT_GE(tally.exports, kCases / 5);
}

}  // namespace
