#include "Platform/ci/Parallel_p.hpp"

#include "Platform/dispatch/ParallelWorkers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define QV_PLAIN_THREADS 1
#else
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/collaborative_call_once.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace ci::detail {

#if !defined(QV_PLAIN_THREADS)
namespace {

// True while a SharedOnce's work runs on this thread outside the items of its loops.
thread_local bool t_loopsShared = false;

class LoopsShared {
public:
    explicit LoopsShared(bool shared) : m_before(std::exchange(t_loopsShared, shared)) {}
    ~LoopsShared() { t_loopsShared = m_before; }
    LoopsShared(const LoopsShared&) = delete;
    LoopsShared& operator=(const LoopsShared&) = delete;

private:
    bool m_before;
};

} // namespace
#endif

void parallelFor(std::int64_t count, const std::function<void(std::int64_t)>& f) {
    if (count <= 0) {
        return;
    }
    if (count == 1) {
#if !defined(QV_PLAIN_THREADS)
        const LoopsShared item(false);
#endif
        f(0);
        return;
    }
#if defined(QV_PLAIN_THREADS)
    std::atomic<std::int64_t> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    const auto work = [&] {
        for (std::int64_t i; (i = next.fetch_add(1)) < count;) {
            try {
                f(i);
            } catch (...) {
                std::lock_guard guard(errorMutex);
                if (!error) {
                    error = std::current_exception();
                }
            }
        }
    };
    const auto threads = static_cast<int>(std::min<std::int64_t>(count, 4));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (auto& t : pool) {
        t.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
#else
    dispatch::retainParallelWorkers();
    const auto loop = [&] {
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1),
                          [&](const tbb::blocked_range<std::int64_t>& range) {
                              // Whoever runs an item, the loops nested in it are isolated.
                              const LoopsShared item(false);
                              for (std::int64_t i = range.begin(); i != range.end(); ++i) {
                                  f(i);
                              }
                          });
    };
    // A loop of a SharedOnce's own work runs in the isolation of that work, which its waiters
    // share; any other loop is isolated from the work around it.
    if (t_loopsShared) {
        loop();
    } else {
        tbb::this_task_arena::isolate(loop);
    }
#endif
}

void wakeLoopWorkers(int count) {
#if defined(QV_PLAIN_THREADS)
    (void)count;
#else
    dispatch::retainParallelWorkers();
    // An empty task put in the arena calls a worker in; it finds nothing else and waits there.
    for (int i = 0; i < count; ++i) {
        tbb::this_task_arena::enqueue([] {});
    }
#endif
}

#if defined(QV_PLAIN_THREADS)
struct SharedOnce::Flag {
    std::mutex mutex;
    bool done = false;
};

void SharedOnce::run(const std::function<void()>& work) {
    std::lock_guard guard(m_flag->mutex);
    if (!m_flag->done) {
        work();
        m_flag->done = true;
    }
}
#else
struct SharedOnce::Flag {
    tbb::collaborative_once_flag flag;
};

void SharedOnce::run(const std::function<void()>& work) {
    dispatch::retainParallelWorkers();
    tbb::collaborative_call_once(m_flag->flag, [&] {
        const LoopsShared direct(true);
        work();
        // The loops of a render that an error cancels return early without one: what they
        // left is not the work's result, so it is not kept.
        if (tbb::is_current_task_group_canceling()) {
            throw std::runtime_error("the render was cancelled");
        }
    });
}
#endif

SharedOnce::SharedOnce() : m_flag(std::make_unique<Flag>()) {}
SharedOnce::~SharedOnce() = default;

} // namespace ci::detail
