/*
 * Worker threads draw task numbers from one atomic counter, while counts of finished tasks and
 * running workers change under a mutex. Start launches the workers and Wait watches those counts,
 * then joins. Destruction stops and joins too, so leaving early still ends the threads.
 */
#include "tools/search/TaskPool.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "tools/runtime/CancelWatch.h"

TaskPool::TaskPool(std::size_t total, Task task) : fTotal(total), fTask(std::move(task)) {}

TaskPool::~TaskPool() {
    Stop();
    JoinAll();
}

void TaskPool::Work() {
    CancelWatch::BlockSignals(true);  // signals go to the main thread
    for (;;) {
        if (fStop.load()) break;
        const std::size_t t = fNext.fetch_add(1);
        if (t >= fTotal) break;
        fTask(t, fStop);
        std::lock_guard<std::mutex> lock(fMutex);
        ++fFinished;
        fChanged.notify_one();
    }
    std::lock_guard<std::mutex> lock(fMutex);
    --fRunning;
    fChanged.notify_one();
}

std::size_t TaskPool::Start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            // Counted before the thread exists; otherwise a quick worker could decrement first and
            // wrap the unsigned count.
            ++fRunning;
        }
        try {
            fThreads.emplace_back([this]() { Work(); });
        } catch (const std::system_error&) {
            // The system gives no more threads: go on with those it gave.
            std::lock_guard<std::mutex> lock(fMutex);
            --fRunning;
            break;
        }
    }
    return fThreads.size();
}

void TaskPool::Wait(const Watch& watch) {
    {
        std::unique_lock<std::mutex> lock(fMutex);
        while (fRunning > 0) {
            fChanged.wait_for(lock, std::chrono::milliseconds(100));
            // The watch runs with the mutex held, so workers cannot record a finished task until
            // it returns.
            watch(fFinished);
        }
    }
    JoinAll();
}

void TaskPool::JoinAll() {
    for (std::thread& t : fThreads) {
        if (t.joinable()) t.join();
    }
}
