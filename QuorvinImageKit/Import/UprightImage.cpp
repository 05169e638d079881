#include "QuorvinImageKit/Import/UprightImage.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"

#include <exception>

namespace qik {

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
        return import_detail::imageFromRaster(raster).transformed(upright);
    } catch (const fnd::CocoaError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw corrupt();
    }
}

} // namespace qik
