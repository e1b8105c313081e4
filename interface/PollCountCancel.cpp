/*
 * Answers each poll from a sticky flag or from a threshold on an atomic poll count.
 */
#include "interface/PollCountCancel.h"

PollCountCancel::PollCountCancel(std::size_t cancelAtPoll) : fCancelAtPoll(cancelAtPoll) {}

PollCountCancel::~PollCountCancel() = default;

bool PollCountCancel::IsCancelled() {
    // fetch_add returns the old count, hence the + 1: with a threshold of 3, polls 1 and 2 pass.
    const std::size_t poll = fPolls.fetch_add(1) + 1;
    if (fCancelled.load()) return true;
    return fCancelAtPoll != 0 && poll >= fCancelAtPoll;
}

void PollCountCancel::Cancel() { fCancelled.store(true); }

std::size_t PollCountCancel::GetPolls() const { return fPolls.load(); }
