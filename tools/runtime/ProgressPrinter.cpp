#include "tools/runtime/ProgressPrinter.h"

#include "interface/ProgressReport.h"
#include "tools/runtime/NumberText.h"

namespace {

const char* FinishedText(int stage) {
    switch (stage) {
        case 0: return "training data read";
        case 1: return "probability data read";
        case 2: return "kernel matrix computed";
        case 4: return "classifier trained";
        case 5: return "regressor trained";
        case 6: return "PMML document written";
        default: return "stage finished";
    }
}

}  // namespace

ProgressPrinter::ProgressPrinter(Mode mode, std::ostream& out)
    : fMode(mode), fOut(out), fStageStart(Clock::now()), fLastDraw(fStageStart) {}

ProgressPrinter::~ProgressPrinter() { Finish(); }

void ProgressPrinter::StartStage(const std::string& label, bool kernelStage) {
    fLabel = label;
    fKernelStage = kernelStage;
    fPercent = kernelStage ? 0 : -1;
    fKernelPollBase = fPolls;
    fStageStart = Clock::now();
    Draw();
}

void ProgressPrinter::Begin(const std::string& label) { StartStage(label, false); }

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

void ProgressPrinter::BeginBuild(std::size_t expectedRows, bool readsProbabilityData, bool classifier) {
    fExpectedRows = expectedRows;
    fReadsProbabilityData = readsProbabilityData;
    fClassifier = classifier;
    StartStage("reading the training data", false);
}

void ProgressPrinter::BeginExport() { StartStage("writing the PMML document", false); }

void ProgressPrinter::Report(ProgressReport* report) {
    if (report == nullptr) return;
    const int stage = report->GetIntValue("BuildStage");
    if (fMode == Mode::Lines) {
        fOut << "zansvm: " << FinishedText(stage) << " (stage " << stage << ", "
             << NumberText::Fixed(report->GetDoubleValue("SpendTime"), 3) << " s)" << std::endl;
    }
    const std::string training = fClassifier ? "training the classifier" : "training the regressor";
    switch (stage) {
        case 0: StartStage("computing the kernel matrix", true); break;
        case 2: StartStage(fReadsProbabilityData ? "reading the probability data" : training, false); break;
        case 1: StartStage(training, false); break;
        default: StartStage("", false); break;
    }
}

void ProgressPrinter::OnPoll(std::size_t polls) {
    fPolls = polls;
    if (fMode != Mode::Live) return;
    if (fKernelStage && fExpectedRows > 0) {
        // The poll before row r comes after r rows; row r costs r + 1 kernel
        // evaluations, so the work done is r(r+1) / n(n+1).
        const double n = static_cast<double>(fExpectedRows);
        double r = static_cast<double>(polls - fKernelPollBase) - 1.0;
        if (r < 0.0) r = 0.0;
        if (r > n) r = n;
        const int percent = static_cast<int>(100.0 * r * (r + 1.0) / (n * (n + 1.0)));
        if (percent != fPercent) {
            fPercent = percent;
            Draw();
            return;
        }
    }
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
    fOut << "\r\033[Kzansvm: " << fLabel;
    if (fPercent >= 0) fOut << ' ' << fPercent << '%';
    fOut << ", " << NumberText::Fixed(seconds, 1) << " s" << std::flush;
    fLineShown = true;
}

void ProgressPrinter::Message(const std::string& line) {
    const bool redraw = fLineShown;
    if (fLineShown) fOut << "\r\033[K";
    fLineShown = false;
    fOut << line << std::endl;
    if (redraw) Draw();
}

void ProgressPrinter::Finish() {
    if (fLineShown) fOut << "\r\033[K" << std::flush;
    fLineShown = false;
    fLabel.clear();
}
