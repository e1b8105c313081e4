// The factory and the build driver: creation, the stages of a build and
// their reports, the refusals of Build, cancellation at every poll, and
// exceptions caught at the boundary.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/SVMExtras.h"
#include "interface/PollCountCancel.h"
#include "interface/ProgressReport.h"
#include "interface/StatusCodes.h"
#include "interface/WorkListener.h"
#include "kernel/SVMKernelMatrix.h"
#include "solver/SVMQPProblem.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/FastPathComparison.h"
#include "support/RegressionData.h"
#include "support/PollBudget.h"

namespace Code = ZanSvm::StatusCode;
using testdata::AlgorithmRun;
using ZanSvm::ZanStatus;

namespace {

// Builds the expected status of a failed call, the code with the success flag off, so that a test
// compares the whole status and not just its number.
ZanStatus Err(long code) { return ZanStatus(code, false); }

// A record source that fails while the records are read.
class ThrowingSource : public RecordSource {
public:
    // Answers true without end, so the driver goes on to ask for a record. The source cannot run
    // out by itself: a build reading it ends only through the exception.
    bool HasNextRecord() override { return true; }
    const ZanCommon::Record* GetNextRecord() override { throw std::runtime_error("host source broke"); }
};

// A host variable that cannot be copied.
class UncopyableVariable : public ZanContVar {
public:
    // Constructing it works and it passes for an ordinary predictor. The failure waits in Clone,
    // which is reached when the variable list holding it is copied.
    UncopyableVariable() : ZanContVar("x", ZanRole::Predictor, 0.0, 1.0) {}
    std::unique_ptr<IZanVariable> Clone() const override { throw std::runtime_error("host variable broke"); }
};

// A host cancel object that fails when asked.
class ThrowingCancel : public ZanQueryCancel {
public:
    // Fails on the very first poll, which the factory makes before any algorithm object exists.
    bool IsCancelled() override { throw std::runtime_error("host cancel object broke"); }
};

// Shared by nearly all tests here: 3 classes of 6 records with 2 predictors, 18 records in all. It
// is built on the first call and handed out const, so a test that needs other variables must
// change a copy of its own.
const testdata::DataSet& ThreeClasses() {
    static const testdata::DataSet ds = testdata::Blobs(3, 6, 2, 3.0, 0.5);
    return ds;
}

}  // namespace

TEST(DriverFactory, CreatesAnObjectReadyToBuild) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    ASSERT_NE(run.algorithm, nullptr);
    EXPECT_TRUE(run.createStatus.IsOK());
    EXPECT_EQ(run.algorithm->GetVersion(), "Norvane zansvm Support Vector Machine Component version 1.0");
    EXPECT_FALSE(run.algorithm->IsBuildStarted());
    EXPECT_TRUE(run.algorithm->GetStatus().IsOK());
    // The target and the two predictors.
    EXPECT_EQ(run.Concrete().GetVarList().Size(), 3u);
    EXPECT_EQ(run.algorithm->GetSettings().GetC(), 10.0);
}

TEST(DriverFactory, RefusesWhenTheHostHasAlreadyCancelled) {
    // With 1 as its argument the object answers true from the first poll on, and the factory makes
    // that poll. Creation is therefore refused, and the fixture is left with a null algorithm and
    // the factory's status.
    PollCountCancel cancel(1);
    SVMSettings settings = testdata::ClassifierSettings();
    settings.SetCancelPointer(&cancel);
    AlgorithmRun run(ThreeClasses(), settings);
    EXPECT_EQ(run.algorithm, nullptr);
    EXPECT_EQ(run.createStatus, Err(Code::Cancelled));
}

