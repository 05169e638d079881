// Pixel conversion between colour spaces and pixel formats through Little CMS.
//
// A ColorTransform is immutable once made and may convert from many threads at once.
// Premultiplied source pixels are unpremultiplied, converted and premultiplied again in the
// destination's format; alpha is carried over (rescaled to the destination's depth), set
// opaque when the source has none, and dropped when the destination has none. Between equal
// spaces only the format changes. Integer destinations clamp and round; float pixels convert
// unclamped where the profiles allow it.
//
// Large buffers are split into bands of rows converted in parallel (oneTBB); a serial run
// gives the same bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/PixelFormat.hpp"

namespace cg {

// Rows of pixels, top row first, in caller-owned memory.
struct ConstPixelRows {
    std::span<const std::byte> bytes;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
};

struct PixelRows {
    std::span<std::byte> bytes;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;

    operator ConstPixelRows() const { return {bytes, width, height, bytesPerRow}; }
};

enum class Concurrency { automatic, serial };

namespace detail {
struct ColorTransformData;
}

class ColorTransform {
public:
    // No result when a space's model does not match its format's (grey formats need a
    // monochrome space, RGB formats an RGB space) or Little CMS cannot link the profiles.
    [[nodiscard]] static std::optional<ColorTransform> make(const ColorSpace& source, PixelFormat sourceFormat,
                                                            const ColorSpace& destination,
                                                            PixelFormat destinationFormat, RenderingIntent intent);

    // Converts width × height pixels. Source and destination must be the same memory (same
    // layout size per pixel and same bytes per row) or not overlap. Returns false, writing
    // nothing, when the sizes differ or a span is too short for its rows.
    [[nodiscard]] bool convert(const ConstPixelRows& source, const PixelRows& destination,
                               Concurrency concurrency = Concurrency::automatic) const;

    [[nodiscard]] PixelFormat sourceFormat() const;
    [[nodiscard]] PixelFormat destinationFormat() const;

private:
    explicit ColorTransform(std::shared_ptr<const detail::ColorTransformData> data) : m_data(std::move(data)) {}
    std::shared_ptr<const detail::ColorTransformData> m_data;
};

// The bytes that rows of this geometry need: (height − 1) × bytesPerRow + width × bytes per
// pixel; none on overflow or when bytesPerRow is shorter than a row.
[[nodiscard]] std::optional<std::size_t> requiredBytes(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                                                       const PixelFormat& format);

} // namespace cg
