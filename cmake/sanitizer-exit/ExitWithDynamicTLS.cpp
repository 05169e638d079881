// exit_with_dynamic_tls MODULE: opens the module, lets threads that stay alive until the exit
// keep an allocation in the module's thread-local storage, and returns. In the sanitizer
// build the leak check at exit then scans those threads' dynamic thread-local blocks: it must
// neither crash (see cmake/SanitizerDefaults.cpp) nor report the allocations they hold.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: exit_with_dynamic_tls MODULE\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto* hold = reinterpret_cast<void (*)()>(dlsym(module, "holdInThreadLocal"));
    if (hold == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    hold();
    constexpr int kThreads = 8;
    // Never destroyed: the threads use it until the process ends.
    static std::atomic<int> holding{0};
    for (int i = 0; i < kThreads; ++i) {
        std::thread([hold] {
            hold();
            holding.fetch_add(1);
            for (;;) {
                pause();
            }
        }).detach();
    }
    while (holding.load() < kThreads) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