// Copying the host's list and asking the host's cancel object both happen
// inside the factory; an exception from either is caught there.
TEST(DriverFactory, ExceptionsWhileCreatingBecomeCodeThree) {
    ThrowingCancel throwingCancel;
    for (const bool throwingList : {true, false}) {
        SCOPED_TRACE(throwingList ? "the list cannot be copied" : "the cancel object throws");
        // A copy, because one of the two cases adds a variable to the list and the shared data
        // must stay as it is.
        testdata::DataSet ds = ThreeClasses();
        SVMSettings settings = testdata::ClassifierSettings();
        if (throwingList) {
            ds.varList.Add(std::make_unique<UncopyableVariable>());
        } else {
            settings.SetCancelPointer(&throwingCancel);
        }
        // The factory is used directly instead of through the fixture, since the same object has
        // to serve a second request further down.
        SVMFactory factory;
        ISVMAlgorithm* algorithm = nullptr;
        // If the exception did get out, the assignment would not happen and the pointer would stay
        // null. The null check below therefore proves nothing alone; EXPECT_NO_THROW is what shows
        // that the exception was caught.
        EXPECT_NO_THROW(algorithm = factory.CreateSVMAlgorithm(settings, ds.varList));
        EXPECT_EQ(algorithm, nullptr);
        EXPECT_EQ(factory.GetStatus(), Err(Code::Exception));

        // The factory serves the next host request as before.
        SVMSettings fine = testdata::ClassifierSettings();
        ZanVarList list = ThreeClasses().varList;
        // The factory returns a raw pointer that the caller owns. The failed request above
        // returned null, so nothing has to be deleted there.
        std::unique_ptr<ISVMAlgorithm> next(factory.CreateSVMAlgorithm(fine, list));
        EXPECT_NE(next, nullptr);
        // The status describes the latest request: the code 3 of the failed one must be gone.
        EXPECT_TRUE(factory.GetStatus().IsOK());
    }
}

// Stages reported by a successful classifier build, and which sources are read.
struct StageCase {
    const char* name;
    bool appendProbability;
    bool secondSource;
    // Stage numbers in the order of their reports, which is not numeric order: 0 follows reading,
    // 2 the kernel matrix, 1 the probability data and 4 training. Stage 1 appears only when a
    // second source is really read.
    std::vector<int> stages;
    bool secondRead;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages. Without it the struct would be shown as raw bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class DriverStages : public ::testing::TestWithParam<StageCase> {};

TEST_P(DriverStages, ReportsTheStagesInOrder) {
    const StageCase& c = GetParam();
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings(c.appendProbability));
    MemoryRecordSource source(ThreeClasses().records);
    // Created in every case, even when it is not handed to Build, so that its call counter can be
    // checked the same way for all three: it stays 0 if the source is withheld or ignored.
    MemoryRecordSource second(ThreeClasses().records);
    const ZanStatus status = run.algorithm->Build(&source, c.secondSource ? &second : nullptr);
    EXPECT_TRUE(status.IsOK());
    EXPECT_TRUE(run.algorithm->IsBuildStarted());
    EXPECT_EQ(run.Stages(), c.stages);
    EXPECT_EQ(second.GetHasNextCalls() > 0, c.secondRead);
    const SVMAlgorithm& a = run.Concrete();
    // Compares addresses, not contents. Without a second read the probability set must be the
    // training set itself; an equal copy would fail here.
    EXPECT_EQ(a.GetProbabilitySet() == &a.GetTrainingSet(), !c.secondRead);
    EXPECT_EQ(run.algorithm->GetSettings().GetNumOfTargetCategories(), 3u);
}

// The last argument turns the case name into part of the test name, so names must be unique and
// made of letters and digits. The cases cover a second source that is absent, one that is used,
// and one that is passed while probabilities are off and so is not asked for anything.
INSTANTIATE_TEST_SUITE_P(Table, DriverStages,
                         ::testing::Values(StageCase{"TrainingSetServesTwice", true, false, {0, 2, 4}, false},
                                           StageCase{"SecondSourceRead", true, true, {0, 2, 1, 4}, true},
                                           StageCase{"SecondSourceIgnored", false, true, {0, 2, 4}, false}),
                         [](const ::testing::TestParamInfo<StageCase>& p) { return std::string(p.param.name); });

// The reports of finished stages and of the work within them, in the order they came.
class EventLog : public ProgressListener, public WorkListener {
public:
    // Both kinds of report go into one vector, because the test is about how they interleave. Two
    // separate logs would lose the order between a stage's work and its end.
    struct Event {
        bool finished;  // a stage report rather than a work report
        int stage;
        std::uint64_t done;
        std::uint64_t total;
    };
    // A stage report carries no amounts, so done and total are stored as 0 and mean nothing when
    // finished is true.
    void Report(ProgressReport* report) override { events.push_back({true, report->GetIntValue("BuildStage"), 0, 0}); }
    void ReportWork(ZanSvm::BuildStage stage, std::uint64_t done, std::uint64_t total) override {
        events.push_back({false, static_cast<int>(stage), done, total});
    }
    std::vector<Event> events;
};

