/*
 * Translates between the platform's description of a pixel layout and the compact PixelFormat
 * value. make() validates a description and stores only channel count, component type, alpha
 * placement and byte reversal; the other methods derive sizes, channel positions and the info word
 * from those fields. A change to the accepted layouts therefore has to be matched in bitmapInfo()
 * and alphaIndex().
 */
#include "Platform/cg/PixelFormat.hpp"

namespace cg {

std::optional<PixelFormat> PixelFormat::make(int bitsPerComponent, int bitsPerPixel, ColorSpaceModel model,
                                             std::uint32_t info) {
    PixelFormat format;
    switch (model) {
    case ColorSpaceModel::monochrome:
        format.colorChannels = 1;
        break;
    case ColorSpaceModel::rgb:
        format.colorChannels = 3;
        break;
    default:
        return std::nullopt;
    }
    // The mask leaves values up to 31, so the range test must come before the cast. It also turns
    // away alphaOnly, the value just above noneSkipFirst.
    const std::uint32_t alpha = info & bitmapInfo::alphaInfoMask;
    if (alpha > static_cast<std::uint32_t>(AlphaInfo::noneSkipFirst)) {
        return std::nullopt;
    }
    format.alpha = static_cast<AlphaInfo>(alpha);
    const bool isFloat = (info & bitmapInfo::floatComponents) != 0;
    const std::uint32_t order = info & bitmapInfo::byteOrderMask;
    // Unknown bits are refused, not dropped, so a caller never gets a format that ignores part of
    // its request.
    if ((info & ~(bitmapInfo::alphaInfoMask | bitmapInfo::floatComponents | bitmapInfo::byteOrderMask)) != 0) {
        return std::nullopt;
    }
    switch (bitsPerComponent) {
    case 8:
        if (isFloat) {
            return std::nullopt;
        }
        format.component = ComponentType::uint8;
        if (order == bitmapInfo::byteOrder32Little) {
            // Reverses whole 32-bit pixels, so only four 8-bit channels can take it.
            if (format.channelCount() != 4) {
                return std::nullopt;
            }
            format.reversed = true;
        } else if (order != bitmapInfo::byteOrderDefault && order != bitmapInfo::byteOrder32Big) {
            // An explicit 32-bit big order is accepted as the default order and isn't remembered:
            // 0x4001 comes back from bitmapInfo() as 0x0001.
            return std::nullopt;
        }
        break;
    case 16:
        // The order must be spelled out; the default order is refused for 16-bit components, as it
        // is for floats below.
        if (isFloat || order != bitmapInfo::byteOrder16Little) {
            return std::nullopt;
        }
        format.component = ComponentType::uint16;
        break;
    case 32:
        if (!isFloat || order != bitmapInfo::byteOrder32Little) {
            return std::nullopt;
        }
        format.component = ComponentType::float32;
        break;
    default:
        return std::nullopt;
    }
    // Padding has to be declared through the alpha info. 8-bit RGB with none needs 24 bits per
    // pixel, while noneSkipLast needs 32.
    if (bitsPerPixel != format.bitsPerPixel()) {
        return std::nullopt;
    }
    return format;
}

int PixelFormat::bitsPerComponent() const { return bytesPerComponent() * 8; }

int PixelFormat::bytesPerComponent() const {
    switch (component) {
    case ComponentType::uint8:
        return 1;
    case ComponentType::uint16:
        return 2;
    case ComponentType::float32:
        break;
    }
    return 4;
}

// Skipped channels take up space but hold no alpha, so this can be false where hasExtraChannel()
// is true.
bool PixelFormat::hasAlpha() const {
    switch (alpha) {
    case AlphaInfo::premultipliedLast:
    case AlphaInfo::premultipliedFirst:
    case AlphaInfo::last:
    case AlphaInfo::first:
    case AlphaInfo::alphaOnly:
        return true;
    case AlphaInfo::none:
    case AlphaInfo::noneSkipLast:
    case AlphaInfo::noneSkipFirst:
        break;
    }
    return false;
}

bool PixelFormat::isPremultiplied() const {
    return alpha == AlphaInfo::premultipliedFirst || alpha == AlphaInfo::premultipliedLast;
}

int PixelFormat::alphaIndex() const {
    bool first = false;
    switch (alpha) {
    case AlphaInfo::none:
    case AlphaInfo::alphaOnly:
        return -1;
    case AlphaInfo::premultipliedFirst:
    case AlphaInfo::first:
    case AlphaInfo::noneSkipFirst:
        first = true;
        break;
    case AlphaInfo::premultipliedLast:
    case AlphaInfo::last:
    case AlphaInfo::noneSkipLast:
        break;
    }
    // Reversal swaps the ends of the pixel. Info 0x2002 means alpha first, then reversed, so the
    // index is 3 and memory reads B, G, R, A.
    if (reversed) {
        first = !first;
    }
    return first ? 0 : colorChannels;
}

std::uint32_t PixelFormat::bitmapInfo() const {
    std::uint32_t info = static_cast<std::uint32_t>(alpha);
    switch (component) {
    case ComponentType::uint8:
        if (reversed) {
            info |= bitmapInfo::byteOrder32Little;
        }
        break;
    case ComponentType::uint16:
        info |= bitmapInfo::byteOrder16Little;
        break;
    case ComponentType::float32:
        info |= bitmapInfo::byteOrder32Little | bitmapInfo::floatComponents;
        break;
    }
    return info;
}

} // namespace cg
