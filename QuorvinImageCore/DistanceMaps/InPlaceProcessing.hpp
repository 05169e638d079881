// Shared by the processor kernels that rewrite their one shared input surface in place
// (the chamfer transform, the flood fill): doing the work once per surface state, and
// copying the part under the output's region out.
#pragma once

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace qic::detail {

// Runs work(surface) under the surface's write lock unless the cache records that this
// state was already processed, then records the state the work left (its write changed the
// seed). Under the cache's lock, so tiles processed at once do the work once.
template <typename Work>
void processOncePerSurfaceState(ImageProcessingKernelCache<bool>& cache, const ci::ProcessorInput& input, Work&& work) {
    ci::Surface& surface = *input.surface;
    std::lock_guard guard(cache.lock());
    if (auto found = cache.value.find({input.digest, surface.id(), surface.seed()});
        found != cache.value.end() && found->second) {
        return;
    }
    {
        ci::SurfaceLock lock(surface, ci::LockOptions::readWrite);
        work(surface);
    }
    cache.value[{input.digest, surface.id(), surface.seed()}] = true;
}

// Rows of pixels, top-down, laid over `region` (bottom-up coordinates).
struct PixelRows {
    const std::byte* data;
    std::size_t bytesPerRow;
    std::int64_t width, height;
    cg::Rect region;
};

// Copies the part of the rows under the output's region into the output surface, matching
// by region coordinates (so a margin added by rounding outward is cut exactly); output
// pixels the rows do not cover get `outside`.
inline void copyRegion(const PixelRows& rows, const ci::ProcessorOutput& output, const void* outside) {
    ci::Surface& out = *output.surface;
    ci::SurfaceLock lock(out, ci::LockOptions::readWrite);
    const std::size_t bpp = out.bytesPerElement();
    const auto ox = static_cast<std::int64_t>(output.region.minX() - rows.region.minX());
    const auto rowOffset = static_cast<std::int64_t>(rows.region.maxY() - output.region.maxY());
    auto* base = static_cast<std::byte*>(out.baseAddress());
    for (std::int64_t row = 0; row < out.height(); ++row) {
        std::byte* dst = base + static_cast<std::size_t>(row) * out.bytesPerRow();
        const std::int64_t inRow = row + rowOffset;
        for (std::int64_t x = 0; x < out.width(); ++x) {
            const std::int64_t inX = x + ox;
            const bool inside = inRow >= 0 && inRow < rows.height && inX >= 0 && inX < rows.width;
            std::memcpy(dst + static_cast<std::size_t>(x) * bpp,
                        inside ? rows.data + static_cast<std::size_t>(inRow) * rows.bytesPerRow +
                                     static_cast<std::size_t>(inX) * bpp
                               : static_cast<const std::byte*>(outside),
                        bpp);
        }
    }
}

} // namespace qic::detail
