/*
 * Adapts byte-backed and surface-backed pixel buffers to one seed-fill routine,
 * detail::floodFillMask, which takes a view of the pixels, the buffer's image, the seed and an
 * optional reference colour. The mask functions resolve the caller's colour first, each buffer
 * kind in its own way; the area functions pass no colour and collect the filled box through an out
 * pointer. The surface overloads hold a read-only lock around the whole call. The template bodies
 * live here and not in the header, so other translation units link against the explicit
 * instantiations at the end.
 */
#include "QuorvinImageCore/FloodFill/PixelBufferFloodFill.hpp"

#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillMask_p.hpp"

#include <variant>

namespace qic {

// Takes only images and a colour, so no buffer is read and no surface lock is taken here.
ci::Image floodFillGradedMask(const ci::Image& mask, const ci::Image& image, const ci::Color& seed, float tolerance) {
    return detail::gradedFillMask(mask, image, seed, tolerance);
}

template <Pixel Element>
ci::Image floodFillMaskImage(const PixelBuffer<Element>& buffer, std::int64_t seedX, std::int64_t seedY,
                             const std::optional<AnyPixel>& seedColor, float tolerance, FloodFillAntiAlias antiAlias) {
    // A colour of another pixel type is not converted: the seed pixel's own colour is used.
    std::optional<Element> colour;
    if (seedColor) {
        // The pointer form of get_if yields null on a type mismatch, where std::get would throw: a
        // PixelRGBA16 colour given for a PixelARGB8 raster leaves `colour` empty.
        if (const auto* same = std::get_if<Element>(&*seedColor)) {
            colour = *same;
        }
    }
    return detail::floodFillMask(buffer.view(), buffer.image(), seedX, seedY, colour, tolerance, antiAlias);
}

template <Pixel Element>
ci::Image floodFillMaskImage(const SurfacePixelBuffer<Element>& buffer, std::int64_t seedX, std::int64_t seedY,
                             const std::optional<AnyPixel>& seedColor, float tolerance, FloodFillAntiAlias antiAlias) {
    // Taken before view() and released only after the returned image has been built, so the fill
    // reads the pixels under the lock throughout.
    ci::SurfaceLock lock(*buffer.surface(), ci::LockOptions::readOnly);
    std::optional<Element> colour;
    if (seedColor) {
        // The visitor is compiled for every alternative of AnyPixel, so each must be convertible
        // to Element; a colour already of that type is just copied.
        colour = std::visit([](const auto& p) { return Element(p); }, *seedColor);
    }
    return detail::floodFillMask(buffer.view(), buffer.image(), seedX, seedY, colour, tolerance, antiAlias);
}

template <Pixel Element>
FloodFillArea floodFillMaskArea(const PixelBuffer<Element>& buffer, std::int64_t seedX, std::int64_t seedY,
                                float tolerance, FloodFillAntiAlias antiAlias) {
    FloodFillArea area;
    // The call fills area.bounds through the pointer while its result becomes area.mask, so both
    // come from the same fill.
    area.mask = detail::floodFillMask(buffer.view(), buffer.image(), seedX, seedY, std::optional<Element>(), tolerance,
                                      antiAlias, &area.bounds);
    return area;
}

template <Pixel Element>
FloodFillArea floodFillMaskArea(const SurfacePixelBuffer<Element>& buffer, std::int64_t seedX, std::int64_t seedY,
                                float tolerance, FloodFillAntiAlias antiAlias) {
    ci::SurfaceLock lock(*buffer.surface(), ci::LockOptions::readOnly);
    FloodFillArea area;
    area.mask = detail::floodFillMask(buffer.view(), buffer.image(), seedX, seedY, std::optional<Element>(), tolerance,
                                      antiAlias, &area.bounds);
    return area;
}

// Each use instantiates both overloads, byte-backed and surface, for one pixel type; a type not
// listed below compiles at the caller but fails to link.
#define QIC_FLOOD_FILL_AREA(Element)                                                                                   \
    template FloodFillArea floodFillMaskArea(const PixelBuffer<Element>&, std::int64_t, std::int64_t, float,           \
                                             FloodFillAntiAlias);                                                      \
    template FloodFillArea floodFillMaskArea(const SurfacePixelBuffer<Element>&, std::int64_t, std::int64_t, float,    \
                                             FloodFillAntiAlias);
QIC_FLOOD_FILL_AREA(PixelARGB8)
QIC_FLOOD_FILL_AREA(PixelRGBA16)
QIC_FLOOD_FILL_AREA(PixelRGBA32)
#undef QIC_FLOOD_FILL_AREA

#define QIC_FLOOD_FILL_MASK(Element)                                                                                   \
    template ci::Image floodFillMaskImage(const PixelBuffer<Element>&, std::int64_t, std::int64_t,                     \
                                          const std::optional<AnyPixel>&, float, FloodFillAntiAlias);                  \
    template ci::Image floodFillMaskImage(const SurfacePixelBuffer<Element>&, std::int64_t, std::int64_t,              \
                                          const std::optional<AnyPixel>&, float, FloodFillAntiAlias);
QIC_FLOOD_FILL_MASK(PixelARGB8)
QIC_FLOOD_FILL_MASK(PixelRGBA16)
QIC_FLOOD_FILL_MASK(PixelRGBA32)
QIC_FLOOD_FILL_MASK(PixelGray8)
QIC_FLOOD_FILL_MASK(PixelGray16)
QIC_FLOOD_FILL_MASK(PixelGray32)
#undef QIC_FLOOD_FILL_MASK

} // namespace qic
