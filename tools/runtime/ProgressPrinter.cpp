/*
 * Turns the library's stage reports and work counts into progress text. In Live mode Draw erases
 * and rewrites a single terminal line; in Lines mode each finished stage gets a line of its own.
 * BeginBuild starts the chain of stages, and each Report ends one stage and starts the next
 * through StartStage, which resets the percentage and the clock. fLineShown tells whether the live
 * line is on the terminal and must be erased before other text.
 */
#include "tools/runtime/ProgressPrinter.h"

#include "interface/ProgressReport.h"
#include "tools/runtime/NumberText.h"

using Stage = ZanSvm::BuildStage;

namespace {

// The default also takes numbers that match no enumerator, because Report casts a plain integer.
const char* FinishedText(Stage stage) {
    switch (stage) {
        case Stage::TrainingDataRead: return "training data read";
        case Stage::ProbabilityDataRead: return "probability data read";
        case Stage::KernelMatrixComputed: return "kernel matrix computed";
        case Stage::ClassifierTrained: return "classifier trained";
        case Stage::RegressorTrained: return "regressor trained";
        case Stage::DocumentWritten: return "PMML document written";
        default: return "stage finished";
    }
}

}  // namespace

// fLastDraw copies fStageStart, which works because the class declares fStageStart first.
ProgressPrinter::ProgressPrinter(Mode mode, std::ostream& out)
    : fMode(mode), fOut(out), fStageStart(Clock::now()), fLastDraw(fStageStart) {}

// fOut is a reference, so the stream must outlive this object.
ProgressPrinter::~ProgressPrinter() { Finish(); }

// `running` also decides which stage's counts ReportWork accepts; a percentage of -1 stays off the
// line until the first count arrives.
void ProgressPrinter::StartStage(const std::string& label, Stage running) {
    fLabel = label;
    fRunning = running;
    fPercent = -1;
    fStageStart = Clock::now();
    Draw();
}

void ProgressPrinter::Begin(const std::string& label) { StartStage(label, Stage::None); }

// The time counts from the last StartStage. The label is kept, so a live line stays until another
// stage or Finish replaces it.
void ProgressPrinter::End(const std::string& doneText) {
    if (fMode == Mode::Lines) {
        const double seconds = std::chrono::duration<double>(Clock::now() - fStageStart).count();
        fOut << "zansvm: " << doneText << " (" << NumberText::Fixed(seconds, 3) << " s)" << std::endl;
    }
}

void ProgressPrinter::Relabel(const std::string& label) {
    fLabel = label;
    Draw();
}

// Must come before the build's first report: Report picks the next stage from these two flags.
void ProgressPrinter::BeginBuild(bool readsProbabilityData, bool classifier) {
    fReadsProbabilityData = readsProbabilityData;
    fClassifier = classifier;
    StartStage("reading the training data", Stage::TrainingDataRead);
}

void ProgressPrinter::BeginExport() { StartStage("writing the PMML document", Stage::DocumentWritten); }

void ProgressPrinter::Report(ProgressReport* report) {
    if (report == nullptr) return;
    // This is the stage that has just ended, not the one to show next.
    const int number = report->GetIntValue("BuildStage");
    const auto stage = static_cast<Stage>(number);
    if (fMode == Mode::Lines) {
        fOut << "zansvm: " << FinishedText(stage) << " (stage " << number << ", "
             << NumberText::Fixed(report->GetDoubleValue("SpendTime"), 3) << " s)" << std::endl;
    }
    const std::string training = fClassifier ? "training the classifier" : "training the regressor";
    const Stage trained = fClassifier ? Stage::ClassifierTrained : Stage::RegressorTrained;
    // The order is training data, kernel matrix, probability data if there is any, then training.
    // After any other stage the empty label makes Draw remove the line.
    switch (stage) {
        case Stage::TrainingDataRead: StartStage("computing the kernel matrix", Stage::KernelMatrixComputed); break;
        case Stage::KernelMatrixComputed:
            if (fReadsProbabilityData) {
                StartStage("reading the probability data", Stage::ProbabilityDataRead);
            } else {
                StartStage(training, trained);
            }
            break;
        case Stage::ProbabilityDataRead: StartStage(training, trained); break;
        default: StartStage("", Stage::None); break;
    }
}

void ProgressPrinter::ReportWork(Stage stage, std::uint64_t done, std::uint64_t total) {
    // Only the live line shows the share of a stage's work done; work of
    // another stage than the one shown (a nested build) is not this line's.
    if (fMode != Mode::Live || stage != fRunning || total == 0 || done > total) return;
    // Rounded down: 100 only once the work is complete.
    const int percent = static_cast<int>(done / total * 100 + done % total * 100 / total);
    // 150 and 151 of 200 both give 75, so the second draws nothing.
    if (percent == fPercent) return;
    fPercent = percent;
    Draw();
}

// A redraw needs a poll count divisible by 1024 and more than 200 ms since the last Draw, whoever
// called it.
void ProgressPrinter::OnPoll(std::size_t polls) {
    if (fMode != Mode::Live) return;
    // Polls can come millions of times a second: look at the clock seldom.
    if ((polls & 1023u) == 0 && Clock::now() - fLastDraw > std::chrono::milliseconds(200)) Draw();
}

void ProgressPrinter::Draw() {
    if (fMode != Mode::Live) return;
    fLastDraw = Clock::now();
    if (fLabel.empty()) {
        if (fLineShown) fOut << "\r\033[K" << std::flush;
        fLineShown = false;
        return;
    }
    const double seconds = std::chrono::duration<double>(fLastDraw - fStageStart).count();
    // The carriage return and the erase sequence clear the old text first, so a shorter line
    // leaves no remains; without a newline the next draw lands on the same row.
    fOut << "\r\033[Kzansvm: " << fLabel;
    if (fPercent >= 0) fOut << ' ' << fPercent << '%';
    fOut << ", " << NumberText::Fixed(seconds, 1) << " s" << std::flush;
    fLineShown = true;
}

void ProgressPrinter::Message(const std::string& line) {
    // Noted before the flag is cleared, so that the live line comes back below the message.
    const bool redraw = fLineShown;
    if (fLineShown) fOut << "\r\033[K";
    fLineShown = false;
    fOut << line << std::endl;
    if (redraw) Draw();
}

void ProgressPrinter::Finish() {
    if (fLineShown) fOut << "\r\033[K" << std::flush;
    fLineShown = false;
    // Without a label, a later OnPoll cannot bring the line back.
    fLabel.clear();
}