TEST(DriverBuild, WorkReportsRiseWithinTheStageTheyBelongTo) {
    // 300 dense features: the kernel matrix takes the SIMD blocks, five of 64 rows.
    const testdata::DataSet data = testdata::Blobs(3, 100, 300, 2.0, 1.0, 5);
    SVMSettings settings = testdata::ClassifierSettings(true);
    // The reference model, built before the log is put into the settings. Its dump is compared at
    // the end with that of the build that was listened to.
    AlgorithmRun plain(data, settings);
    ASSERT_TRUE(plain.Build(data.records).IsOK());

    EventLog log;
    // Only the ProgressListener side is registered. That the object is a WorkListener as well is
    // enough for the work reports to arrive.
    settings.SetProgressListener(&log);
    ZanVarList list(data.varList);
    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(settings, list));
    ASSERT_NE(algorithm, nullptr);
    MemoryRecordSource source(data.records);
    ASSERT_TRUE(algorithm->Build(&source, nullptr).IsOK());

    // Each stage's work reports come after the previous stage's report, rise,
    // and reach their total only in the last one, just before the stage's own report.
    std::vector<int> finished;
    std::vector<std::uint64_t> workTotals;
    // The last amount seen in the current stage. It returns to 0 at every stage report, so the
    // first work report of a stage must already show more than 0 units done.
    std::uint64_t previous = 0;
    for (std::size_t k = 0; k < log.events.size(); ++k) {
        const EventLog::Event& e = log.events[k];
        if (e.finished) {
            finished.push_back(e.stage);
            previous = 0;
            continue;
        }
        // A work report may not be the last event, since a stage report has to follow it. This
        // check must stop the test before the next event is read, or the access would run past the
        // end.
        ASSERT_LT(k + 1, log.events.size());
        const EventLog::Event& next = log.events[k + 1];
        EXPECT_GT(e.done, previous) << "event " << k;
        previous = e.done;
        // A full amount must be followed at once by its own stage's report, a partial one by more
        // work of the same stage. With a total of 4, the reports 1, 2, 3, 4 and then the end of
        // stage 4 pass; 1, 2 and then the end of the stage fail at 2.
        if (e.done == e.total) {
            EXPECT_TRUE(next.finished && next.stage == e.stage) << "event " << k;
            workTotals.push_back(e.total);
        } else {
            EXPECT_LT(e.done, e.total) << "event " << k;
            EXPECT_TRUE(!next.finished && next.stage == e.stage) << "event " << k;
        }
    }
    // Three stages finish but only two totals are expected below, so reading reports no work. The
    // first total is 300 * 301 / 2 = 45150, one triangle of the symmetric matrix with its
    // diagonal; the second is 3 pairs + 1 fit = 4.
    EXPECT_EQ(finished, (std::vector<int>{0, 2, 4}));
    // 300 rows' kernel values; three pairs and the probability fit.
    EXPECT_EQ(workTotals, (std::vector<std::uint64_t>{300u * 301u / 2u, 4u}));
    EXPECT_EQ(plain.Dump(), [&] {
        std::ostringstream out;
        algorithm->Display(out);
        return out.str();
    }()) << "the work listener changed the model";
}

TEST(DriverBuild, ModelTypesWithoutATrainerEndBeforeReading) {
    // The 7 names no model type at all. It has to end like the known types that have no trainer,
    // not fall through to one of the existing trainers.
    for (int type : {int{SVMConst::NuSVC}, int{SVMConst::NuSVR}, int{SVMConst::OneClassSVM}, 7}) {
        SVMSettings settings = testdata::ClassifierSettings();
        settings.SetModelType(static_cast<SVMConst::ModelType>(type));
        AlgorithmRun run(ThreeClasses(), settings);
        MemoryRecordSource source(ThreeClasses().records);
        EXPECT_EQ(run.algorithm->Build(&source, nullptr), Err(Code::NoTrainerForModelType)) << "type " << type;
        EXPECT_EQ(source.GetHasNextCalls(), 0u);
        EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::NoTrainerForModelType));
        EXPECT_TRUE(run.Stages().empty());
        // No modeler was created either, so the refusal comes before any training object exists.
        EXPECT_EQ(run.Concrete().GetModeler(), nullptr);
    }
}

