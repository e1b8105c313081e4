// The library as a host drives it, decoded from arbitrary bytes: a variable
// list, settings, training and probability records, then a sequence of
// Build, Score, ExportPMML, Display, Cancel and settings changes in any
// order, with the additions beside the object (build extras, decision
// values, cross-validation). A poll budget on the cancel object ends builds that would run long,
// so that no input takes more than a fraction of a second.
//
// Beyond crashes and sanitizer reports it checks what holds for every input:
// statuses are well formed, a refused score leaves the output as it was, a
// refused export writes nothing, a successful export is well-formed XML,
// scores are proper probabilities or finite predictions, and a record scores
// the same at the end of the session as when first scored. Where the
// variable list is plain enough for a document to describe it without
// ambiguity, the evaluator must read the exported document and score the
// first scored record as the library does. A damaged copy of an exported
// document (an attribute value or a text replaced, a line dropped or
// repeated) the evaluator must refuse with a status or read and score.

#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMExtras.h"
#include "driver/SVMFactory.h"
#include "evaluator/SVMDocumentReader.h"
#include "interface/PollCountCancel.h"
#include "interface/RecordSource.h"
#include "interface/RecordingProgressListener.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "model/SVMOutput.h"
#include "pmml/PMMLHeaderOptions.h"
#include "tests/support/FailingBuffer.h"
#include "zancommonr/Record.h"
#include "zancommonr/VariableValueInfo.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanMV.h"
#include "zancommonr/ZanVarList.h"
#include "zancommonr/ZanVariable.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Polls of the cancel object before a build is cancelled: far more than the
// small inputs here need to converge, few enough to end one that cycles.
constexpr std::size_t kPollBudget = 20000;
// These three caps bound one session: a list of at most 6 variables, at most 40 records from one
// source and at most 16 operations. Raising them lengthens the slowest input, which the poll
// budget bounds only inside a build.
constexpr int kMaxVariables = 6;
constexpr int kMaxRecords = 40;
constexpr int kMaxOperations = 16;

// Aborting rather than returning an error is what makes libFuzzer record the input as a crash.
// Unlike assert, the check stays active when NDEBUG is defined.
void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_host_api: %s\n", what);
    std::abort();
}

void RequireWellFormed(const ZanSvm::ZanStatus& s) {
    Require(s.fSeverity >= -1 && s.fSeverity <= 1, "a status severity is out of range");
    // Severity and code must be zero together: severity 0 with code 5 aborts here, and so does
    // severity -1 with code 0.
    Require((s.fSeverity == 0) == (s.fErrorCode == 0), "a status is OK with a code, or not OK without one");
}

// A host variable of a type code the library does not know.
class OddTypeVar : public ZanVariable {
public:
    OddTypeVar(std::string name, int role, int type) : ZanVariable(std::move(name), role), fType(type) {}
    int GetVarType() const override { return fType; }
    int GetNumOfCategories() const override { return 0; }
    std::unique_ptr<IZanVariable> Clone() const override { return std::make_unique<OddTypeVar>(*this); }

private:
    int fType;
};

// A host's record iterator, honest or not: it may claim a record it then
// does not yield.
class HostSource : public RecordSource {
public:
    HostSource(std::vector<ZanCommon::Record> records, bool liar) : fRecords(std::move(records)), fLiar(liar) {}
    // The lie count moves only once the records are used up, because the first operand
    // short-circuits. A lying source therefore claims a further record twice and then answers
    // false, so a reader that loops on this method still ends. With 3 records and one fetch after
    // each answer, it says true five times.
    bool HasNextRecord() override { return fPosition < fRecords.size() || (fLiar && fLies++ < 2); }
    const ZanCommon::Record* GetNextRecord() override {
        // Past the end the caller gets null, even right after HasNextRecord said true. Otherwise
        // the pointer refers into fRecords, which does not change after construction, so it stays
        // valid as long as the source lives.
        if (fPosition >= fRecords.size()) return nullptr;
        return &fRecords[fPosition++];
    }

private:
    std::vector<ZanCommon::Record> fRecords;
    bool fLiar;
    std::size_t fPosition = 0;
    int fLies = 0;
};

using testdata::FailingBuffer;

bool WellFormedXml(const std::string& text) {
    // The flags keep libxml2 from using the network and from printing its own messages; a parse
    // failure shows up only as a null document.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "export.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    const xmlNode* root = xmlDocGetRootElement(doc);
    // The root node belongs to the document, so its name must be compared before xmlFreeDoc runs.
    // A document that parses but has another root counts as a failure too.
    const bool ok = root != nullptr && std::strcmp(reinterpret_cast<const char*>(root->name), "PMML") == 0;
    xmlFreeDoc(doc);
    return ok;
}

std::string Shown(const SVMOutput& out) {
    std::ostringstream text;
    // Seventeen significant digits tell any two different finite doubles apart, so comparing two
    // of these texts can stand in for comparing the outputs, as far as Display keeps the stream's
    // precision.
    text.precision(17);
    out.Display(text);
    return text.str();
}

