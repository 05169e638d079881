// An immutable image: pixel rows (top row first) in a layout, a colour space, a rendering
// intent and whether drawing it scaled should interpolate. Copies share the pixels; the
// bytes are shared with whoever provided them and must not change while an Image refers to
// them. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/PixelFormat.hpp"

namespace cg {

// Bytes an image reads, kept alive by `owner`.
struct ImageData {
    std::shared_ptr<const void> owner;
    std::span<const std::byte> bytes;

    // A provider over a copy of the bytes.
    [[nodiscard]] static ImageData copying(std::span<const std::byte> bytes);
    // A provider that shares a buffer without copying.
    [[nodiscard]] static ImageData sharing(std::shared_ptr<const std::vector<std::byte>> buffer);
};

class Image {
public:
    // No result when the layout is not supported for the space's model (see PixelFormat),
    // the size is zero, or the data is too short for height rows of bytesPerRow.
    [[nodiscard]] static std::optional<Image> make(std::size_t width, std::size_t height, int bitsPerComponent,
                                                   int bitsPerPixel, std::size_t bytesPerRow, ColorSpace colorSpace,
                                                   std::uint32_t bitmapInfo, ImageData data, bool shouldInterpolate,
                                                   RenderingIntent intent);
    [[nodiscard]] static std::optional<Image> make(std::size_t width, std::size_t height, PixelFormat format,
                                                   std::size_t bytesPerRow, ColorSpace colorSpace, ImageData data,
                                                   RenderingIntent intent = RenderingIntent::defaultIntent);

    [[nodiscard]] std::size_t width() const;
    [[nodiscard]] std::size_t height() const;
    [[nodiscard]] int bitsPerComponent() const;
    [[nodiscard]] int bitsPerPixel() const;
    [[nodiscard]] std::size_t bytesPerRow() const;
    [[nodiscard]] std::uint32_t bitmapInfo() const;
    [[nodiscard]] AlphaInfo alphaInfo() const;
    [[nodiscard]] const PixelFormat& pixelFormat() const;
    [[nodiscard]] const ColorSpace& colorSpace() const;
    [[nodiscard]] RenderingIntent renderingIntent() const;
    [[nodiscard]] bool shouldInterpolate() const;
    // The rows, top row first.
    [[nodiscard]] std::span<const std::byte> bytes() const;

    // The same pixels tagged with another space of the same model; none otherwise.
    [[nodiscard]] std::optional<Image> copyWithColorSpace(const ColorSpace& space) const;

private:
    struct Data;
    explicit Image(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}
    std::shared_ptr<const Data> m_data;
};

} // namespace cg
