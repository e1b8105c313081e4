/*
 * Checks that SVMReporter exposes a stage number and a process time through two string keys, and
 * that it passes itself to the listener held in the settings. A test attaches a listener to
 * SVMSettings, burns processor time where timing matters, calls ReportStage, then reads the
 * reporter or what the listener kept. The settings carry the listener pointer, so the listener
 * must outlive the ReportStage calls made with them.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <numeric>
#include <vector>

#include "driver/SVMReporter.h"
#include "interface/BuildStage.h"
#include "interface/RecordingProgressListener.h"
#include "interface/SVMSettings.h"

using Stage = ZanSvm::BuildStage;

namespace {

// Burns process time until the clock has advanced by at least ms.
void BurnCpu(long ms) {
    // std::clock counts processor time, so a sleep would not do here; the volatile sink keeps the
    // loop from being optimised away. With 1,000,000 clocks per second, 20 ms is reached at 20,000
    // ticks: 20000 * 1000 / 1000000 = 20.
    const std::clock_t start = std::clock();
    volatile double sink = 0.0;
    while ((std::clock() - start) * 1000 / CLOCKS_PER_SEC < ms) {
        for (int i = 0; i < 1000; ++i) sink = sink + 1.0;
    }
}

// Keeps the report pointer of each call.
class PointerListener : public ProgressListener {
public:
    void Report(ProgressReport* report) override { reports.push_back(report); }
    std::vector<ProgressReport*> reports;
};

}  // namespace

TEST(SVMReporter, KeysAreWholeCaseSensitiveStrings) {
    SVMReporter r;
    EXPECT_EQ(r.GetIntValue("BuildStage"), -1) << "before the first report";
    EXPECT_EQ(r.GetDoubleValue("SpendTime"), 0.0);

    RecordingProgressListener listener;
    SVMSettings settings;
    settings.SetProgressListener(&listener);
    r.ReportStage(settings, Stage::ClassifierTrained);
    EXPECT_EQ(r.GetIntValue("BuildStage"), 4);
    // A key of the other getter, a different case, a trailing space, a prefix and a longer string
    // all count as unknown and give the same -1 as a reporter that has not reported yet.
    for (const char* key : {"SpendTime", "buildstage", "BUILDSTAGE", "BuildStage ", "Build", "", "BuildStageX"}) {
        EXPECT_EQ(r.GetIntValue(key), -1) << key;
    }
    for (const char* key : {"BuildStage", "spendtime", "SpendTime ", "Spend", ""}) {
        EXPECT_EQ(r.GetDoubleValue(key), 0.0) << key;
    }
    ProgressReport& asReport = r;
    EXPECT_EQ(asReport.GetIntValue("BuildStage"), 4);
}

TEST(SVMReporter, StagesKeepTheirNumbers) {
    const struct {
        Stage stage;
        int number;
    } cases[] = {{Stage::TrainingDataRead, 0},  {Stage::ProbabilityDataRead, 1}, {Stage::KernelMatrixComputed, 2},
                 {Stage::ClassifierTrained, 4}, {Stage::RegressorTrained, 5},    {Stage::DocumentWritten, 6}};
    RecordingProgressListener listener;
    SVMSettings settings;
    settings.SetProgressListener(&listener);
    SVMReporter r;
    EXPECT_EQ(r.GetIntValue("BuildStage"), static_cast<int>(Stage::None));
    for (const auto& c : cases) {
        r.ReportStage(settings, c.stage);
        EXPECT_EQ(r.GetIntValue("BuildStage"), c.number);
    }
}

TEST(SVMReporter, WithoutListenerNothingChanges) {
    SVMReporter r;
    SVMSettings settings;
    // The 30 ms burned before the ignored report must show up in the first delivered one, hence
    // the bound of 0.029 s with 1 ms of slack.
    BurnCpu(30);
    r.ReportStage(settings, Stage::KernelMatrixComputed);
    EXPECT_EQ(r.GetIntValue("BuildStage"), -1);
    EXPECT_EQ(r.GetDoubleValue("SpendTime"), 0.0);
    // No clock was read either: the next report still counts from the start.
    RecordingProgressListener listener;
    settings.SetProgressListener(&listener);
    r.ReportStage(settings, Stage::TrainingDataRead);
    ASSERT_EQ(listener.GetEntries().size(), 1u);
    EXPECT_GE(listener.GetEntries()[0].spendTime, 0.029);
}

TEST(SVMReporter, SpendTimesAreTheProcessTimeBetweenReports) {
    // Taken before the reporter is constructed, so the reporter's own starting point lies inside
    // the outer interval.
    const std::clock_t outerStart = std::clock();
    RecordingProgressListener listener;
    SVMSettings settings;
    settings.SetProgressListener(&listener);
    SVMReporter r;
    const Stage stages[] = {Stage::TrainingDataRead, Stage::KernelMatrixComputed, Stage::ProbabilityDataRead,
                            Stage::ClassifierTrained};
    for (Stage stage : stages) {
        BurnCpu(20);
        r.ReportStage(settings, stage);
    }
    const double outer = static_cast<double>(std::clock() - outerStart) / CLOCKS_PER_SEC;

    EXPECT_EQ(listener.GetStages(), (std::vector<int>{0, 2, 1, 4}));
    const auto& entries = listener.GetEntries();
    ASSERT_EQ(entries.size(), 4u);
    double sum = 0.0;
    for (const auto& e : entries) {
        // Milliseconds, not raw clock counts: 20 ms is 0.02 s, not 20 s.
        EXPECT_GE(e.spendTime, 0.019);
        EXPECT_LT(e.spendTime, 5.0);
        sum += e.spendTime;
    }
    // Cumulative times would add up to about 20 + 40 + 60 + 80 = 200 ms against an outer time near
    // 80 ms; separate intervals cannot exceed the outer one by more than rounding.
    EXPECT_LE(sum, outer + 0.002) << "not cumulative";
    EXPECT_GE(sum, 0.079);
}

TEST(SVMReporter, TheSameReportObjectIsPassedEachTime) {
    PointerListener listener;
    SVMSettings settings;
    settings.SetProgressListener(&listener);
    SVMReporter r;
    r.ReportStage(settings, Stage::TrainingDataRead);
    r.ReportStage(settings, Stage::DocumentWritten);
    ASSERT_EQ(listener.reports.size(), 2u);
    // Since the object is reused, a listener that needs earlier values must copy them during the
    // call; a kept pointer shows the latest stage.
    EXPECT_EQ(listener.reports[0], &r);
    EXPECT_EQ(listener.reports[1], &r);
}

TEST(RecordingProgressListener, KeepsWhatItReceives) {
    RecordingProgressListener listener;
    // A null report is ignored and adds no entry.
    listener.Report(nullptr);
    EXPECT_TRUE(listener.GetEntries().empty());
    SVMSettings settings;
    settings.SetProgressListener(&listener);
    SVMReporter reporter;
    reporter.ReportStage(settings, Stage::TrainingDataRead);
    reporter.ReportStage(settings, Stage::RegressorTrained);
    EXPECT_EQ(listener.GetStages(), (std::vector<int>{0, 5}));
    EXPECT_GE(listener.GetEntries()[1].spendTime, 0.0);
}
