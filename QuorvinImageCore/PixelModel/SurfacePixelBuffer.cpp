#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/PixelModel/PixelRaster_p.hpp"

namespace qic {

namespace {

// One context for every surface raster: working space device RGB, no output matching, the
// platform's defaults otherwise.
const ci::Context& sharedSurfaceRenderContext() {
    static const ci::Context& context =
        *new ci::Context(ci::ContextOptions{}); // never destroyed: renders may outlive exit
    return context;
}

void checkSurfaceSize(std::int64_t width, std::int64_t height) {
    const std::int64_t maximum = ci::Surface::propertyMaximum();
    if (width > maximum || height > maximum) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
}

} // namespace

template <Pixel Element>
void SurfacePixelBuffer<Element>::makeSurface(const IntegralSize& size) {
    constexpr auto code = surfacePixelFormat<Element>();
    if (!code) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const std::size_t bytesPerRow = ci::Surface::alignBytesPerRow(
        static_cast<std::size_t>(std::max<std::int64_t>(size.width, 0)) * sizeof(Element));
    if (bytesPerRow % sizeof(Element) != 0) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    m_surface = ci::Surface::make(size.width, size.height, *code);
    if (!m_surface) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    m_size = size;
    m_pixelsPerRow = static_cast<std::int64_t>(m_surface->bytesPerRow() / sizeof(Element));
    m_image = qtk::ValueCache<ci::Image>::make();
    m_visibleExtent = qtk::ValueCache<cg::Rect>::make();
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(const cg::Image& image,
                                                const std::optional<cg::ColorSpace>& targetColorSpace,
                                                std::string title)
    : m_title(std::move(title)) {
    const auto w = static_cast<std::int64_t>(image.width());
    const auto h = static_cast<std::int64_t>(image.height());
    checkSurfaceSize(w, h);
    makeSurface(IntegralSize(w, h));
    cg::ColorSpace space = Element::deviceColorSpace();
    if (targetColorSpace && targetColorSpace->model() == Element::model) {
        space = *targetColorSpace;
    } else if (image.colorSpace().model() == Element::model) {
        space = image.colorSpace();
    }
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readWrite);
    auto context = cg::BitmapContext::make(
        std::span<std::byte>(static_cast<std::byte*>(m_surface->baseAddress()), m_surface->allocationSize()),
        static_cast<std::size_t>(w), static_cast<std::size_t>(h), Element::bitDepth, m_surface->bytesPerRow(), space,
        Element::bitmapInfo);
    if (!context) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    context->saveGState();
    context->setBlendMode(cg::BlendMode::copy);
    context->draw(image, cg::Rect(0, 0, static_cast<double>(w), static_cast<double>(h)));
    context->restoreGState();
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(const ci::Image& image, const cg::Rect& extent, std::string title)
    : m_title(std::move(title)) {
    if (extent.isEmpty() || extent.isInfinite()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const IntegralRect r(extent);
    checkSurfaceSize(r.size.width, r.size.height);
    makeSurface(r.size);
    const auto destination = ci::RenderDestination::forSurface(m_surface);
    sharedSurfaceRenderContext()
        .startTaskToRender(image, r.cgRect(), destination, cg::Point{0, 0})
        .waitUntilCompleted();
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(const IntegralSize& size, std::vector<Channel>& channels,
                                                bool expand16BitColorRange, std::string title)
    : m_title(std::move(title)) {
    checkSurfaceSize(size.width, size.height);
    // Checked here rather than by the allocator, so that nothing is decompressed for it.
    if (size.width < 1 || size.height < 1) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    makeSurface(size);
    detail::prepareChannels<Element>(size, channels, expand16BitColorRange);
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readWrite);
    detail::copyChannels(static_cast<Element*>(m_surface->baseAddress()), size.width, size.height, m_pixelsPerRow,
                         channels);
}

template <Pixel Element>
detail::RasterView<Element> SurfacePixelBuffer<Element>::view() const {
    return {static_cast<const Element*>(m_surface->baseAddress()), m_size.width, m_size.height, m_pixelsPerRow};
}

template <Pixel Element>
ci::Image SurfacePixelBuffer<Element>::image() const {
    if (const auto& cached = m_image->value()) {
        return *cached;
    }
    ci::Image made = ci::Image::fromSurface(m_surface, Element::deviceColorSpace());
    m_image->setValue(made);
    return made;
}

template <Pixel Element>
cg::Image SurfacePixelBuffer<Element>::cgImage() const {
    return cgImage(Element::deviceColorSpace(), cg::RenderingIntent::defaultIntent);
}

template <Pixel Element>
cg::Image SurfacePixelBuffer<Element>::cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const {
    if (colorSpace.model() != Element::model) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    cg::ImageData data = cg::ImageData::copying(std::span<const std::byte>(
        static_cast<const std::byte*>(m_surface->baseAddress()), m_surface->allocationSize()));
    if (!data.owner) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    auto made =
        cg::Image::make(static_cast<std::size_t>(m_size.width), static_cast<std::size_t>(m_size.height),
                        Element::bitDepth, Element::componentCount * Element::bitDepth, m_surface->bytesPerRow(),
                        colorSpace, Element::bitmapInfo, std::move(data), false, intent);
    if (!made) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return *made;
}

template <Pixel Element>
std::vector<typename SurfacePixelBuffer<Element>::Channel>
SurfacePixelBuffer<Element>::channels(bool reduced16BitColorRange) const {
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    auto result = detail::splitChannels(view(), reduced16BitColorRange);
    if (result.size() != static_cast<std::size_t>(Element::componentCount)) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return result;
}

template <Pixel Element>
std::vector<AnyChannelData>
SurfacePixelBuffer<Element>::compressedChannels(bool reduced16BitColorRange, ChannelDataCompressionType compression,
                                                PredictionType prediction, IneffectiveCompression ineffective) const {
    return detail::compressChannels<Element>(channels(reduced16BitColorRange), m_size, compression, prediction,
                                             ineffective);
}

template <Pixel Element>
void SurfacePixelBuffer<Element>::encode(fnd::Encoder& encoder) const {
    detail::encodePersisted<Element>(encoder, m_size, channels(false));
}

template <Pixel Element>
std::optional<Element> SurfacePixelBuffer<Element>::subscript(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= m_size.width || y >= m_size.height) {
        return std::nullopt;
    }
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    return view().at(x, y);
}

template <Pixel Element>
cg::Rect SurfacePixelBuffer<Element>::visibleExtent() const {
    if (const auto& cached = m_visibleExtent->value()) {
        return *cached;
    }
    cg::Rect extent;
    {
        ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
        extent = detail::visibleExtentOf(view());
    }
    m_visibleExtent->setValue(extent);
    return extent;
}

template <Pixel Element>
cg::Rect SurfacePixelBuffer<Element>::trimmedExtentOf(const Element& background) const {
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    return detail::trimmedExtentOf(view(), background);
}

template <Pixel Element>
std::optional<SurfacePixelBuffer<Element>> SurfacePixelBuffer<Element>::cropped(const cg::Rect& rect) const {
    if (rect.isInfinite()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const cg::Rect bounds(0, 0, static_cast<double>(m_size.width), static_cast<double>(m_size.height));
    const cg::Rect r = rect.intersection(bounds).integral();
    if (r == bounds) {
        return *this;
    }
    if (r.isEmpty()) {
        return std::nullopt;
    }
    return SurfacePixelBuffer(image().cropped(r), r, m_title);
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                                                   cg::RenderingIntent intent) const {
    if (!detail::conversionChangesPixels(from, to)) {
        return *this;
    }
    const cg::Image source = cgImage(from, intent);
    detail::checkConversion<Element>(from, to, intent);
    return SurfacePixelBuffer(source, to, m_title);
}

template <Pixel Element>
AnyPixelBuffer SurfacePixelBuffer<Element>::converted(int bitDepth) const {
    if (bitDepth == Element::bitDepth) {
        return AnyPixelBuffer(*this);
    }
    std::optional<AnyPixelBuffer> result;
    const cg::Image source = cgImage();
    visitPixelType(Element::model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        result.emplace(SurfacePixelBuffer<P>(source, std::nullopt, std::string()));
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return *result;
}

template class SurfacePixelBuffer<PixelARGB8>;
template class SurfacePixelBuffer<PixelRGBA16>;
template class SurfacePixelBuffer<PixelRGBA32>;
template class SurfacePixelBuffer<PixelGray8>;
template class SurfacePixelBuffer<PixelGray16>;
template class SurfacePixelBuffer<PixelGray32>;

} // namespace qic
