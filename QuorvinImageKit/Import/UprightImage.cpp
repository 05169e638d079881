#include "QuorvinImageKit/Import/UprightImage.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"

#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

namespace qik {

namespace {

// 8-bit RGB without alpha, as nearly every photograph holds it: widened to RGBA in one tight
// pass, where the general conversion takes every sample through floating point.
std::optional<ci::Image> opaqueRGB8Image(const imageio::Image& raster) {
    if (raster.sampleFormat != imageio::SampleFormat::unsignedInteger || raster.bitsPerComponent != 8 ||
        raster.colorModel != imageio::ColorModel::rgb || raster.componentsPerPixel != 3 ||
        raster.alphaInfo != imageio::AlphaInfo::none) {
        return std::nullopt;
    }
    raster.validate();
    const std::size_t rowBytes = std::size_t(raster.width) * 4;
    std::vector<std::byte> pixels(rowBytes * raster.height);
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        const std::uint8_t* in = raster.row(y).data();
        auto* out = reinterpret_cast<std::uint8_t*>(pixels.data() + y * rowBytes);
        for (std::uint32_t x = 0; x < raster.width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return ci::Image::fromBitmap(pixels, rowBytes, raster.width, raster.height, ci::Format::RGBA8);
}

} // namespace

ci::Image uprightImageFromFile(const std::filesystem::path& path, std::uint64_t maxPixelBytes) {
    const auto corrupt = [] { return fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); };
    try {
        imageio::SourceOptions options;
        options.maxPixelBytes = maxPixelBytes;
        const auto source = imageio::ImageSource::createWithFile(path, options);
        if (!source || source->count() == 0) {
            throw corrupt();
        }
        std::int64_t orientation = 1;
        if (const auto value = source->properties(0).integer(imageio::kCGImagePropertyOrientation);
            value && *value >= 2 && *value <= 8) {
            orientation = *value;
        }
        const imageio::Image raster = source->createImage(0, imageio::FloatSamples::notAllowed);
        if (raster.width == 0 || raster.height == 0) {
            throw corrupt();
        }
        // The importer's transform puts the top row at y = 0, as page rows run; the graph's
        // upright picture has it at the top, so a flip over the turned height follows.
        const cg::AffineTransform orient =
            import_detail::orientAndFlipTransform(orientation, double(raster.width), double(raster.height));
        const cg::Rect turned = cg::Rect(0, 0, double(raster.width), double(raster.height)).applying(orient).integral();
        const cg::AffineTransform upright = orient.concatenating({1, 0, 0, -1, 0, turned.height()});
        const auto fast = opaqueRGB8Image(raster);
        return (fast ? *fast : import_detail::imageFromRaster(raster)).transformed(upright);
    } catch (const fnd::CocoaError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw corrupt();
    }
}

} // namespace qik
