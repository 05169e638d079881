#include "Platform/dispatch/ParallelWorkers.hpp"

#include <cstdlib>
#include <new>

#if !defined(__SANITIZE_THREAD__)
#include <oneapi/tbb/global_control.h>
#endif

namespace dispatch {

void retainParallelWorkers() {
#if !defined(__SANITIZE_THREAD__)
    static const bool registered = [] {
        // Never destroyed: a loop started from another thread during exit may still ask.
        static auto* handle = new oneapi::tbb::task_scheduler_handle(oneapi::tbb::attach{});
        std::atexit([] {
            // False (nothing joined) while another thread still runs a loop: the exit goes on
            // as it would have without the wait.
            (void)oneapi::tbb::finalize(*handle, std::nothrow);
        });
        return true;
    }();
    (void)registered;
#endif
}

} // namespace dispatch
