#ifndef ZANSVM_TOOLS_PROGRESSPRINTER_H
#define ZANSVM_TOOLS_PROGRESSPRINTER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "interface/BuildStage.h"
#include "interface/ProgressListener.h"
#include "interface/WorkListener.h"

// Shows the progress of the tool and of the library's stages on standard
// error. Live mode keeps one line, redrawn in place, with the running stage,
// its elapsed time and, for the stages whose work the library measures
// (the kernel matrix's values, the classifier's pairs), the share of that
// work done. Lines mode writes one line per finished stage with its spend
// time. Messages (warnings) are shown in every mode.
class ProgressPrinter : public ProgressListener, public WorkListener {
public:
    enum class Mode { None, Lines, Live };

    ProgressPrinter(Mode mode, std::ostream& out);
    ~ProgressPrinter() override;

    void Report(ProgressReport* report) override;
    void ReportWork(ZanSvm::BuildStage stage, std::uint64_t done, std::uint64_t total) override;

    // A step of the tool itself; End prints it in lines mode.
    void Begin(const std::string& label);
    void End(const std::string& doneText);
    // Replaces the live line's text; its elapsed time still counts from Begin.
    void Relabel(const std::string& label);

    // The library's build is about to start.
    void BeginBuild(bool readsProbabilityData, bool classifier);
    void BeginExport();

    // Called at every poll of the cancel object with the number of polls so
    // far; keeps the elapsed time of the live line going.
    void OnPoll(std::size_t polls);

    // Shows one line of text outside the live line.
    void Message(const std::string& line);
    // Clears the live line.
    void Finish();

    Mode GetMode() const { return fMode; }
    // The running stage's share of work done, 0 to 100; -1 until the library
    // has told any, or for a stage it does not measure.
    int GetPercent() const { return fPercent; }

private:
    using Clock = std::chrono::steady_clock;
    // `running` is the library stage under way, named by the report that ends it.
    void StartStage(const std::string& label, ZanSvm::BuildStage running);
    void Draw();

    Mode fMode;
    std::ostream& fOut;
    std::string fLabel;
    Clock::time_point fStageStart;
    Clock::time_point fLastDraw;
    bool fLineShown = false;
    ZanSvm::BuildStage fRunning = ZanSvm::BuildStage::None;
    bool fReadsProbabilityData = false;
    bool fClassifier = true;
    int fPercent = -1;
};

#endif
