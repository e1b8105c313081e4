#ifndef ZANSVM_TOOLS_PROGRESSPRINTER_H
#define ZANSVM_TOOLS_PROGRESSPRINTER_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "interface/ProgressListener.h"

// Shows the progress of the tool and of the library's stages on standard
// error. Live mode keeps one line, redrawn in place, with the running stage,
// its elapsed time and, while the kernel matrix is computed, a percentage
// (the matrix polls the cancel object once per row, so the poll count tells
// how far it is). Lines mode writes one line per finished stage with its
// spend time. Messages (warnings) are shown in every mode.
class ProgressPrinter : public ProgressListener {
public:
    enum class Mode { None, Lines, Live };

    ProgressPrinter(Mode mode, std::ostream& out);
    ~ProgressPrinter() override;

    void Report(ProgressReport* report) override;

    // A step of the tool itself; End prints it in lines mode.
    void Begin(const std::string& label);
    void End(const std::string& doneText);
    // Replaces the live line's text; its elapsed time still counts from Begin.
    void Relabel(const std::string& label);

    // The library's build is about to start over `expectedRows` rows.
    void BeginBuild(std::size_t expectedRows, bool readsProbabilityData, bool classifier);
    void BeginExport();

    // Called at every poll of the cancel object with the number of polls so far.
    void OnPoll(std::size_t polls);

    // Shows one line of text outside the live line.
    void Message(const std::string& line);
    // Clears the live line.
    void Finish();

    Mode GetMode() const { return fMode; }
    // The kernel matrix's share done, 0 to 100; -1 outside that stage.
    int GetPercent() const { return fPercent; }

private:
    using Clock = std::chrono::steady_clock;
    void StartStage(const std::string& label, bool kernelStage);
    void Draw();

    Mode fMode;
    std::ostream& fOut;
    std::string fLabel;
    Clock::time_point fStageStart;
    Clock::time_point fLastDraw;
    bool fLineShown = false;
    bool fKernelStage = false;
    bool fReadsProbabilityData = false;
    bool fClassifier = true;
    std::size_t fExpectedRows = 0;
    std::size_t fPolls = 0;
    std::size_t fKernelPollBase = 0;
    int fPercent = -1;
};

#endif
