// A library with a small thread-local block, opened at run time by ExitWithDynamicTLS.cpp:
// each thread that touches it gets a dynamic thread-local block of its own from the heap.
#include <cstdlib>

namespace {

thread_local void* t_held = nullptr;
thread_local char t_small[24] = {1};

} // namespace

// Keeps an allocation that only the calling thread's block points to.
extern "C" __attribute__((visibility("default"))) void holdInThreadLocal() {
    t_small[0] = 2;
    if (t_held == nullptr) {
        t_held = std::malloc(100);
    }
}
