#include "Platform/ci/Parallel_p.hpp"

#include "Platform/dispatch/ParallelWorkers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define QV_PLAIN_THREADS 1
#else
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#endif

namespace ci::detail {

void parallelFor(std::int64_t count, const std::function<void(std::int64_t)>& f) {
    if (count <= 0) {
        return;
    }
    if (count == 1) {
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
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1),
                          [&](const tbb::blocked_range<std::int64_t>& range) {
                              for (std::int64_t i = range.begin(); i != range.end(); ++i) {
                                  f(i);
                              }
                          });
    });
#endif
}

} // namespace ci::detail
