/*
 * Keeps one surface of pixels and renders images into it rectangle by rectangle. The factory
 * checks the extent and allocates the surface; the constructor wraps that surface once as a live
 * image moved to the extent's corner, so later renders show through images already handed out.
 * Accumulators without a converting colour space share one context, the others own one that
 * converts on output.
 */
#include "Platform/ci/ImageAccumulator.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Surface.hpp"

#include <cstring>
#include <stdexcept>

namespace ci {

namespace {

const Context& accumulatorContext() {
    // Built on the first call, which C++ makes thread-safe, then shared by the accumulators that
    // have no context of their own.
    static const Context context([] {
        ContextOptions options;
        options.cacheIntermediates = false;
        return options;
    }());
    return context;
}

} // namespace

std::shared_ptr<ImageAccumulator> ImageAccumulator::make(const cg::Rect& extent, Format format,
                                                         const std::optional<cg::ColorSpace>& colorSpace) {
    if (extent.isNull() || extent.isEmpty() || extent.isInfinite()) {
        return nullptr;
    }
    const cg::Rect r = extent.integral();
    auto surface = Surface::make(static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height()), format);
    if (!surface) {
        return nullptr;
    }
    try {
        return std::make_shared<ImageAccumulator>(r, format, std::move(surface), colorSpace);
    } catch (const std::invalid_argument&) {
        return nullptr; // a space that cannot be linked with the working space
    }
}

ImageAccumulator::ImageAccumulator(const cg::Rect& extent, Format format, std::shared_ptr<Surface> surface,
                                   const std::optional<cg::ColorSpace>& colorSpace)
    : m_extent(extent), m_format(format), m_surface(std::move(surface)), m_colorSpace(colorSpace),
      m_image(Image::fromSurface(m_surface, colorSpace).offset(extent.minX(), extent.minY())) {
    if (colorSpace && !colorSpace->isDevice()) {
        ContextOptions options;
        options.cacheIntermediates = false;
        options.outputColorSpace = colorSpace;
        m_context = std::make_shared<const Context>(options);
    }
}

Image ImageAccumulator::image() const { return m_image; }

void ImageAccumulator::setImage(const Image& image) { setImage(image, m_extent); }

void ImageAccumulator::setImage(const Image& image, const cg::Rect& dirtyRect) {
    // Clipping keeps the render inside the surface. Surface positions count from the extent's
    // corner: with an extent from (100, 20), a dirty rectangle at (110, 25) lands at (10, 5).
    const cg::Rect r = dirtyRect.integral().intersection(m_extent);
    if (r.isNull() || r.isEmpty()) {
        return;
    }
    (m_context ? *m_context : accumulatorContext())
        .render(image, r, RenderDestination::forSurface(m_surface),
                {r.minX() - m_extent.minX(), r.minY() - m_extent.minY()});
}

void ImageAccumulator::clear() {
    SurfaceLock lock(*m_surface, LockOptions::readWrite);
    std::memset(m_surface->baseAddress(), 0, m_surface->allocationSize());
}

} // namespace ci
