// The rows of a surface a write changes, apart from the surface itself so that headers which
// only pass them on need not see the whole surface.
#pragma once

#include <cstdint>

namespace ci {

// Memory rows [first, end) (row 0 at the top): the only rows a write changes.
struct SurfaceRows {
    std::int64_t first = 0, end = 0;
};

} // namespace ci
