#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

namespace qic {

std::vector<std::uint8_t> colorPasteboardData(const PixelRGBA32& color) {
    try {
        return fnd::PropertyListEncoder().encode(color);
    } catch (const fnd::EncodingError&) {
        throw ImageCoreError(ImageCoreErrorCode::internalInconsistency);
    }
}

PixelRGBA32 colorFromPasteboardData(std::span<const std::uint8_t> data) {
    return fnd::PropertyListDecoder().decode<PixelRGBA32>(data);
}

} // namespace qic
