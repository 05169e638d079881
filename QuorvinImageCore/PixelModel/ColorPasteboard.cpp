/*
 * Copies a colour to the pasteboard and back in two forms: a property list of its own floats, and
 * eight bytes of 16-bit sRGB levels. Writing builds both forms before it clears the pasteboard,
 * then sets the own type first. Reading asks which of the two types is on offer, fetches that
 * one's bytes and decodes them by type; the caller's colour space matters only on the system
 * colour path.
 */
#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qic {

namespace {

// Shared by the can-read check and the read, so both answer for the same two types.
constexpr std::array<std::string_view, 2> readableTypes = {colorDataType, fnd::pasteboardType::color};
constexpr std::size_t systemColorSize = 8;

// Scales to 0…65535 with halves rounded away from zero: 0.5 gives 32767.5, stored as 32768. NaN
// needs its own test because std::clamp would pass it through to std::lround.
std::uint16_t level16(double value) {
    // NaN clamps to 0 like every integer level.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    return static_cast<std::uint16_t>(std::lround(clamped * 65535.0));
}

// Four 16-bit little-endian words of the colour in sRGB; none when it cannot be matched.
std::optional<fnd::Pasteboard::Data> systemColorData(const cg::Color& color) {
    const auto sRGB = color.converted(cg::ColorSpace::sRGB());
    if (!sRGB) {
        return std::nullopt;
    }
    fnd::Pasteboard::Data data;
    data.reserve(systemColorSize);
    for (const double component : sRGB->components()) {
        const std::uint16_t level = level16(component);
        // Low byte first, so level 0x1234 is stored as 0x34, 0x12; systemColorOfData puts the
        // pairs together in the same order.
        data.push_back(static_cast<std::uint8_t>(level & 0xFF));
        data.push_back(static_cast<std::uint8_t>(level >> 8));
    }
    return data;
}

cg::Color systemColorOfData(std::span<const std::uint8_t> data) {
    // The loop below reads up to data[7] without a check of its own, so any other length has to be
    // refused here.
    if (data.size() != systemColorSize) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    std::array<double, 4> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Bytes 0x00, 0x80 make 0x8000, that is 32768 / 65535, about 0.500008.
        levels[i] = static_cast<double>(data[2 * i] | (data[2 * i + 1] << 8)) / 65535.0;
    }
    return cg::Color::rgb(cg::ColorSpace::sRGB(), levels[0], levels[1], levels[2], levels[3]);
}

} // namespace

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

void writeToPasteboard(const PixelRGBA32& color, const cg::ColorSpace& colorSpace, fnd::Pasteboard& pasteboard) {
    std::vector<std::uint8_t> own = colorPasteboardData(color);
    // Worked out before the clearing too, but a colour that cannot be matched to sRGB does not
    // stop the copy: only the own type is then written.
    auto system = systemColorData(color.systemColor(colorSpace));
    pasteboard.clearContents();
    pasteboard.setData(colorDataType, std::move(own));
    if (system) {
        pasteboard.setData(fnd::pasteboardType::color, std::move(*system));
    }
}

bool canReadColorFromPasteboard(const fnd::Pasteboard& pasteboard) { return pasteboard.canReadType(readableTypes); }

PixelRGBA32 readColorFromPasteboard(const cg::ColorSpace& colorSpace, fnd::Pasteboard& pasteboard) {
    const auto type = pasteboard.availableType(readableTypes);
    if (!type) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    // A type on offer may still yield no data, so this is checked apart from the type.
    const auto data = pasteboard.data(*type);
    if (!data) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    if (*type == colorDataType) {
        return colorFromPasteboardData(*data);
    }
    const auto color = PixelRGBA32::fromSystemColor(systemColorOfData(*data), colorSpace);
    if (!color) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return *color;
}

} // namespace qic