TEST(DriverBuild, AListWithoutTargetEndsTheBuild) {
    testdata::DataSet ds = ThreeClasses();
    ZanVarList noTarget;
    // Starts at 1 to leave out the target, which is variable 0. The new list takes ownership of
    // what it is given, hence a clone of each variable instead of the pointer into the old list.
    for (unsigned v = 1; v < ds.varList.Size(); ++v) noTarget.Add(ds.varList.GetVarAt(static_cast<int>(v))->Clone());
    ds.varList = noTarget;
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    MemoryRecordSource source(ThreeClasses().records);
    EXPECT_EQ(run.algorithm->Build(&source, nullptr), Err(Code::NoTarget));
    // The missing target is noticed from the list alone, before the source is asked for anything.
    EXPECT_EQ(source.GetHasNextCalls(), 0u);
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::NoTarget));
}

TEST(DriverBuild, ASecondBuildIsRefusedAndTheModelKept) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ThreeClasses().records).IsOK());
    SVMOutput before(3);
    ASSERT_TRUE(run.algorithm->Score(ThreeClasses().records[4], &before).IsOK());
    const std::string dump = run.Dump();

    // The second source lacks class 0 on purpose: had the refused build read it, the model and
    // with it the dump and the probabilities would differ.
    MemoryRecordSource again(testdata::WithoutClasses(ThreeClasses().records, {0}));
    EXPECT_EQ(run.algorithm->Build(&again, nullptr), Err(Code::BuildRepeated));
    EXPECT_EQ(again.GetHasNextCalls(), 0u);
    // The refusal goes only to the caller of Build. The object's own status stays OK, which is why
    // scoring below still works.
    EXPECT_TRUE(run.algorithm->GetStatus().IsOK());
    EXPECT_EQ(run.Dump(), dump);
    SVMOutput after(3);
    ASSERT_TRUE(run.algorithm->Score(ThreeClasses().records[4], &after).IsOK());
    EXPECT_EQ(after.GetOutProbabilities(), before.GetOutProbabilities());
    // Still the stages of the first build; the refused one added none.
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4}));
}

TEST(DriverBuild, AnEmptySourceFailsTheBuildAndEverythingAfter) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    EXPECT_EQ(run.Build({}), Err(Code::NoRecords));
    EXPECT_TRUE(run.Stages().empty());
    SVMOutput out(3);
    // A failed build's code is kept, and Score and ExportPMML answer with it. Neither writes a
    // result: the winning index is -1 and the PMML stream stays empty.
    EXPECT_EQ(run.algorithm->Score(ThreeClasses().records[0], &out), Err(Code::NoRecords));
    EXPECT_EQ(out.GetWinningIndex(), -1);
    std::ostringstream pmml;
    EXPECT_EQ(run.algorithm->ExportPMML(pmml, nullptr), Err(Code::NoRecords));
    EXPECT_TRUE(pmml.str().empty());
}

TEST(DriverBuild, AnExceptionFromTheHostBecomesCodeThree) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    ThrowingSource source;
    EXPECT_EQ(run.algorithm->Build(&source, nullptr), Err(Code::Exception));
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Exception));
    // The flag says that Build was entered, not that it succeeded; it stays set after the
    // exception.
    EXPECT_TRUE(run.algorithm->IsBuildStarted());
}

TEST(DriverBuild, TooFewSupportVectorsFailTheBuild) {
    // One class only: there is no pair to solve.
    const testdata::DataSet ds = testdata::FromRecords(1, {{0, 0.0}, {0, 1.0}, {0, 2.0}});
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    EXPECT_EQ(run.Build(ds.records), Err(Code::TooFewSupportVectors));
    // Reading and the kernel matrix succeed even with one class. The failure belongs to training,
    // so stage 4 is not reported.
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2}));
    SVMOutput out(1);
    EXPECT_EQ(run.algorithm->Score(ds.records[0], &out), Err(Code::TooFewSupportVectors));
    std::ostringstream pmml;
    EXPECT_EQ(run.algorithm->ExportPMML(pmml, nullptr), Err(Code::TooFewSupportVectors));
    EXPECT_TRUE(pmml.str().empty());
}

