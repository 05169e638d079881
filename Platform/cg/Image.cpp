/*
 * Holds an immutable picture as one shared Data record, with the pixel buffer reference-counted
 * apart from it. The make overload taking bit counts derives a PixelFormat and passes on to the
 * overload that checks sizes and builds the record. To change a property, the code copies the
 * record and wraps the copy, so images already handed out stay as they were and both use the same
 * pixels.
 */
#include "Platform/cg/Image.hpp"

#include <vector>

#include "Platform/cg/ColorTransform.hpp"

namespace cg {

struct Image::Data {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    PixelFormat format;
    ColorSpace colorSpace;
    ImageData data;
    bool shouldInterpolate = false;
    RenderingIntent intent = RenderingIntent::defaultIntent;
};

ImageData ImageData::copying(std::span<const std::byte> bytes) {
    auto buffer = std::make_shared<const std::vector<std::byte>>(bytes.begin(), bytes.end());
    return sharing(std::move(buffer));
}

// The span points into the vector, so the vector must not be resized through another pointer while
// the data is in use. A null buffer gives an empty span, which Image::make rejects.
ImageData ImageData::sharing(std::shared_ptr<const std::vector<std::byte>> buffer) {
    // Taken before the move below, which leaves buffer null; moving the pointer does not move the
    // vector.
    const std::span<const std::byte> bytes =
        buffer ? std::span<const std::byte>(*buffer) : std::span<const std::byte>();
    return {std::move(buffer), bytes};
}

std::optional<Image> Image::make(std::size_t width, std::size_t height, int bitsPerComponent, int bitsPerPixel,
                                 std::size_t bytesPerRow, ColorSpace colorSpace, std::uint32_t bitmapInfo,
                                 ImageData data, bool shouldInterpolate, RenderingIntent intent) {
    const auto format = PixelFormat::make(bitsPerComponent, bitsPerPixel, colorSpace.model(), bitmapInfo);
    if (!format) {
        return std::nullopt;
    }
    auto image = make(width, height, *format, bytesPerRow, std::move(colorSpace), std::move(data), intent);
    // The overload called above stores false for this flag, so true needs a changed copy.
    if (image && shouldInterpolate) {
        auto copy = std::make_shared<Data>(*image->m_data);
        copy->shouldInterpolate = true;
        return Image(std::move(copy));
    }
    return image;
}

std::optional<Image> Image::make(std::size_t width, std::size_t height, PixelFormat format, std::size_t bytesPerRow,
                                 ColorSpace colorSpace, ImageData data, RenderingIntent intent) {
    if (width == 0 || height == 0 || colorSpace.model() != format.model()) {
        return std::nullopt;
    }
    // The last row needs no padding: 10 × 4 pixels of 4 bytes with 64 bytes per row need 3 × 64 +
    // 40 = 232 bytes. A longer buffer is accepted.
    const auto need = requiredBytes(width, height, bytesPerRow, format);
    if (!need || *need > data.bytes.size()) {
        return std::nullopt;
    }
    auto d = std::make_shared<Data>(
        Data{width, height, bytesPerRow, format, std::move(colorSpace), std::move(data), false, intent});
    return Image(std::move(d));
}

std::size_t Image::width() const { return m_data->width; }
std::size_t Image::height() const { return m_data->height; }
int Image::bitsPerComponent() const { return m_data->format.bitsPerComponent(); }
int Image::bitsPerPixel() const { return m_data->format.bitsPerPixel(); }
std::size_t Image::bytesPerRow() const { return m_data->bytesPerRow; }
std::uint32_t Image::bitmapInfo() const { return m_data->format.bitmapInfo(); }
AlphaInfo Image::alphaInfo() const { return m_data->format.alpha; }
const PixelFormat& Image::pixelFormat() const { return m_data->format; }
const ColorSpace& Image::colorSpace() const { return m_data->colorSpace; }
RenderingIntent Image::renderingIntent() const { return m_data->intent; }
bool Image::shouldInterpolate() const { return m_data->shouldInterpolate; }
std::span<const std::byte> Image::bytes() const { return m_data->data.bytes; }

// Reinterprets the stored numbers in another space without converting them, so the colours they
// stand for can change. The model must match because the pixel format, which is tied to it, is
// kept.
std::optional<Image> Image::copyWithColorSpace(const ColorSpace& space) const {
    if (space.model() != m_data->colorSpace.model()) {
        return std::nullopt;
    }
    auto copy = std::make_shared<Data>(*m_data);
    copy->colorSpace = space;
    return Image(std::move(copy));
}

} // namespace cg
