/*
 * Carries gradients to and from the pasteboard. Writing stores the keyed form at once and
 * registers a callback that draws a TIFF preview on demand; reading fetches the bytes under the
 * gradient type and passes them to the keyed decoder. ColorGradient's encode and decode thus
 * decide what survives a copy, and the preview is never read back.
 */
#include "QuorvinImageCore/Gradients/ColorGradientPasteboard.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"

namespace qic {

std::vector<std::uint8_t> colorGradientPasteboardData(const ColorGradient& gradient) {
    try {
        return fnd::PropertyListEncoder().encode(gradient);
    } catch (const fnd::EncodingError&) {
        throw ImageCoreError(ImageCoreErrorCode::internalInconsistency);
    }
}

std::optional<std::vector<std::uint8_t>> colorGradientPreviewTIFF(const ColorGradient& gradient) {
    constexpr std::size_t side = kColorGradientPreviewSide;
    constexpr std::size_t bytesPerRow = side * 4;
    // The vector starts zeroed, which is fully transparent in premultiplied RGBA, so transparent
    // parts of the gradient stay transparent in the preview.
    std::vector<std::byte> pixels(bytesPerRow * side);
    const cg::ColorSpace deviceRGB = cg::ColorSpace::deviceRGB();
    auto context = cg::BitmapContext::make(pixels, side, side, 8, bytesPerRow, deviceRGB,
                                           static_cast<std::uint32_t>(cg::AlphaInfo::premultipliedLast));
    if (!context) {
        return std::nullopt;
    }
    // At angle 0 half the extent is 256 / 2 = 128 around the centre (128, 128), so the gradient
    // runs from x = 0 to x = 256.
    gradient.draw(*context, cg::Rect{0, 0, static_cast<double>(side), static_cast<double>(side)}, 0, deviceRGB);
    const auto image = context->makeImage();
    if (!image) {
        return std::nullopt;
    }
    return tiffRepresentation(*image);
}

ColorGradient colorGradientFromPasteboardData(const std::optional<std::vector<std::uint8_t>>& data) {
    if (!data) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return fnd::PropertyListDecoder().decode<ColorGradient>(std::span<const std::uint8_t>(*data));
}

void writeToPasteboard(const ColorGradient& gradient, fnd::Pasteboard& pasteboard) {
    std::vector<std::uint8_t> data = colorGradientPasteboardData(gradient);
    pasteboard.clearContents();
    pasteboard.setData(colorGradientDataType, std::move(data));
    // The callback holds its own copy, as it can run after this function has returned and the
    // caller's gradient has been edited or destroyed.
    pasteboard.setDataProvider(fnd::pasteboardType::tiff, [gradient] { return colorGradientPreviewTIFF(gradient); });
}

bool canReadColorGradientFromPasteboard(const fnd::Pasteboard& pasteboard) {
    // Only the type is looked at, not the data, so reading can still throw after this returns
    // true.
    const std::string_view types[] = {colorGradientDataType};
    return pasteboard.canReadType(types);
}

ColorGradient readColorGradientFromPasteboard(fnd::Pasteboard& pasteboard) {
    return colorGradientFromPasteboardData(pasteboard.data(colorGradientDataType));
}

} // namespace qic