// Accepted settings whose kernel values are not finite (a power of a huge
// Bias, or unscaled values, that overflows) leave nothing to train on: the build
// fails after reading, with nothing to score or export.
TEST(DriverBuild, NonFiniteKernelValuesFailTheBuild) {
    const testdata::DataSet classes = testdata::Blobs(2, 6, 2, 3.0, 0.4);
    const testdata::DataSet values = testdata::LinearRegression(12, 2, 1.0);
    struct Case {
        const char* what;
        SVMConst::KernelFunctionType kernel;
        double bias;
        int degree;
        bool scaling;
        double factor;  // applied to the predictors of the records
    };
    // A double ends near 1.8e308. The first case reaches (-1e200)^3 = -1e600, the second (1e200)^2
    // = 1e400, and the third multiplies two predictors scaled by 1e300, about 1e600. All three
    // become infinite, the first one negative.
    for (const Case& c : {Case{"negative power overflows", SVMConst::Polynomial, -1e200, 3, true, 1.0},
                          Case{"power overflows", SVMConst::Polynomial, 1e200, 2, true, 1.0},
                          Case{"unscaled values overflow", SVMConst::Linear, 0.0, 3, false, 1e300}}) {
        for (SVMConst::ModelType type : {SVMConst::CSVC, SVMConst::EpsilonSVR}) {
            SCOPED_TRACE(std::string(c.what) + ", model type " + std::to_string(type));
            const testdata::DataSet& ds = type == SVMConst::CSVC ? classes : values;
            SVMSettings settings = testdata::ClassifierSettings();
            settings.SetModelType(type);
            settings.SetKernelType(c.kernel);
            settings.SetBias(c.bias);
            settings.SetDegree(c.degree);
            settings.SetVarScaling(c.scaling);
            std::vector<ZanCommon::Record> records;
            for (ZanCommon::Record r : ds.records) {
                // Starts at 1 because value 0 is the target: scaling it as well would change the
                // class codes or the regression target. The record is a copy, so the data set
                // keeps its own values.
                for (int k = 1; k < r.Size(); ++k) r.Set(k, r[k] * c.factor);
                records.push_back(r);
            }
            AlgorithmRun run(ds, settings);
            EXPECT_EQ(run.Build(records), Err(Code::NonFiniteKernel));
            // Reading was finished and reported; the bad values turn up while the matrix is
            // computed, so stage 2 is missing.
            EXPECT_EQ(run.Stages(), std::vector<int>{0});
            SVMOutput out(2);
            EXPECT_EQ(run.algorithm->Score(records[0], &out), Err(Code::NonFiniteKernel));
            std::ostringstream pmml;
            EXPECT_EQ(run.algorithm->ExportPMML(pmml, nullptr), Err(Code::NonFiniteKernel));
            EXPECT_TRUE(pmml.str().empty());
        }
    }
}

TEST(DriverCancel, CancelBeforeBuildStopsAfterReadingWithCodeOne) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    run.algorithm->Cancel();
    MemoryRecordSource source(ThreeClasses().records);
    EXPECT_EQ(run.algorithm->Build(&source, nullptr), Err(Code::Cancelled));
    // A cancellation requested before the build does not interrupt the reading: all records are
    // fetched. It is noticed before stage 0 would be reported, so the list of stages is empty.
    EXPECT_EQ(source.GetNextCalls(), ThreeClasses().records.size());
    EXPECT_TRUE(run.Stages().empty());
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Cancelled));
}

// The host's cancel object answers true from its N-th poll on, for every N
// up to the number of polls of a whole build: each build ends with code 1,
// reports only the stages finished before, and leaves nothing to score. With
// a work budget of one unit the long loops poll at every step too.
TEST(DriverCancel, CancellationAtEveryPollEndsTheBuildWithCodeOne) {
    for (std::uint64_t units : {WorkPoller::kDefaultUnitsPerPoll, std::uint64_t{1}}) {
        SCOPED_TRACE("work budget " + std::to_string(units));
        // Declared inside the loop, so that the budget belongs to one pass and covers both the
        // counting build and the cancelled ones. The number of polls depends on it, so the total
        // must be measured anew for each budget.
        const harness::PollBudget budget(units);
        const testdata::DataSet& ds = ThreeClasses();
        const std::vector<int> full{0, 2, 1, 4};
        std::size_t total = 0;
        {
            // A first build that is never cancelled counts the polls. The count includes the
            // factory's poll and is taken right after the build, before any other call could add
            // to it.
            PollCountCancel never;
            SVMSettings settings = testdata::ClassifierSettings();
            settings.SetCancelPointer(&never);
            AlgorithmRun run(ds, settings);
            ASSERT_TRUE(run.Build(ds.records, &ds.records).IsOK());
            ASSERT_EQ(run.Stages(), full);
            total = never.GetPolls();
        }
        ASSERT_GT(total, 10u);
        // Indexed by the number of reported stages: 0 means stopped while reading, 1 in the kernel
        // matrix, 2 in the probability data, 3 in training. The last element stays 0, because a
        // cancelled build may not report all four.
        std::vector<std::size_t> stoppedAfter(full.size() + 1, 0);  // builds by number of stages reported
        for (std::size_t n = 2; n <= total; ++n) {  // poll 1 is the factory's
            PollCountCancel cancel(n);
            SVMSettings settings = testdata::ClassifierSettings();
            settings.SetCancelPointer(&cancel);
            AlgorithmRun run(ds, settings);
            ASSERT_NE(run.algorithm, nullptr);
            const ZanStatus status = run.Build(ds.records, &ds.records);
            ASSERT_EQ(status, Err(Code::Cancelled)) << "cancelled at poll " << n << " of " << total;
            EXPECT_EQ(run.algorithm->GetStatus(), status);
            const std::vector<int> stages = run.Stages();
            // Must stop the test on failure: std::equal below walks the length of the reported
            // stages and would read past the end of the full list if there were more of them.
            ASSERT_LT(stages.size(), full.size()) << "poll " << n;
            EXPECT_TRUE(std::equal(stages.begin(), stages.end(), full.begin())) << "poll " << n;
            ++stoppedAfter[stages.size()];
            SVMOutput out(3);
            EXPECT_EQ(run.algorithm->Score(ds.records[0], &out), status);
            EXPECT_EQ(out.GetWinningIndex(), -1);
        }
        // Reading, the kernel matrix, the probability data and training were each cut short.
        for (std::size_t s = 0; s < full.size(); ++s) EXPECT_GT(stoppedAfter[s], 0u) << "stage " << s;
    }
}

