// The task pool of cross-validation: every task once, and a stop that holds.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "tools/search/TaskPool.h"

namespace {

TEST(TaskPoolTest, EveryTaskRunsOnceOnTheThreadsStarted) {
    constexpr std::size_t kTasks = 2000;
    std::vector<std::atomic<int>> runs(kTasks);
    TaskPool pool(kTasks, [&](std::size_t t, const std::atomic<bool>&) { runs[t].fetch_add(1); });
    EXPECT_EQ(pool.Start(4), 4u);
    std::size_t lastSeen = 0;
    bool countsGrow = true;
    pool.Wait([&](std::size_t finished) {
        countsGrow = countsGrow && finished >= lastSeen && finished <= kTasks;
        lastSeen = finished;
    });
    EXPECT_TRUE(countsGrow);
    for (std::size_t t = 0; t < kTasks; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
}

TEST(TaskPoolTest, AStopLetsNoFurtherTaskStartAndRunningTasksSeeIt) {
    constexpr std::size_t kTasks = 1000;
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> sawStop{0};
    // Each task waits for the stop, as a build polls its cancel object.
    TaskPool pool(kTasks, [&](std::size_t, const std::atomic<bool>& stop) {
        started.fetch_add(1);
        while (!stop.load()) {
        }
        sawStop.fetch_add(1);
    });
    ASSERT_EQ(pool.Start(2), 2u);
    pool.Wait([&](std::size_t) {
        if (started.load() > 0) pool.Stop();
    });
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_GE(started.load(), 1u);
    EXPECT_LE(started.load(), 2u);  // one task a thread, none after the stop
    EXPECT_EQ(sawStop.load(), started.load());
}

TEST(TaskPoolTest, APoolLeftWithoutWaitingStopsAndJoinsItsThreads) {
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> ended{0};
    {
        TaskPool pool(1000, [&](std::size_t, const std::atomic<bool>& stop) {
            started.fetch_add(1);
            while (!stop.load()) {
            }
            ended.fetch_add(1);
        });
        ASSERT_EQ(pool.Start(3), 3u);
    }  // must not hang or leave a thread running
    EXPECT_LE(started.load(), 3u);
    EXPECT_EQ(ended.load(), started.load());
}

}  // namespace
