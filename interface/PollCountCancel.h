#ifndef ZANSVM_INTERFACE_POLLCOUNTCANCEL_H
#define ZANSVM_INTERFACE_POLLCOUNTCANCEL_H

#include <atomic>
#include <cstddef>

#include "interface/ZanQueryCancel.h"

// A cancel object that answers true from its N-th poll on (N counted from 1;
// N = 0 never cancels unless Cancel is called). Cancel() may be called from
// another thread or a signal handler.
class ZANSVM_EXPORT PollCountCancel : public ZanQueryCancel {
public:
    explicit PollCountCancel(std::size_t cancelAtPoll = 0);
    ~PollCountCancel() override;

    bool IsCancelled() override;

    void Cancel();
    std::size_t GetPolls() const;

private:
    std::size_t fCancelAtPoll;
    std::atomic<std::size_t> fPolls{0};
    std::atomic<bool> fCancelled{false};
};

#endif