TEST(DriverCancel, CancelAfterABuildIsReportedAndStopsScoring) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ThreeClasses().records).IsOK());
    SVMOutput out(3);
    // Cancel only leaves a request behind. Score goes by the recorded status, which is still OK,
    // so the next score succeeds.
    run.algorithm->Cancel();
    // Scoring is not affected until the cancellation has been reported.
    EXPECT_TRUE(run.algorithm->Score(ThreeClasses().records[0], &out).IsOK());
    // This call does more than read: it turns the request into the recorded status. Without it the
    // Score below would still succeed.
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Cancelled));
    SVMOutput after(3);
    EXPECT_EQ(run.algorithm->Score(ThreeClasses().records[0], &after), Err(Code::Cancelled));
    EXPECT_EQ(after.GetWinningIndex(), -1);
}

TEST(DriverCancel, SetCancelPointerReplacesTheObjectsHook) {
    AlgorithmRun run(ThreeClasses(), testdata::ClassifierSettings());
    PollCountCancel cancel(1);
    // The hook is set after creation, so the factory has not used up a poll and the first
    // GetStatus makes poll 1, which already answers true.
    run.algorithm->SetCancelPointer(&cancel);
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Cancelled));
    // The hook is held by the object apart from its settings, whose own pointer stays null.
    EXPECT_EQ(run.algorithm->GetSettings().GetCancelPointer(), nullptr);
    // Once set, the object does not ask again.
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Cancelled));
    EXPECT_EQ(cancel.GetPolls(), 1u);
}

// Settings that no training can use are refused before the first record is
// asked for.
TEST(DriverBuild, MeaninglessSettingsAreRefusedBeforeReading) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below must not capture anything; that is what
        // lets them convert to it.
        void (*apply)(SVMSettings&, double);
        double value;
    };
    const auto C = [](SVMSettings& s, double v) { s.SetC(v); };
    const auto gamma = [](SVMSettings& s, double v) { s.SetGamma(v); };
    const auto bias = [](SVMSettings& s, double v) { s.SetBias(v); };
    const auto epsilon = [](SVMSettings& s, double v) { s.SetEpsilon(v); };
    const auto tolerance = [](SVMSettings& s, double v) { s.SetTolerance(v); };
    const auto tau = [](SVMSettings& s, double v) { s.SetTau(v); };
    // The number passes through int to the enumeration, which lets the table carry 4 and -1,
    // values that name no kernel.
    const auto kernel = [](SVMSettings& s, double v) {
        s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(static_cast<int>(v)));
    };
    // The setters of C, Gamma, Epsilon and Tolerance refuse NaN, 0 and negative values themselves.
    for (const Case& c : {Case{"C infinite", C, inf}, Case{"Gamma infinite", gamma, inf}, Case{"Bias NaN", bias, nan},
                          Case{"Bias infinite", bias, inf}, Case{"Bias -infinite", bias, -inf},
                          Case{"Epsilon infinite", epsilon, inf}, Case{"Tolerance infinite", tolerance, inf},
                          Case{"Tau NaN", tau, nan}, Case{"Tau infinite", tau, inf}, Case{"Tau -infinite", tau, -inf},
                          Case{"Tau 0", tau, 0.0}, Case{"Tau negative", tau, -1e-12},
                          Case{"kernel type 4", kernel, 4.0}, Case{"kernel type -1", kernel, -1.0}}) {
        for (SVMConst::ModelType type : {SVMConst::CSVC, SVMConst::EpsilonSVR}) {
            SCOPED_TRACE(std::string(c.what) + ", model type " + std::to_string(type));
            SVMSettings settings = testdata::ClassifierSettings();
            settings.SetModelType(type);
            c.apply(settings, c.value);
            AlgorithmRun run(ThreeClasses(), settings);
            // Creation accepts these settings; they are judged only when Build is called.
            ASSERT_NE(run.algorithm, nullptr);
            MemoryRecordSource source(ThreeClasses().records);
            EXPECT_EQ(run.algorithm->Build(&source, nullptr), Err(Code::UnusableSettings));
            EXPECT_EQ(source.GetHasNextCalls(), 0u);
            EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::UnusableSettings));
            EXPECT_TRUE(run.Stages().empty());
            SVMOutput out(3);
            EXPECT_EQ(run.algorithm->Score(ThreeClasses().records[0], &out), Err(Code::UnusableSettings));
        }
    }
}

