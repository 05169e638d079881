// Parallel loops of the renderer. oneTBB does the work; under ThreadSanitizer, whose view of
// the uninstrumented TBB library lacks its synchronisation, plain threads take its place so
// that the sanitizer checks the renderer's own sharing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ci::detail {

// Calls f(i) for every i in [0, count), in parallel, and returns when all are done. The
// first exception thrown by f is rethrown. Safe to nest: a nested loop does not pick up
// work of the loops around it.
void parallelFor(std::int64_t count, const std::function<void(std::int64_t)>& f);

// Wakes up to `count` of the loops' worker threads ahead of a loop, which then join its first
// items instead of tens of microseconds late. A worker woken for no loop goes back to waiting.
void wakeLoopWorkers(int count);

// Work done once, by the first thread that asks, for every thread that asks: a whole-region
// result that the tiles of a render all wait for. The threads that wait help with it: the
// loops the work runs itself (not those nested in their items) hand their items to the
// waiters too, which a mutex would leave asleep while one thread does the whole region. When
// the work throws, or the render it runs in is cancelled by an error meanwhile, the error
// goes to the thread that ran it and the next asker runs it again.
class SharedOnce {
public:
    SharedOnce();
    ~SharedOnce();
    SharedOnce(const SharedOnce&) = delete;
    SharedOnce& operator=(const SharedOnce&) = delete;

    // Returns once the work has been done (by this call or another).
    void run(const std::function<void()>& work);

private:
    struct Flag;
    std::unique_ptr<Flag> m_flag;
};

} // namespace ci::detail
