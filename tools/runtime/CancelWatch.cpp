/*
 * Turns SIGINT and SIGTERM into a cancellation that long work notices when it polls.
 * InstallSignalHandlers makes one object the process-wide target; the handler records the signal
 * number and cancels that object, and Exit later turns the number into an exit status.
 */
#include "tools/runtime/CancelWatch.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "tools/runtime/AtomicFile.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/ToolError.h"

namespace {

std::atomic<CancelWatch*> gTarget{nullptr};
volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnSignal(int signal) {
    // _exit runs no destructors, so the temporary files must be removed here first.
    if (gSignal != 0) {
        AtomicFile::RemoveTemporariesFromSignal();
        _exit(128 + signal);
    }
    gSignal = signal;
    if (CancelWatch* target = gTarget.load()) target->Cancel();
}

}  // namespace

CancelWatch::CancelWatch() : PollCountCancel(0) {}

CancelWatch::~CancelWatch() {
    CancelWatch* self = this;
    // Clears the target only if it is still this object; one installed later stays in place.
    gTarget.compare_exchange_strong(self, nullptr);
}

bool CancelWatch::IsCancelled() {
    const bool cancelled = PollCountCancel::IsCancelled();
    ++fPolls;
    if (fPrinter != nullptr) fPrinter->OnPoll(fPolls);
    return cancelled;
}

void CancelWatch::SetPollObserver(ProgressPrinter* printer) { fPrinter = printer; }

void CancelWatch::InstallSignalHandlers() {
    // Set before the handlers, so that the first signal already finds an object to cancel.
    gTarget.store(this);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking open or read of an input ends with EINTR and
    // CsvInput sees the flag instead of waiting on.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void CancelWatch::BlockSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A signal that arrives while blocked stays pending and is delivered once let through.
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

int CancelWatch::ReceivedSignal() { return gSignal; }

int CancelWatch::Exit(std::ostream& err, ProgressPrinter* progress, const std::string& detail) {
    if (progress != nullptr) progress->Finish();
    err << "zansvm: cancelled" << detail << std::endl;
    const int signal = ReceivedSignal();
    // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    return signal > 0 ? 128 + signal : ExitStatus::Cancelled;
}
