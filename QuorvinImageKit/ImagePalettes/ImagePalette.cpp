/*
 * Saves and restores palettes, finds them by identifier and reads single colours from their
 * bitmaps. Decoding admits only bitmaps that pass isPaletteBitmap, while encoding writes the
 * fields as they stand, so code that builds a palette directly has to keep the same rules.
 * paletteColor takes a bare buffer and therefore tests the sample type itself.
 */
#include "QuorvinImageKit/ImagePalettes/ImagePalette.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/CoreFilters/QICSaturationValuePanelFilter.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <exception>
#include <variant>

namespace qik {

namespace {

bool isPaletteBitmap(const qic::AnyPixelBuffer& buffer) {
    return buffer->model() == cg::ColorSpaceModel::rgb && buffer->bitDepth() == 8;
}

} // namespace

void ImagePalette::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(nameKey, name);
    c.encode(identifierKey, identifier);
    c.encode(bitmapKey, buffer);
}

ImagePalette ImagePalette::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    std::string name = c.decodeIfPresent<std::string>(nameKey).value_or(std::string());
    std::string identifier = c.decode<std::string>(identifierKey);
    // An identifier that is present but empty gets through the decode above, so it is refused
    // here; an empty name is accepted.
    if (identifier.empty()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    // Palettes are made to fit 512 × 512: a larger one is refused before it inflates.
    requireRasterWithin(c, bitmapKey, kImagePaletteRasterBound);
    qic::AnyPixelBuffer bitmap = c.decode<qic::PixelBufferDecoder>(bitmapKey).pixelBuffer();
    // A well-formed record can still hold another colour model or depth, such as 16-bit RGB, from
    // which paletteColor would return nothing.
    if (!isPaletteBitmap(bitmap)) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    return {std::move(name), std::move(identifier), std::move(bitmap)};
}

bool operator==(const ImagePalette& a, const ImagePalette& b) {
    // The strings come first, so pixels are compared only when name and identifier already match.
    return a.name == b.name && a.identifier == b.identifier && qic::equal(a.buffer, b.buffer);
}

// The index counts within the span as passed, so it goes stale once palettes are removed or
// reordered. An empty span gives none.
std::optional<std::size_t> indexOfPalette(std::span<const ImagePalette> palettes, std::string_view identifier) {
    for (std::size_t i = 0; i < palettes.size(); ++i) {
        if (palettes[i].identifier == identifier) {
            return i;
        }
    }
    return std::nullopt;
}

qic::AnyPixelBuffer spectrumPaletteBuffer() {
    const cg::Rect extent(0, 0, double(spectrumPaletteSide), double(spectrumPaletteSide));
    const auto spectrum = qic::colorSpectrumImage(extent);
    if (!spectrum) {
        QTK_FATAL("Internal inconsistency: the colour spectrum could not be made.");
    }
    // Turning the exception into a fatal error here leaves callers no rendering failure to handle.
    try {
        return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, *spectrum, extent, std::string());
    } catch (const std::exception&) {
        QTK_FATAL("Internal inconsistency: the colour spectrum could not be rendered.");
    }
}

std::optional<qic::PixelRGBA32> paletteColor(const qic::AnyPixelBuffer& buffer, std::int64_t x, std::int64_t y) {
    const auto pixel = buffer->subscript(x, y);
    if (!pixel) {
        return std::nullopt;
    }
    // get_if tests the sample type and gives access in one step: another type yields null, where
    // std::get would throw.
    const auto* argb = std::get_if<qic::PixelARGB8>(&*pixel);
    if (!argb) {
        return std::nullopt;
    }
    // Alpha goes last here, and a stored level of 51 reads as 0.2.
    return qic::PixelRGBA32(argb->red(), argb->green(), argb->blue(), argb->alpha());
}

} // namespace qik
