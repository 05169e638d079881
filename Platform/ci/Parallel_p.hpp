// Parallel loops of the renderer. oneTBB does the work; under ThreadSanitizer, whose view of
// the uninstrumented TBB library lacks its synchronisation, plain threads take its place so
// that the sanitizer checks the renderer's own sharing.
#pragma once

#include <cstdint>
#include <functional>

namespace ci::detail {

// Calls f(i) for every i in [0, count), in parallel, and returns when all are done. The
// first exception thrown by f is rethrown. Safe to nest: a nested loop does not pick up
// work of the loops around it.
void parallelFor(std::int64_t count, const std::function<void(std::int64_t)>& f);

} // namespace ci::detail
