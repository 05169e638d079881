// The cancellation of SANE's reader threads. Backends built on SANE's thread layer run a
// scan's reader in a thread of their own, which the layer sets to asynchronous cancellation,
// and end it with pthread_cancel when the frame's last bytes are read or the scan is
// cancelled. An asynchronous cancel lands at any instruction: inside free() it leaves the
// lock of the thread's malloc arena held, the cancelled thread then waits on that lock
// itself while it exits, and the backend's join in sane_read (and every later allocation
// from that arena) waits for ever: a scan that never ends, about one in a few hundred on a
// loaded machine. A later copy of the thread layer leaves the cancellation deferred, and so
// does this file for the installed backends: an asynchronous request from SANE's own code
// becomes a deferred one. The readers wait in write(), read() or a sleep, which are
// cancellation points, so a cancel still ends them. Every other caller gets what it asks for.
//
// The executable defines the function and exports it (CMakeLists.txt), so that the backends
// SANE loads bind to it ahead of the C library's.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <string_view>

namespace {

// Code of libsane or of one of its backends (libsane-<name>.so).
bool isSaneCode(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname) {
        return false;
    }
    const std::string_view file = info.dli_fname;
    const auto slash = file.rfind('/');
    return file.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with("libsane");
}

} // namespace

extern "C" int pthread_setcanceltype(int type, int* oldType) {
    using Function = int (*)(int, int*);
    static const auto next = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next) {
        return ENOSYS;
    }
    if (type == PTHREAD_CANCEL_ASYNCHRONOUS && isSaneCode(__builtin_return_address(0))) {
        type = PTHREAD_CANCEL_DEFERRED;
    }
    return next(type, oldType);
}
