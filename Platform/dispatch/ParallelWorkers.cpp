#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/dispatch/Dispatch_p.hpp"

#include <atomic>
#include <new>

#if !defined(__SANITIZE_THREAD__)
#include <oneapi/tbb/global_control.h>
#endif

namespace dispatch {

namespace {

#if !defined(__SANITIZE_THREAD__)
// Never destroyed: a loop started from another thread during exit may still ask.
std::atomic<oneapi::tbb::task_scheduler_handle*> g_handle{nullptr};
#endif

} // namespace

void retainParallelWorkers() {
#if !defined(__SANITIZE_THREAD__)
    static const bool registered = [] {
        detail::joinThreadsAtExit();
        g_handle.store(new oneapi::tbb::task_scheduler_handle(oneapi::tbb::attach{}));
        return true;
    }();
    (void)registered;
#endif
}

void detail::finishParallelWorkers() {
#if !defined(__SANITIZE_THREAD__)
    if (auto* handle = g_handle.load()) {
        // False (nothing joined) while another thread still runs a loop or is still alive
        // after running one: the exit goes on as it would have without the wait.
        (void)oneapi::tbb::finalize(*handle, std::nothrow);
    }
#endif
}

} // namespace dispatch
