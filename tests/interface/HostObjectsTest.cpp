/*
 * Exercises the objects through which a host feeds records and asks for cancellation, then the two
 * layers that poll on its behalf. PollCountCancel is the measuring tool: it answers true from a
 * chosen poll on and counts the polls, so the hook and poller tests can tell a fresh question from
 * a stored answer. The poll budget of WorkPoller is static, so the tests that change it set the
 * default again at their end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "interface/CancelHook.h"
#include "interface/MemoryRecordSource.h"
#include "interface/PollCountCancel.h"
#include "interface/RecordingProgressListener.h"
#include "interface/WorkPoller.h"

TEST(MemoryRecordSource, YieldsRecordsInOrderWithoutAdvancingOnHasNext) {
    MemoryRecordSource source({ZanCommon::Record{1.0, 2.0}, ZanCommon::Record{3.0}});
    source.Add(ZanCommon::Record{4.0, 5.0, 6.0});
    EXPECT_EQ(source.Size(), 3u);
    EXPECT_TRUE(source.HasNextRecord());
    EXPECT_TRUE(source.HasNextRecord());
    std::vector<std::vector<double>> read;
    while (source.HasNextRecord()) {
        const ZanCommon::Record* r = source.GetNextRecord();
        ASSERT_NE(r, nullptr);
        read.push_back(r->Values());
    }
    EXPECT_EQ(read, (std::vector<std::vector<double>>{{1.0, 2.0}, {3.0}, {4.0, 5.0, 6.0}}));
    EXPECT_EQ(source.GetNextRecord(), nullptr) << "past the last record";
    // Two calls before the loop, three true answers in it and the false one that ends it make 6.
    // The null read past the end counts too, as the fourth GetNextRecord.
    EXPECT_EQ(source.GetHasNextCalls(), 6u);
    EXPECT_EQ(source.GetNextCalls(), 4u);

    source.Rewind();
    ASSERT_TRUE(source.HasNextRecord());
    EXPECT_EQ((*source.GetNextRecord())[0], 1.0);

    MemoryRecordSource empty;
    EXPECT_FALSE(empty.HasNextRecord());
    EXPECT_EQ(empty.GetNextRecord(), nullptr);
}

TEST(PollCountCancel, AnswersTrueFromTheNthPollOn) {
    struct Case {
        std::size_t n;
        std::vector<bool> answers;
    };
    // N = 0 sets no poll at which the answer turns true; N = 3 gives two false answers and then
    // true.
    const Case cases[] = {
        {0, {false, false, false, false, false}},
        {1, {true, true, true, true, true}},
        {3, {false, false, true, true, true}},
        {5, {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        PollCountCancel cancel(c.n);
        std::vector<bool> answers;
        for (std::size_t i = 0; i < c.answers.size(); ++i) answers.push_back(cancel.IsCancelled());
        EXPECT_EQ(answers, c.answers) << "N = " << c.n;
        EXPECT_EQ(cancel.GetPolls(), c.answers.size());
    }
}

TEST(PollCountCancel, CancelFromAnotherThread) {
    PollCountCancel cancel;
    EXPECT_FALSE(cancel.IsCancelled());
    std::thread t([&cancel] { cancel.Cancel(); });
    // Joining first makes the other thread's Cancel visible to the next poll, so the result does
    // not depend on timing.
    t.join();
    EXPECT_TRUE(cancel.IsCancelled());
    EXPECT_EQ(cancel.GetPolls(), 2u);
}

// Deleting through a base pointer is defined only when the base has a virtual destructor, which
// these three owners rely on.
TEST(HostInterfaces, DeletedThroughTheirBases) {
    std::unique_ptr<RecordSource> source = std::make_unique<MemoryRecordSource>();
    std::unique_ptr<ZanQueryCancel> cancel = std::make_unique<PollCountCancel>(2);
    std::unique_ptr<ProgressListener> listener = std::make_unique<RecordingProgressListener>();
    EXPECT_FALSE(source->HasNextRecord());
    EXPECT_FALSE(cancel->IsCancelled());
    EXPECT_TRUE(cancel->IsCancelled());
}

// The hook asks the host until the first true answer and never after it.
TEST(CancelHook, AsksUntilCancelledThenKeepsTheAnswer) {
    PollCountCancel cancel(3);
    CancelHook hook(&cancel);
    EXPECT_FALSE(hook.Poll());
    EXPECT_FALSE(hook.Poll());
    EXPECT_FALSE(hook.IsCancelled()) << "reading the flag does not ask";
    EXPECT_EQ(cancel.GetPolls(), 2u);
    EXPECT_TRUE(hook.Poll());
    EXPECT_TRUE(hook.Poll());
    EXPECT_EQ(cancel.GetPolls(), 3u);
    // Another host object does not undo a cancellation.
    PollCountCancel other;
    hook.SetQuery(&other);
    EXPECT_TRUE(hook.Poll());
    EXPECT_EQ(other.GetPolls(), 0u);

    CancelHook none(nullptr);
    EXPECT_FALSE(none.Poll());
    none.Cancel();
    EXPECT_TRUE(none.Poll()) << "cancelled without a host object";

    // A poller on a caller's hook shares its flag: once either has seen the
    // cancellation, neither asks again.
    WorkPoller::SetUnitsPerPoll(1);
    // Poll 1 goes through the hook and answers false, poll 2 goes through the poller and answers
    // true. The later calls read the shared flag, so the count stays at 2.
    PollCountCancel shared(2);
    CancelHook callers(&shared);
    WorkPoller poller(callers);
    EXPECT_FALSE(callers.Poll());
    EXPECT_TRUE(poller.Done(1));
    EXPECT_TRUE(callers.IsCancelled());
    EXPECT_TRUE(callers.Poll());
    EXPECT_TRUE(poller.Done(1));
    EXPECT_EQ(shared.GetPolls(), 2u);
    WorkPoller::SetUnitsPerPoll(WorkPoller::kDefaultUnitsPerPoll);
}

// A poller asks the host once per budget of work units, not once per call,
// and never again after a true answer.
TEST(WorkPoller, PollsOncePerBudgetOfUnits) {
    struct Case {
        std::uint64_t budget;
        std::vector<std::uint64_t> steps;
        std::size_t polls;
    };
    // With a budget of 10, 9 units do not ask, 3 + 3 + 4 do, and a single step of 25 asks once,
    // not twice. After 9 + 1 the count starts afresh, so another 9 + 1 gives the second poll.
    // Steps of zero units do not ask even at a budget of 1.
    for (const Case& c : {Case{10, {3, 3, 3}, 0}, Case{10, {3, 3, 4}, 1}, Case{10, {25}, 1}, Case{10, {9, 1, 9, 1}, 2},
                          Case{1, {1, 1, 1}, 3}, Case{1, {0, 0}, 0}}) {
        WorkPoller::SetUnitsPerPoll(c.budget);
        PollCountCancel cancel;
        WorkPoller poller(&cancel);
        for (std::uint64_t units : c.steps) EXPECT_FALSE(poller.Done(units));
        EXPECT_EQ(cancel.GetPolls(), c.polls) << "budget " << c.budget;
    }
    WorkPoller::SetUnitsPerPoll(4);
    PollCountCancel cancel(2);
    WorkPoller poller(&cancel);
    EXPECT_FALSE(poller.Done(4));
    EXPECT_FALSE(poller.Done(3));
    EXPECT_TRUE(poller.Poll());  // at once, whatever is pending
    // Answered from the flag: 100 units exceed the budget of 4, yet the host's count stays at 2.
    EXPECT_TRUE(poller.Done(100));
    EXPECT_TRUE(poller.IsCancelled());
    EXPECT_EQ(cancel.GetPolls(), 2u);
    WorkPoller none(nullptr);
    EXPECT_FALSE(none.Done(100));
    WorkPoller::SetUnitsPerPoll(WorkPoller::kDefaultUnitsPerPoll);
}
