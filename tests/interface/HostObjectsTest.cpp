#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "interface/MemoryRecordSource.h"
#include "interface/PollCountCancel.h"
#include "interface/RecordingProgressListener.h"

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
    t.join();
    EXPECT_TRUE(cancel.IsCancelled());
    EXPECT_EQ(cancel.GetPolls(), 2u);
}

TEST(HostInterfaces, DeletedThroughTheirBases) {
    std::unique_ptr<RecordSource> source = std::make_unique<MemoryRecordSource>();
    std::unique_ptr<ZanQueryCancel> cancel = std::make_unique<PollCountCancel>(2);
    std::unique_ptr<ProgressListener> listener = std::make_unique<RecordingProgressListener>();
    EXPECT_FALSE(source->HasNextRecord());
    EXPECT_FALSE(cancel->IsCancelled());
    EXPECT_TRUE(cancel->IsCancelled());
}
