#ifndef ZANSVM_TOOLS_TASKPOOL_H
#define ZANSVM_TOOLS_TASKPOOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs the tasks 0 .. total-1 on a few threads, each thread taking the next
// number when it is free, so that tasks start in the order of their
// numbers. The threads hold SIGINT and SIGTERM back: signals go to the
// thread that waits. Whatever ends the pool's life, no thread is left
// running.
class TaskPool {
public:
    // Runs one task; it must not throw. `stop` turns true when the pool stops.
    using Task = std::function<void(std::size_t task, const std::atomic<bool>& stop)>;
    // Called while waiting, about ten times a second and after each finished
    // task, with the number of tasks finished.
    using Watch = std::function<void(std::size_t finished)>;

    TaskPool(std::size_t total, Task task);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Starts up to `threads` threads (fewer when the system gives no more);
    // the number started.
    std::size_t Start(unsigned threads);
    // Waits until every thread has ended, calling `watch` meanwhile.
    void Wait(const Watch& watch);
    // No task starts after this; running tasks see `stop`.
    void Stop() { fStop.store(true); }
    bool IsStopped() const { return fStop.load(); }

private:
    void Work();
    void JoinAll();

    const std::size_t fTotal;
    const Task fTask;
    std::atomic<std::size_t> fNext{0};
    std::atomic<bool> fStop{false};
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::size_t fFinished = 0;
    std::size_t fRunning = 0;  // threads started and not yet done
    std::vector<std::thread> fThreads;
};

#endif