// What CellValue needs to draw a fitting cell for one variable. The entry at index i of plans
// belongs to the variable at index i of varList. A category count of zero or less makes CellValue
// use the min and max range instead.
struct VarPlan {
    int type = ZanVarType::Continuous;
    int categories = 0;
    double min = 0.0, max = 1.0;
};

// One input's whole life. Every choice is drawn from the same byte provider, so the order of the
// draws is part of the input format: adding, removing or moving a draw gives existing corpus files
// a different meaning.
class Session {
public:
    Session(const std::uint8_t* data, std::size_t size) : in(data, size) {}

    void Run() {
        MakeSettings();
        MakeVariables();
        // Half the inputs cancel after 1 to 300 polls, to stop builds at early points, and the
        // rest get the full budget. The pointer must be in the settings before the factory is
        // called, since the algorithm works on its own copy of them.
        cancel = std::make_unique<PollCountCancel>(in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(1, 300)
                                                                     : kPollBudget);
        settings.SetCancelPointer(cancel.get());
        if (in.ConsumeBool()) settings.SetProgressListener(&listener);

        std::vector<int> first, second;
        SVMSettings::IsValidList(varList, first, second);
        for (int i : first) Require(i >= 0 && static_cast<unsigned>(i) < varList.Size(), "a listed index is out of range");
        for (int i : second) Require(i >= 0 && static_cast<unsigned>(i) < varList.Size(), "a listed index is out of range");

        SVMFactory factory;
        // The factory returns a raw pointer and the session takes ownership of it. The check two
        // lines down demands null exactly when the status is an error, so a warning must still
        // come with an object.
        algorithm.reset(factory.CreateSVMAlgorithm(settings, varList));
        RequireWellFormed(factory.GetStatus());
        Require((algorithm == nullptr) == factory.GetStatus().IsError(), "the factory's status disagrees with its result");
        if (!algorithm) return;

        // Once the bytes run out the provider returns the lowest value of each range, which here
        // would mean Build again and again. Stopping at that point avoids the useless repeats.
        for (int op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
            // Of the 13 equally likely numbers, Build and Score have two each, because most other
            // operations have little to work on without a built model.
            switch (in.ConsumeIntegralInRange<int>(0, 12)) {
                case 0:
                case 1: Build(); break;
                case 2:
                case 3: Score(); break;
                case 4: Export(); break;
                case 5: ExportToFailingStream(); break;
                case 6: Display(); break;
                case 7: algorithm->Cancel(); break;
                case 8: ChangeSettings(); break;
                case 9: SwapCancel(); break;
                case 10: RequireWellFormed(SetBuildExtras(*algorithm, Extras())); break;
                case 11: Decide(); break;
                default: CrossValidateRecords(); break;
            }
            RequireWellFormed(algorithm->GetStatus());
        }
        // Nothing done since may change what the first scored record gives.
        if (probe) {
            // The replay starts from a copy of the output as it was before the first score, so
            // both texts come from the same starting state. If the record is now refused, or
            // scored with a warning, nothing is compared.
            SVMOutput again(*probeBlank);
            if (algorithm->Score(*probe, &again).IsOK()) {
                Require(Shown(again) == probeShown, "the same record scored differently later");
            }
        }
        // The algorithm has been given raw pointers to the cancel objects and the listener, so it
        // goes while they are still alive.
        algorithm.reset();
    }

private:
    double Value(const std::vector<double>& table) {
        // One draw in eight leaves the table. Half of those take raw bytes, which can form a NaN,
        // an infinity or a subnormal; the others take a finite number from the whole range of
        // double. The table must not be empty, or size() - 1 would wrap around.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            return in.ConsumeBool() ? Raw<double>() : in.ConsumeFloatingPoint<double>();
        }
        return table[in.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)];
    }

    // The next bytes taken as they are (zeros past the end), so that the
    // dictionary's byte patterns of extreme values (host_api.dict) reach the settings.
    template <typename T>
    T Raw() {
        unsigned char bytes[sizeof(T)] = {};
        // ConsumeBytes returns fewer bytes than asked when the input is nearly used up, so the
        // copy goes by the length it returned and the zeroed tail stays. The memcpy below then
        // forms the value without breaking the aliasing rules.
        const std::vector<unsigned char> taken = in.ConsumeBytes<unsigned char>(sizeof(T));
        std::copy(taken.begin(), taken.end(), bytes);
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    std::string Text() {
        // The entry "dup" stands twice to make name clashes likelier. Others hold markup
        // characters, valid and invalid UTF-8, a control character and an empty text. The literal
        // before "ctl" is split because the letter c is a hex digit and would otherwise become
        // part of the escape.
        static const std::vector<std::string> texts{"x",  "y",    "a b",      "dup",  "dup", "v=1", "\xc3\xa9t\xc3\xa9",
                                                    "<&>\"'", "", "\xff\xfe", "\x01" "ctl", "tab\there"};
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) return in.ConsumeRandomLengthString(12);
        return texts[in.ConsumeIntegralInRange<std::size_t>(0, texts.size() - 1)];
    }

    void MakeSettings() {
        // Half the draws are confined to 0 and 2 and the other half spreads over seven values, so
        // 9 draws in 14 give 0 or 2.
        const int model = in.ConsumeBool() ? in.PickValueInArray({0, 2}) : in.PickValueInArray({0, 1, 2, 3, 4, 9, -2});
        settings.SetModelType(static_cast<SVMConst::ModelType>(model));
        settings.SetKernelType(static_cast<SVMConst::KernelFunctionType>(in.PickValueInArray({0, 1, 2, 3, 4, -1})));
        (void)settings.SetC(Value({1.0, 10.0, 0.5, 1e-8, 1e8, 1e300, 5e-324, 0.0, -1.0, kNaN}));
        (void)settings.SetGamma(Value({0.1, 0.5, 1.0, 10.0, 1e-300, 1e300, 0.0, kInf}));
        settings.SetBias(Value({0.0, 1.0, -1.0, 1e300, kNaN, -kInf}));
        (void)settings.SetDegree(in.ConsumeIntegralInRange<int>(0, 7) == 0
                                     ? Raw<int>()
                                     : in.PickValueInArray({1, 2, 3, 7, 100, 0, -1, std::numeric_limits<int>::max()}));
        (void)settings.SetEpsilon(Value({0.1, 0.01, 1.0, 5.0, 1e-300, 1e300, 0.0, -1.0}));
        (void)settings.SetTolerance(Value({1e-3, 1e-6, 0.1, 10.0, 1e300, 0.0, kNaN}));
        (void)settings.SetNu(Value({0.5, 1.0, 1e-300, 0.0, 2.0}));
        // The other half of the inputs keeps the default tau, so that the default is exercised as
        // well.
        if (in.ConsumeBool()) settings.SetTau(Value({1e-12, 0.0, -1.0, kNaN, 1e-300, 1e300, kInf}));
        settings.SetShrinking(in.ConsumeBool());
        settings.SetAppendProbability(in.ConsumeBool());
        settings.SetVarScaling(in.ConsumeBool());
        // The bounds are drawn independently, so a lower bound may exceed its upper one, such as
        // 5.0 against 1.0, or be a NaN.
        settings.SetLowerBoundOfPredictors(Value({0.0, -1.0, 1.0, kNaN, -1e300, 5.0}));
        settings.SetUpperBoundOfPredictors(Value({1.0, 0.0, kNaN, 1e300, 5.0, kInf}));
        settings.SetLowerBoundOfResponse(Value({-1.0, 0.0, 1.0}));
        settings.SetUpperBoundOfResponse(Value({1.0, 0.0, -1.0}));
        settings.SetUnbalance(in.ConsumeBool());
        std::ostringstream shown;
        settings.Display(shown);
        SVMSettings copy(settings);
        // This has to hold for whatever the setters accepted. If a NaN is stored, an equality that
        // merely compared the doubles with == would fail here, since a NaN differs from itself.
        Require(copy == settings, "a copy of the settings differs");
    }

    void MakeVariables() {
        const int count = in.ConsumeIntegralInRange<int>(0, kMaxVariables);
        for (int v = 0; v < count; ++v) {
            // The first variable is a target in at least half the inputs. Without this push many
            // lists would have none, and the session would seldom get as far as a model.
            const int role = v == 0 && in.ConsumeBool()
                                 ? ZanRole::Target
                                 : in.PickValueInArray<int>({ZanRole::Predictor, ZanRole::Predictor, ZanRole::Target,
                                                             0, 1, 3, 5, 9});
            VarPlan plan;
            plan.type = in.PickValueInArray({1, 1, 2, 3, 0, 7});
            std::unique_ptr<ZanVariable> var;
            if (plan.type == ZanVarType::Continuous) {
                // Minimum and maximum are drawn apart, so the range may be reversed (100.0 to
                // 10.0), a single point (5.0 to 5.0) or unbounded. CellValue copes with each of
                // these.
                plan.min = Value({0.0, -3.0, 100.0, 5.0, kNaN, -kInf, -1e308});
                plan.max = Value({10.0, 3.0, 1000.0, 5.0, 0.0, kInf, 1e308});
                var = std::make_unique<ZanContVar>(Text(), role, plan.min, plan.max);
            } else if (plan.type == ZanVarType::NumericCategorical || plan.type == ZanVarType::StringCategorical) {
                const int values = in.ConsumeIntegralInRange<int>(0, 5);
                std::vector<std::string> texts;
                for (int k = 0; k < values; ++k) texts.push_back(in.ConsumeBool() ? Text() : "c" + std::to_string(k));
                auto cat = std::make_unique<ZanCatVar>(Text(), role, texts, plan.type == ZanVarType::NumericCategorical);
                plan.categories = values;
                // One categorical variable in eight claims a count that need not match its value
                // list, such as 4 or -2 for 3 values. The plan follows the claim, so cells and
                // score outputs are made for the claimed count.
                if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
                    plan.categories = in.PickValueInArray({0, -2, values + 1, values - 1, 7});
                    cat->SetNumOfCategories(plan.categories);
                }
                var = std::move(cat);
            } else {
                var = std::make_unique<OddTypeVar>(Text(), role, plan.type);
            }
            if (in.ConsumeBool()) var->SetLabel(Text());
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0) var->SetCheckCode(in.ConsumeIntegralInRange<int>(1, 2));
            // The plan is not updated for what this changes, so cells are still drawn by the range
            // or count recorded above.
            if (in.ConsumeIntegralInRange<int>(0, 3) == 0) ValueInfo(var->ValueInfo());
            // The variable is moved away here and its plan appended right after. Both containers
            // must grow together, because records, TargetCategories and the evaluator comparison
            // match them by index.
            varList.Add(std::move(var));
            plans.push_back(plan);
        }
    }

    std::vector<std::string> Texts(int most) {
        std::vector<std::string> texts(in.ConsumeIntegralInRange<std::size_t>(0, static_cast<std::size_t>(most)));
        for (std::string& t : texts) t = Text();
        return texts;
    }

    // Value lists, labels, missing values and invalid ranges that need not
    // agree with the variable or with each other.
    void ValueInfo(VariableValueInfo& info) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: info.SetValues(Texts(6), Texts(6)); break;
            case 1: info.SetStrMissingValues(Texts(3), Texts(3)); break;
            case 2: info.SetNumMissingValues({Value({-1.0, 99.0, 0.0, kNaN, kInf})}, Texts(2)); break;
            default: info.SetInvalidRange(Value({0.0, -1e308, kNaN}), Value({1.0, 1e308, -kInf})); break;
        }
    }

    double CellValue(const VarPlan& plan) {
        // Three numbers in sixteen give the missing value, an extreme or an arbitrary finite
        // number. The other thirteen give a cell that fits the plan, so that most records are
        // usable for training.
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
            case 0: return ZanMV::gMissingValue;
            case 1: return in.PickValueInArray({kNaN, kInf, -kInf, 1e308, -1e308, -1.0, -0.5, 1e9});
            case 2: return in.ConsumeFloatingPoint<double>();
            default: break;
        }
        // A categorical cell is the index of a category: with 3 categories it is 0, 1 or 2.
        if (plan.categories > 0) return in.ConsumeIntegralInRange<int>(0, plan.categories - 1);
        // A bound that cannot be used is replaced. A NaN or infinite minimum becomes -5, and a
        // maximum that is not finite or not above the lower end becomes that end plus 10. For
        // 100.0 to 10.0 the range is thus 100 to 110, and a draw of 0.5 gives 105.
        const double lo = std::isfinite(plan.min) ? plan.min : -5.0;
        const double hi = std::isfinite(plan.max) && plan.max > lo ? plan.max : lo + 10.0;
        return lo + (hi - lo) * in.ConsumeProbability<double>();
    }

    ZanCommon::Record MakeRecord() {
        std::vector<double> values;
        for (const VarPlan& plan : plans) values.push_back(CellValue(plan));
        // One record in 32 has the wrong length, one cell short or one too long, to reach the
        // handling of records that do not match the list. An empty record can only grow.
        if (in.ConsumeIntegralInRange<int>(0, 31) == 0) {
            if (!values.empty() && in.ConsumeBool()) {
                values.pop_back();
            } else {
                values.push_back(1.0);
            }
        }
        return ZanCommon::Record(values);
    }

    std::unique_ptr<HostSource> Source() {
        // One source in sixteen is null, as from a host that passes no iterator.
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0) return nullptr;
        const int count = in.ConsumeIntegralInRange<int>(0, kMaxRecords);
        std::vector<ZanCommon::Record> records;
        // The loop also ends with the input, since records made after that would be identical: an
        // exhausted provider yields zero for each choice, and so a missing value in every cell.
        for (int r = 0; r < count && in.remaining_bytes() > 0; ++r) records.push_back(MakeRecord());
        return std::make_unique<HostSource>(std::move(records), in.ConsumeIntegralInRange<int>(0, 15) == 0);
    }

    void Build() {
        std::unique_ptr<HostSource> training = Source();
        std::unique_ptr<HostSource> probability = in.ConsumeBool() ? Source() : nullptr;
        // The type is noted before the build because ChangeSettings may alter it afterwards. Plain
        // needs the type in force at the latest build, not the current setting.
        builtType = algorithm->GetSettings().GetModelType();
        // Both sources are destroyed when this method returns. An algorithm that kept a pointer
        // into them would be caught by the address sanitizer at a later operation.
        const ZanSvm::ZanStatus built = algorithm->Build(training.get(), probability.get());
        RequireWellFormed(built);
        for (const ZanSvm::ZanStatus& w : algorithm->GetBuildWarnings()) {
            RequireWellFormed(w);
            Require(w.IsWarning(), "a build warning is no warning");
        }
        // This must hold whatever the status says, so a build that was refused or cancelled also
        // counts as started.
        Require(algorithm->IsBuildStarted(), "a build is not marked as started");
    }

    void Score() {
        const ZanCommon::Record record = MakeRecord();
        std::unique_ptr<SVMOutput> out;
        // Two numbers in five build an output that suits the settings the session began with. The
        // others give a default output, one with an arbitrary category count from -3 to 8, or none
        // at all.
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: out = std::make_unique<SVMOutput>(); break;
            case 1: out = std::make_unique<SVMOutput>(in.ConsumeIntegralInRange<int>(-3, 8)); break;
            case 2: break;
            default:
                // These are the session's own settings, not the algorithm's copy that
                // ChangeSettings edits. After a change of model type the output may therefore not
                // suit the algorithm.
                if (settings.GetModelType() == SVMConst::EpsilonSVR) {
                    out = std::make_unique<SVMOutput>();
                } else {
                    out = std::make_unique<SVMOutput>(TargetCategories());
                }
                break;
        }
        // The text and the unfilled copy must both be taken before Score, which writes into the
        // output in place. The text proves a refusal left it alone; the copy lets the same score
        // be repeated later.
        const std::string before = out ? Shown(*out) : std::string();
        std::unique_ptr<SVMOutput> blank = out ? std::make_unique<SVMOutput>(*out) : nullptr;
        const ZanSvm::ZanStatus s = algorithm->Score(record, out.get());
        RequireWellFormed(s);
        if (!out) {
            Require(s.IsError(), "a score without an output succeeded");
            return;
        }
        if (s.IsError()) {
            Require(Shown(*out) == before, "a refused score changed the output");
            return;
        }
        // Only the first record scored without an error is kept. Run replays it at the end and
        // CompareWithEvaluator gives it to the evaluator, so the copy of the output moves into the
        // session here.
        if (!probe) {
            probe = std::make_unique<ZanCommon::Record>(record);
            probeBlank = std::move(blank);
            probeShown = Shown(*out);
        }
        if (out->IsRegression()) {
            double lower = 0.0, upper = 0.0;
            out->GetCI(lower, upper);
            const double mean = out->GetPredMean();
            Require(std::isfinite(mean) && std::isfinite(lower) && std::isfinite(upper) && std::isfinite(out->GetStdDev()),
                    "a prediction is not finite");
            // A NaN would fail these comparisons as well, but the check before it names that case
            // more clearly.
            Require(lower <= mean && mean <= upper, "a prediction lies outside its interval");
            return;
        }
        const std::vector<double>& p = out->GetOutProbabilities();
        double sum = 0.0;
        for (double v : p) {
            Require(std::isfinite(v) && v >= 0.0 && v <= 1.0, "a probability is outside [0, 1]");
            sum += v;
        }
        // The small tolerance allows for rounding in the sum. An empty list is refused separately,
        // because it has no winner.
        Require(!p.empty() && std::fabs(sum - 1.0) < 1e-9, "the probabilities do not sum to one");
        Require(out->GetWinningIndex() >= 0 && out->GetWinningIndex() < static_cast<int>(p.size()),
                "the winning index is out of range");
    }

    int TargetCategories() const {
        const int t = varList.GetTargetIndex();
        // Without a target the result is 0, and for a continuous target it is 0 too. It can also
        // be negative when the variable claims a negative count, so a caller that needs a size
        // must clamp it.
        return t >= 0 && static_cast<std::size_t>(t) < plans.size() ? plans[static_cast<std::size_t>(t)].categories : 0;
    }

    PMMLHeaderOptions Options() {
        PMMLHeaderOptions o;
        o.writeUTF8 = in.ConsumeBool();
        if (in.ConsumeBool()) o.applicationName = Text();
        if (in.ConsumeBool()) o.applicationVersion = Text();
        if (in.ConsumeBool()) o.copyrightText = Text();
        return o;
    }

    void Export() {
        const PMMLHeaderOptions options = Options();
        std::ostringstream out;
        // One export in five passes no options. They are drawn in any case, just before this call.
        const ZanSvm::ZanStatus s = algorithm->ExportPMML(out, in.ConsumeIntegralInRange<int>(0, 4) == 0 ? nullptr : &options);
        RequireWellFormed(s);
        for (const ZanSvm::ZanStatus& w : algorithm->GetExportWarnings()) RequireWellFormed(w);
        if (s.IsError()) {
            // The check covers partial output as well: a failure found halfway through must not
            // leave the start of a document in the host's stream.
            Require(out.str().empty(), "a refused export wrote");
            return;
        }
        Require(WellFormedXml(out.str()), "an exported document is not well-formed XML");
        if (Plain()) CompareWithEvaluator(out.str());
        // ReadDamaged takes its document by value, so the edits do not touch the exported text.
        if (in.ConsumeBool()) ReadDamaged(out.str());
    }

    // Where the k-th of the spans [open, close) starts in doc, and its end;
    // npos when there are fewer.
    static std::pair<std::size_t, std::size_t> Span(const std::string& doc, const char* open, char close,
                                                    std::size_t k) {
        // In x="1" y="2", with =" as the opening and a quote as the closing, k = 0 gives the span
        // of 1 and k = 1 that of 2. The span excludes both delimiters and may be empty.
        std::size_t at = 0;
        for (std::size_t found = 0;; ++found) {
            at = doc.find(open, at);
            if (at == std::string::npos) return {at, at};
            at += std::strlen(open);
            const std::size_t end = doc.find(close, at);
            if (end == std::string::npos) return {end, end};
            if (found == k) return {at, end};
            // The search resumes at the closing delimiter, not after it. For lines the newline
            // that ends one also opens the next, and skipping it would miss every second line. The
            // first line has no newline before it and so is not found.
            at = end;
        }
    }

    std::string Damage() {
        static const std::vector<std::string> tokens{"",     "nan",  "inf",   "-inf",        "-1",    "0",
                                                     "1e999", "x",   "-0",    "2147483648",  " 1 ",   "1,5",
                                                     "3",    "1 2 3", "\"a\" b", "0x10", "1e-320", "99999999999999999999"};
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return in.ConsumeRandomLengthString(16);
        return tokens[in.ConsumeIntegralInRange<std::size_t>(0, tokens.size() - 1)];
    }

    void ReadDamaged(std::string doc) {
        const int edits = in.ConsumeIntegralInRange<int>(1, 3);
        for (int e = 0; e < edits; ++e) {
            // A number beyond the spans in the document gives npos, and that edit is skipped.
            // Edits build on each other, as each search runs over the text already changed.
            const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, 400);
            std::pair<std::size_t, std::size_t> span;
            switch (in.ConsumeIntegralInRange<int>(0, 3)) {
                case 0: span = Span(doc, "=\"", '"', k); break;
                case 1: span = Span(doc, ">", '<', k); break;
                default: span = Span(doc, "\n", '\n', k); break;
            }
            if (span.first == std::string::npos) continue;
            std::string replacement = Damage();
            // A newline just before the span marks a whole line, since attribute values follow a
            // quote and texts follow a closing bracket. The index is valid because the opening
            // delimiter has at least one character.
            if (doc[span.first - 1] == '\n') {
                const std::string line = doc.substr(span.first, span.second - span.first + 1);
                replacement = in.ConsumeBool() ? std::string() : line + line;
                // The span grows by the closing newline so that the line goes or doubles together
                // with its end. In "a\nbb\ncc" the span of bb runs from 2 to 4; the result is
                // "a\ncc" or "a\nbb\nbb\ncc".
                ++span.second;
            }
            doc.replace(span.first, span.second - span.first, replacement);
        }
        std::unique_ptr<const SVMDocumentModel> model;
        // Refusing a damaged document is a proper outcome and ends the test. One that is read must
        // come with a model, whose own input list then sets how many values are passed.
        if (!SVMDocumentReader().ReadMemory(doc.data(), doc.size(), model).IsOK()) return;
        Require(model != nullptr, "the evaluator reads a document but gives no model");
        std::vector<double> values;
        for (std::size_t i = 0; i < model->GetInputs().size(); ++i) {
            values.push_back(in.ConsumeBool() ? in.ConsumeProbability<double>() * 10.0 - 5.0
                                              : in.PickValueInArray({0.0, 1.0, 2.0, kNaN, -1.0, 1e308}));
        }
        // The scratch is made from the model it will be used with. The score itself is not judged,
        // because a damaged document has no known right answer; the call need only return.
        SVMScoreScratch scratch(*model);
        SVMScoreResult result;
        (void)model->Score(values.data(), values.size(), scratch, result);
    }

    // A list the document can describe without ambiguity: distinct names, one
    // target of the model's kind, categories that match their value lists.
    bool Plain() const {
        std::set<std::string> names;
        int targets = 0;
        for (unsigned i = 0; i < varList.Size(); ++i) {
            const IZanVariable* v = varList.GetVarAt(static_cast<int>(i));
            // The insert must come first so that each name is recorded. Names have to be distinct
            // because CompareWithEvaluator matches inputs to variables by name.
            if (!names.insert(v->GetName()).second || v->GetName().empty()) return false;
            if (v->GetRole() != ZanRole::Target && v->GetRole() != ZanRole::Predictor) return false;
            const int type = v->GetVarType();
            if (type < 1 || type > 3) return false;
            if (v->GetRole() == ZanRole::Target) {
                ++targets;
                // A continuous target goes with EpsilonSVR and a categorical one with the other
                // types, so the two tests must agree. A continuous target after a CSVC build makes
                // the list not plain.
                if ((type == 1) != (builtType == SVMConst::EpsilonSVR)) return false;
            }
            if (type == 1) continue;
            const VariableValueInfo* info = v->GetValueInfo();
            std::set<std::string> values;
            for (int k = 0; k < info->GetNumValues(); ++k) {
                std::string t = info->GetValueAt(k);
                if (t.empty() || !values.insert(t).second) return false;
                if (type == 2) {
                    char* end = nullptr;
                    // A numeric category must be read by strtod to its last character. "12"
                    // passes, while "c0" stops at the first letter and makes the list not plain.
                    std::strtod(t.c_str(), &end);
                    if (*end != 0) return false;
                }
            }
            // This rules out variables whose claimed count was overridden in MakeVariables or
            // whose value list was replaced by one of another length.
            if (info->GetNumValues() != v->GetNumOfCategories()) return false;
        }
        return targets == 1;
    }

    void CompareWithEvaluator(const std::string& doc) {
        std::unique_ptr<const SVMDocumentModel> model;
        const EvaluatorStatus read = SVMDocumentReader().ReadMemory(doc.data(), doc.size(), model);
        if (!read.IsOK()) {
            // The status and the whole document are printed before the abort, so that the failure
            // can be studied without running the session again.
            std::fprintf(stderr, "%s\n%s\n", read.Text("export").c_str(), doc.c_str());
            Require(false, "the evaluator refuses an exported document");
        }
        if (!probe) return;
        SVMOutput mine(*probeBlank);
        // The record is scored afresh because the numbers are needed and the session keeps only
        // their text. A refusal at this point leaves nothing to compare.
        if (!algorithm->Score(*probe, &mine).IsOK()) return;
        std::vector<double> values;
        for (const SVMDocumentModel::Input& input : model->GetInputs()) {
            // An input with no variable of its name, or whose cell lies past the end of a short
            // record, stays NaN. The same NaN stands in below for the library's missing value, so
            // the evaluator sees one form of missing.
            double v = std::numeric_limits<double>::quiet_NaN();
            for (unsigned i = 0; i < varList.Size(); ++i) {
                if (varList.GetVarAt(static_cast<int>(i))->GetName() == input.name && i < probe->Values().size()) {
                    v = probe->Values()[i];
                }
            }
            values.push_back(v == ZanMV::gMissingValue ? std::numeric_limits<double>::quiet_NaN() : v);
        }
        SVMScoreScratch scratch(*model);
        SVMScoreResult theirs;
        const EvaluatorStatus scored = model->Score(values.data(), values.size(), scratch, theirs);
        if (!scored.IsOK()) {
            std::fprintf(stderr, "%s\n%s\n%s\n", scored.Text("score").c_str(), Shown(mine).c_str(), doc.c_str());
            Require(false, "the evaluator refuses a record the library scores");
        }
        // The tolerance is absolute up to magnitude 1 and relative above it: 1e-6 for a value of
        // 0.5, but 0.002 for 2000. A NaN on either side makes the comparison false and counts as a
        // difference.
        auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); };
        bool same = true;
        if (mine.IsRegression()) {
            same = close(mine.GetPredMean(), theirs.predicted);
        } else {
            const std::vector<double>& p = mine.GetOutProbabilities();
            same = p.size() == theirs.probabilities.size();
            for (std::size_t k = 0; same && k < p.size(); ++k) same = close(p[k], theirs.probabilities[k]);
        }
        if (!same) {
            std::fprintf(stderr, "library:\n%s\nevaluator: predicted %.17g winner %d probabilities", Shown(mine).c_str(),
                         theirs.predicted, theirs.winner);
            for (double q : theirs.probabilities) std::fprintf(stderr, " %.17g", q);
            std::fprintf(stderr, "\n%s\n", doc.c_str());
            Require(false, "the evaluator scores an exported model differently");
        }
    }

    void ExportToFailingStream() {
        FailingBuffer buffer(in.PickValueInArray<std::size_t>({0, 1, 64, 256}));
        std::ostream out(&buffer);
        // With badbit in the mask a failing write throws inside the export. Nothing here catches
        // it, so the library has to turn it into a status or the process ends.
        if (in.ConsumeBool()) out.exceptions(std::ios_base::badbit);
        const PMMLHeaderOptions options = Options();
        const ZanSvm::ZanStatus s = algorithm->ExportPMML(out, &options);
        RequireWellFormed(s);
    }

    void Display() {
        std::ostringstream out;
        algorithm->Display(out);
        // This must hold at any point of the session, including before the first build.
        Require(!out.str().empty(), "the display is empty");
    }

    SVMBuildExtras Extras() {
        SVMBuildExtras extras;
        // Numbers 0 to 6 give that many weights, whether or not they match the classes. Number 7
        // is set apart for weights derived from class counts, which is why the loop below is
        // switched off for it.
        const int weights = in.ConsumeIntegralInRange<int>(0, 7);
        for (int k = 0; k < weights && weights < 7; ++k) extras.classWeights.push_back(Value({1.0, 0.5, 4.0, 1e-300, 0.0, -1.0, kNaN}));
        if (weights == 7) {
            // A target may claim a negative category count, which would turn into a huge size in
            // the cast, hence the clamp to zero.
            std::vector<std::size_t> counts(static_cast<std::size_t>(std::max(TargetCategories(), 0)));
            for (std::size_t& n : counts) n = in.ConsumeIntegralInRange<std::size_t>(0, 20);
            extras.classWeights = BalancedClassWeights(counts);
        }
        extras.calibrationFolds = in.PickValueInArray({0, 0, 2, 3, 5, 1, -1, 100});
        extras.calibrationSeed = in.ConsumeIntegral<std::uint64_t>();
        return extras;
    }

    // Decision values and votes of the built model must agree with each other.
    void Decide() {
        SVMDecisionScorer scorer(*algorithm);
        RequireWellFormed(scorer.GetStatus());
        // Without a usable model the scorer reports an error, and its other methods are not
        // called.
        if (scorer.GetStatus().IsError()) return;
        const ZanCommon::Record record = MakeRecord();
        if (!scorer.IsClassifier()) {
            double value = 0.0;
            RequireWellFormed(scorer.Predict(record, &value));
            return;
        }
        const int classes = scorer.GetNumClasses();
        const int pairs = scorer.GetNumPairs();
        // One decision is made for each pair of classes, so 4 classes give 4 * 3 / 2 = 6. The
        // buffers below are sized by these two numbers.
        Require(pairs == classes * (classes - 1) / 2, "the number of pairs does not follow from the classes");
        std::vector<double> values(static_cast<std::size_t>(pairs));
        // No vote count can be -1, so any write made by a refused decision shows in the check
        // below.
        std::vector<int> votes(static_cast<std::size_t>(classes), -1);
        int winner = -1;
        // In half the calls only the votes are asked for, and the other two outputs are passed as
        // null.
        const bool all = in.ConsumeBool();
        const ZanSvm::ZanStatus s =
            scorer.Decide(record, all ? values.data() : nullptr, votes.data(), all ? &winner : nullptr);
        RequireWellFormed(s);
        if (!s.IsOK()) {
            for (int v : votes) Require(v == -1, "a refused decision wrote its votes");
            return;
        }
        int sum = 0;
        for (int v : votes) sum += v;
        // Each pair casts one vote: with 4 classes the votes sum to 6, for example 3, 2, 1 and 0.
        Require(sum == pairs, "the votes do not add up to the pairs");
        // Several classes may share the highest count. The check accepts any of them and does not
        // fix how a tie is broken.
        if (all) Require(winner >= 0 && winner < classes && votes[static_cast<std::size_t>(winner)] ==
                                                                    *std::max_element(votes.begin(), votes.end()),
                         "the winner has not the most votes");
    }

    // On one thread: with more, the calling thread polls the cancel object
    // only between waits, and the poll budget no longer bounds the time.
    void CrossValidateRecords() {
        std::unique_ptr<HostSource> source = Source();
        std::vector<double> cs(in.ConsumeIntegralInRange<std::size_t>(0, 3));
        for (double& c : cs) c = Value({1.0, 10.0, 0.1, 0.0, -1.0, kInf});
        std::vector<double> epsilons(in.ConsumeIntegralInRange<std::size_t>(0, 2));
        for (double& e : epsilons) e = Value({0.1, 0.0, 1.0, -1.0, kNaN});
        SVMCrossValidationResult result;
        // One call in sixteen passes no result object. The local one then stays empty, so the
        // check on a refusal holds for it as well.
        const bool none = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        const ZanSvm::ZanStatus s = CrossValidate(algorithm->GetSettings(), varList, source.get(),
                                                  in.PickValueInArray({2, 3, 5, 1, 0, 50}), in.ConsumeIntegral<std::uint8_t>(),
                                                  cs, epsilons, Extras(), none ? nullptr : &result, 1);
        RequireWellFormed(s);
        if (!s.IsOK()) {
            Require(result.foldScores.empty() && result.outOfFold.empty(), "a refused cross-validation left results");
            return;
        }
        for (const std::vector<double>& scores : result.foldScores) {
            // Written as "not negative" rather than "at least zero", the test lets a NaN score
            // through.
            for (double v : scores) Require(!(v < 0.0), "a fold's score is negative");
        }
    }

    // The host may change the object's settings copy after creating it.
    void ChangeSettings() {
        // This reference reaches the algorithm's own copy, so the session's settings keep the
        // values the object was created with.
        SVMSettings& s = algorithm->GetSettings();
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(in.PickValueInArray({0, 1, 2, 3, 8}))); break;
            case 1: s.SetModelType(static_cast<SVMConst::ModelType>(in.PickValueInArray({0, 1, 2, 5}))); break;
            case 2: s.SetAppendProbability(!s.IsAppendProbability()); break;
            case 3: s.SetVarScaling(!s.IsVarScaling()); break;
            case 4: s.SetLowerBoundOfPredictors(Value({-1.0, kNaN, 3.0})); break;
            default: algorithm->SetProgressListener(in.ConsumeBool() ? nullptr : &listener); break;
        }
    }

    // A second cancel object on the algorithm, cancelling soon or never, or none.
    void SwapCancel() {
        if (in.ConsumeBool()) {
            algorithm->SetCancelPointer(nullptr);
            return;
        }
        // The assignment destroys the previous object while the algorithm may still point to it,
        // so the new pointer must be set before any other call on the algorithm.
        hookCancel = std::make_unique<PollCountCancel>(in.ConsumeIntegralInRange<std::size_t>(0, 8));
        algorithm->SetCancelPointer(hookCancel.get());
    }

    // The provider only refers to the bytes given by the fuzzer and does not own them, so a
    // session must not outlive the call that created it.
    FuzzedDataProvider in;
    SVMSettings settings;
    ZanVarList varList;
    std::vector<VarPlan> plans;
    RecordingProgressListener listener;
    std::unique_ptr<PollCountCancel> cancel;
    std::unique_ptr<PollCountCancel> hookCancel;
    // Declared after the listener and both cancel objects, it is also destroyed before them,
    // whichever way the session ends.
    std::unique_ptr<ISVMAlgorithm> algorithm;
    SVMConst::ModelType builtType = SVMConst::CSVC;
    // The first record scored, its output as given and as filled.
    std::unique_ptr<ZanCommon::Record> probe;
    std::unique_ptr<SVMOutput> probeBlank;
    std::string probeShown;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Setting up libxml2 once before the first input keeps its global initialisation out of the
    // run of any single input.
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The session is a temporary that is gone at the end of this statement, so no member carries
    // over from one input to the next and a failure can be replayed from its input alone.
    Session(data, size).Run();
    return 0;
}