// Accepted settings under which the solver cannot reach the tolerance: its
// steps stop moving, or move by rounding errors for ever. The build ends with
// 150017 instead of running until the host gives up, and leaves nothing to score.
TEST(DriverBuild, SolvesThatCannotReachTheToleranceEndTheBuild) {
    struct Case {
        const char* what;
        SVMConst::ModelType type;
        SVMConst::KernelFunctionType kernel;
        // The order matters, because the cases below fill these five by position: gamma, bias, C,
        // tolerance, tau.
        double gamma, bias, C, tolerance, tau;
        int rows;  // per class for a classifier
        unsigned seed;
        double factor;  // applied to the predictors, which are not rescaled
    };
    const SVMConst::ModelType svc = SVMConst::CSVC;
    const SVMConst::ModelType svr = SVMConst::EpsilonSVR;
    // The last case shows how rounding gets in the way: near 1e32 neighbouring doubles lie about
    // 1.8e16 apart, so gradients built from such kernel values cannot settle to within a tolerance
    // of 1e-3.
    for (const Case& c : {
             Case{"polynomial, gamma 1e6", svc, SVMConst::Polynomial, 1e6, 0.0, 1.0, 1e-3, 1e-12, 6, 1, 1.0},
             Case{"regression, polynomial, unscaled rows", svr, SVMConst::Polynomial, 0.1, -1.0, 0.5, 0.1, 1e-12, 6,
                  1, 1e8},
             Case{"sigmoid, C 1e308", svc, SVMConst::Sigmoid, 1.0, 0.0, 1e308, 1e-3, 1e-12, 1, 1, 100.0},
             Case{"tolerance 1e-300", svc, SVMConst::RBF, 1.0, 0.0, 10.0, 1e-300, 1e-12, 1, 4, 1.0},
             Case{"sigmoid, tau 1e10", svc, SVMConst::Sigmoid, 1.0, 0.0, 1.0, 1e-3, 1e10, 1, 1, 100.0},
             Case{"kernel values near 1e32", svc, SVMConst::Linear, 1.0, 0.0, 1.0, 1e-3, 1e-12, 2, 4, 1e15}}) {
        SCOPED_TRACE(c.what);
        const testdata::DataSet ds = c.type == svc ? testdata::Blobs(2, c.rows, 2, 1.0, 1.0, c.seed)
                                                   : testdata::LinearRegression(c.rows, 2, 1.0, 0.0, c.seed);
        SVMSettings settings = testdata::ClassifierSettings();
        settings.SetModelType(c.type);
        settings.SetKernelType(c.kernel);
        settings.SetGamma(c.gamma);
        settings.SetBias(c.bias);
        settings.SetC(c.C);
        settings.SetTolerance(c.tolerance);
        settings.SetTau(c.tau);
        // Rescaling would undo the factor applied to the predictors, and the cases that rely on
        // large values would become ordinary ones.
        settings.SetVarScaling(false);
        std::vector<ZanCommon::Record> records;
        for (ZanCommon::Record r : ds.records) {
            for (int k = 1; k < r.Size(); ++k) r.Set(k, r[k] * c.factor);
            records.push_back(r);
        }
        AlgorithmRun run(ds, settings);
        EXPECT_EQ(run.Build(records), Err(Code::ToleranceNotReached));
        // Stage 2 is reported because the matrix itself is finite; it is the solver, within
        // training, that gives up.
        EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2}));
        SVMOutput out(2);
        EXPECT_EQ(run.algorithm->Score(records[0], &out), Err(Code::ToleranceNotReached));
    }
}

