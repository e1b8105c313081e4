#ifndef ZANSVM_TOOLS_CANCELWATCH_H
#define ZANSVM_TOOLS_CANCELWATCH_H

#include <cstddef>
#include <ostream>
#include <string>

#include "interface/PollCountCancel.h"

class ProgressPrinter;

// The cancel object the tool hands to the library. SIGINT and SIGTERM
// cancel it (the handler only sets atomic flags); every poll is passed on to
// the progress printer, which keeps the live line's clock going.
class CancelWatch : public PollCountCancel {
public:
    CancelWatch();
    ~CancelWatch() override;
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    bool IsCancelled() override;
    void SetPollObserver(ProgressPrinter* printer);

    // Routes SIGINT and SIGTERM to this object. A second signal ends the
    // process at once, after removing the temporary output files.
    void InstallSignalHandlers();
    // Holds SIGINT and SIGTERM back (while outputs are put in place) or lets them through.
    static void BlockSignals(bool block);
    // The signal that asked for cancellation; 0 when none came.
    static int ReceivedSignal();

    // What a command's outputs are when it stops on cancellation.
    static constexpr const char* kNoOutput = "; no output file was written";
    // The end of a cancelled command: clears the progress line (when there
    // is one), writes "zansvm: cancelled" and `detail` to `err` and gives
    // the exit status, 128 + the signal (130 when the library cancelled).
    static int Exit(std::ostream& err, ProgressPrinter* progress, const std::string& detail = kNoOutput);

private:
    ProgressPrinter* fPrinter = nullptr;
    std::size_t fPolls = 0;
};

#endif
