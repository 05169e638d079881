/*
 * Turns the mattes and the disparity map stored beside a picture into saved selection masks of a
 * page. Each raster is fetched by type, converted by greySamples to one float per pixel, and given
 * to addChannel, which orients it, stretches it over the page and appends it. The mattes come
 * first, in the order of the table, and the disparity map last, after normalise has spread its
 * values. A picture that is absent or has an unsuitable format is skipped, and the others are
 * still imported.
 */
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Import/ImageFileImport.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace qik {

namespace {

using Type = imageio::AuxiliaryDataType;
using Content = AlphaChannel::ContentType;

// The order of the rows is the order in which the channels are appended to the page.
constexpr std::array<std::pair<Type, Content>, 6> kMattes{{
    {Type::portraitEffectsMatte, Content::portraitMatte},
    {Type::semanticSegmentationSkinMatte, Content::skinMatte},
    {Type::semanticSegmentationHairMatte, Content::hairMatte},
    {Type::semanticSegmentationTeethMatte, Content::teethMatte},
    {Type::semanticSegmentationGlassesMatte, Content::glassesMatte},
    {Type::semanticSegmentationSkyMatte, Content::skyMatte},
}};

// The grey samples of an auxiliary raster as floats, top row first; none for a raster
// that is not one grey channel.
std::optional<std::vector<float>> greySamples(const imageio::Image& raster) {
    if (raster.colorModel != imageio::ColorModel::monochrome || raster.componentsPerPixel < 1 || raster.width == 0 ||
        raster.height == 0) {
        return std::nullopt;
    }
    try {
        // validate throws for a raster it rejects. It has to come before the loops below, which
        // read the rows through plain pointers.
        raster.validate();
    } catch (const imageio::ImageIOError&) {
        return std::nullopt;
    }
    const bool floats = raster.sampleFormat == imageio::SampleFormat::floatingPoint;
    // Accepted are 8 and 16 bit integers and 32 bit floats. Anything else, such as 16 bit floats,
    // gives none, so the last branch of the loop can rely on 32 bit floats.
    if (!(raster.bitsPerComponent == 8 && !floats) && !(raster.bitsPerComponent == 16 && !floats) &&
        !(raster.bitsPerComponent == 32 && floats)) {
        return std::nullopt;
    }
    // One factor is widened before multiplying: 70000 × 70000 is 4.9 billion and would overflow 32
    // bits.
    std::vector<float> values(std::size_t(raster.width) * raster.height);
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        const std::uint8_t* row = raster.row(y).data();
        for (std::uint32_t x = 0; x < raster.width; ++x) {
            // Counts components, not bytes, and picks the first component of each pixel. With two
            // 16 bit components, pixel 3 has i = 6 and starts at byte 12.
            const std::size_t i = std::size_t(x) * raster.componentsPerPixel;
            float v = 0;
            if (raster.bitsPerComponent == 8) {
                v = row[i] / 255.0f;
            } else if (raster.bitsPerComponent == 16) {
                // Copied byte by byte because a row is a plain byte pointer, which need not be
                // aligned for wider types.
                std::uint16_t s = 0;
                std::memcpy(&s, row + 2 * i, 2);
                v = s / 65535.0f;
            } else {
                // Floats are taken unscaled and may lie outside 0 to 1; for disparity, normalise
                // follows.
                std::memcpy(&v, row + 4 * i, 4);
            }
            values[std::size_t(y) * raster.width + x] = v;
        }
    }
    return values;
}

// v -> (v - min) / (max - min); a constant map becomes 0 everywhere.
void normalise(std::vector<float>& values) {
    // The limits start the wrong way round, so the first finite sample sets both. If there is none
    // they stay so, and the test after the loop returns with the values untouched.
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (float v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (!(low <= high)) {
        return;
    }
    const float range = high - low;
    // Samples 0.5, 1.5 and 2.5 have range 2 and scale 0.5, and become 0, 0.5 and 1. A map of 0.7
    // throughout has range 0; scale 1 avoids the division by zero and each sample becomes 0.
    const float scale = range > 0 ? 1 / range : 1;
    for (float& v : values) {
        v = (v - low) * scale;
    }
}

void addChannel(Page& page, Content content, bool blackBackground, const std::vector<float>& values,
                std::uint32_t width, std::uint32_t height, std::int64_t orientation) {
    const auto bytes = std::as_bytes(std::span<const float>(values));
    const cg::AffineTransform orient = import_detail::orientAndFlipTransform(orientation, width, height);
    const ci::Image image =
        ci::Image::fromBitmap(bytes, std::size_t(width) * sizeof(float), width, height, ci::Format::Lf)
            .transformed(orient);
    // Taken after the transform, because a quarter turn swaps width and height; the scale below
    // must use the turned sides.
    const cg::Rect extent = image.extent();

    auto channel = AlphaChannel::make();
    // Asked for by the mattes only; the disparity map keeps the background that a new channel has.
    if (blackBackground) {
        channel->setBackgroundColor(qic::PixelGray32{0.0f});
    }
    channel->setContentType(content);
    auto& canvas = *channel->canvas();
    canvas.setPixels(image, extent, CoordinateSpace::page, page.bitDepth());
    // Each axis has its own factor, so the map covers the page even when its proportions differ
    // slightly. A 2000 × 1500 matte on a 4000 × 3000 page gets 2 and 2. The samples keep their own
    // resolution; only the buffer's transform grows.
    const cg::Size scale{double(page.size().width) / extent.width(), double(page.size().height) / extent.height()};
    canvas.setPixelBufferTransform(canvas.pixelBufferTransform().scaled(scale, {0, 0}));
    // The current number of masks as index puts the new one at the end.
    page.addSavedSelectionMask(channel, std::int64_t(page.savedSelectionMasks().size()));
}

} // namespace

void importAuxiliaryImages(const imageio::ImageSource& source, std::size_t index, std::int64_t orientation,
                           Page& page) {
    // Binds source and index into a fetch function, so that the import itself needs no image
    // source. The captures by reference are sound because the function is called only while this
    // call runs.
    import_detail::importAuxiliaryImages(
        [&](Type type) -> std::optional<imageio::AuxiliaryImage> {
            try {
                return source.auxiliaryImage(index, type);
            } catch (const imageio::ImageIOError&) {
                // Auxiliary data the file layer cannot read is left out, like missing data.
                return std::nullopt;
            }
        },
        orientation, page);
}

// Works through whatever the fetch function returns; none means that the file has no such picture.
// Exceptions the function lets through end the import, and channels added before that stay on the
// page.
void import_detail::importAuxiliaryImages(const AuxiliaryFetch& auxiliary, std::int64_t orientation, Page& page) {
    for (const auto& [type, content] : kMattes) {
        const auto matte = auxiliary(type);
        if (!matte) {
            continue;
        }
        if (const auto values = greySamples(matte->image)) {
            addChannel(page, content, true, *values, matte->image.width, matte->image.height, orientation);
        }
    }
    const auto disparity = auxiliary(Type::disparity);
    if (!disparity) {
        return;
    }
    if (auto values = greySamples(disparity->image)) {
        normalise(*values);
        addChannel(page, Content::disparityMap, false, *values, disparity->image.width, disparity->image.height,
                   orientation);
    }
}

} // namespace qik