// A build whose kernel matrix computes its rows on demand (the solver
// evaluating beyond the diagonal, the calibration folds' values evaluated
// by blocks of their rows) gives the model of one that computes the whole
// matrix first, bit for bit: two and three classes, class weights,
// calibration folds or the in-sample fit, the regressor, and columns the
// solver may not evaluate (then every row is computed).
TEST(DriverBuild, RowsOnDemandBuildTheWholeMatricesModels) {
    // Both switches are static and outlive the test. Resetting them in a destructor also covers
    // the early return of a failed ASSERT; otherwise the tests that run later would inherit the
    // last case's choice.
    struct Restore {
        ~Restore() {
            SVMKernelMatrix::SetRowsOnDemand(SVMKernelMatrix::RowsOnDemand::WherePays);
            SVMQPProblem::SetColumnEvaluation(SVMQPProblem::ColumnEvaluation::WherePays);
        }
    } restore;
    struct Case {
        const char* what;
        bool regression;
        int classes;
        int folds;
        SVMQPProblem::ColumnEvaluation columns;
    };
    const auto where = SVMQPProblem::ColumnEvaluation::WherePays;
    for (const Case& c : {Case{"two classes, 5 folds", false, 2, 5, where}, Case{"three classes, weights, 4 folds", false, 3, 4, where},
                          Case{"two classes, in-sample", false, 2, 0, where},
                          Case{"columns read", false, 2, 3, SVMQPProblem::ColumnEvaluation::Never},
                          Case{"regressor, 3 folds", true, 0, 3, where}, Case{"regressor, in-sample", true, 0, 0, where}}) {
        SCOPED_TRACE(c.what);
        // Holds for both builds of a case, so the way the matrix rows are computed is the only
        // thing in which they differ.
        SVMQPProblem::SetColumnEvaluation(c.columns);
        const testdata::DataSet data = c.regression ? testdata::LinearRegression(240, 3, 1.0, 0.8, 17)
                                                    : testdata::Blobs(c.classes, 90, 4, 1.2, 1.0, 23);
        SVMSettings settings = c.regression ? testdata::RegressionSettings(SVMConst::RBF, 10.0, 0.1)
                                            : testdata::ClassifierSettings(true);
        // Needed for the regressor; the classifier settings already ask for probabilities. Without
        // it no calibration would run and the folds would have no effect.
        settings.SetAppendProbability(true);
        SVMBuildExtras extras;
        // A value of 0 stands for the in-sample fit. The class weights are one per class and are
        // set only for the three-class case; elsewhere the vector stays empty.
        extras.calibrationFolds = c.folds;
        if (c.classes == 3) extras.classWeights = {1.0, 2.5, 0.5};
        std::string dumps[2];
        // These point into models that belong to the two runs, which is why the runs are declared
        // outside the inner loop and live until the comparison.
        const SVMModelInfo* models[2];
        AlgorithmRun whole(data, settings);
        AlgorithmRun lazy(data, settings);
        AlgorithmRun* runs[2] = {&whole, &lazy};
        for (int k = 0; k < 2; ++k) {
            // Must be set before Build, which computes the matrix. Pass 0 makes the reference with
            // the whole matrix, pass 1 the build that computes rows on demand.
            SVMKernelMatrix::SetRowsOnDemand(k == 0 ? SVMKernelMatrix::RowsOnDemand::Never
                                                    : SVMKernelMatrix::RowsOnDemand::Always);
            ASSERT_TRUE(SetBuildExtras(*runs[k]->algorithm, extras).IsOK());
            ASSERT_TRUE(runs[k]->Build(data.records).IsOK());
            dumps[k] = runs[k]->Dump();
            models[k] = runs[k]->Concrete().GetModeler()->GetModelInfo();
        }
        // A tolerance of 0.0 asks for exact equality. The rows on demand must reproduce the
        // reference's numbers themselves, not merely come close to them.
        testdata::ExpectSameModel(*models[1], *models[0], 0.0, c.what);
        EXPECT_EQ(dumps[1], dumps[0]);
    }
}
