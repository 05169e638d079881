#include "Platform/ci/ImageAccumulator.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Surface.hpp"

#include <cstring>

namespace ci {

namespace {

const Context& accumulatorContext() {
    static const Context context([] {
        ContextOptions options;
        options.cacheIntermediates = false;
        return options;
    }());
    return context;
}

} // namespace

std::shared_ptr<ImageAccumulator> ImageAccumulator::make(const cg::Rect& extent, Format format) {
    if (extent.isNull() || extent.isEmpty() || extent.isInfinite())
        return nullptr;
    const cg::Rect r = extent.integral();
    auto surface = Surface::make(static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height()), format);
    if (!surface)
        return nullptr;
    return std::make_shared<ImageAccumulator>(r, format, std::move(surface));
}

ImageAccumulator::ImageAccumulator(const cg::Rect& extent, Format format, std::shared_ptr<Surface> surface)
    : m_extent(extent), m_format(format), m_surface(std::move(surface)),
      m_image(Image::fromSurface(m_surface).offset(extent.minX(), extent.minY())) {}

Image ImageAccumulator::image() const { return m_image; }

void ImageAccumulator::setImage(const Image& image) { setImage(image, m_extent); }

void ImageAccumulator::setImage(const Image& image, const cg::Rect& dirtyRect) {
    const cg::Rect r = dirtyRect.integral().intersection(m_extent);
    if (r.isNull() || r.isEmpty())
        return;
    accumulatorContext().render(image, r, RenderDestination::forSurface(m_surface),
                                {r.minX() - m_extent.minX(), r.minY() - m_extent.minY()});
}

void ImageAccumulator::clear() {
    SurfaceLock lock(*m_surface, LockOptions::readWrite);
    std::memset(m_surface->baseAddress(), 0, m_surface->allocationSize());
}

} // namespace ci
