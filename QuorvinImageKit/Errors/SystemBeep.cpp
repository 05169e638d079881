/*
 * One function-local static holds the handler, and each beep tests it afresh, so installing or
 * clearing it takes effect at once.
 */
#include "QuorvinImageKit/Errors/SystemBeep.hpp"

#include <cstdio>

namespace qik {

namespace {
std::function<void()>& handler() {
    static std::function<void()> h;
    return h;
}
} // namespace

void systemBeep() {
    if (handler()) {
        handler()();
    } else {
        std::fputc('\a', stderr);
    }
}

void setSystemBeepHandler(std::function<void()> h) { handler() = std::move(h); }

} // namespace qik
