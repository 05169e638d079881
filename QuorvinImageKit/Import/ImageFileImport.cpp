/*
 * Decodes an image file and builds one page per image. importImage opens a source over the bytes
 * and walks its images in order, while importImageAt does the work for each: header checks,
 * decoding, size, resolution, depth, colour space, layer, metadata and auxiliary masks, then the
 * sink. Decoding ends in one of two ways, and the rest of the method depends on which: the samples
 * are already in a surface that the layer's buffer adopts, or they are in a separate raster that
 * is drawn into a new buffer. Image layer errors from opening and decoding are translated by
 * failWith.
 */
#include "QuorvinImageKit/Import/ImageFileImport.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <algorithm>
#include <vector>

namespace qik {

namespace {

[[noreturn]] void failCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

// The image file layer's failures as the errors a document open reports: still Cocoa's 259
// for what cannot be read, but saying whether the file is damaged or of a kind no reader
// takes, and the page model's own errors for what is too big.
[[noreturn]] void failWith(const imageio::ImageIOError& error) {
    using Code = imageio::ImageIOErrorCode;
    switch (error.code()) {
    case Code::tooLarge:
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    case Code::outOfMemory:
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    case Code::unsupportedType:
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, error.what(),
                              std::string(fnd::CocoaError::unsupportedFormatText));
    default:
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, error.what());
    }
}

// Sides above the page's limit are refused from the header, before any pixel memory is
// taken; the orientation may swap the sides, and the limit is the same for both.
void checkDeclaredSize(const std::optional<imageio::PropertyDictionary>& properties) {
    // Without properties nothing can be refused early; the size is then checked from the decoded
    // raster in importImageAt.
    if (!properties) {
        return;
    }
    // A side the header does not give counts as 0 and passes, to be caught by the same later
    // check.
    const auto width = properties->integer(imageio::kCGImagePropertyPixelWidth).value_or(0);
    const auto height = properties->integer(imageio::kCGImagePropertyPixelHeight).value_or(0);
    const auto longest = std::max(Page::maxSize.width, Page::maxSize.height);
    if (width > longest || height > longest) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }
}

cg::ColorSpace rasterColorSpace(const imageio::Image& raster) {
    if (!raster.iccProfile.empty()) {
        // A profile that cannot be parsed, or one for another model such as grey, is passed over,
        // as the pages hold RGB pixels.
        if (auto space = cg::ColorSpace::fromICCData(raster.iccProfile.span());
            space && space->model() == cg::ColorSpaceModel::rgb) {
            return *space;
        }
    }
    // The file layer's RGB images without a usable profile are sRGB.
    return cg::ColorSpace::sRGB();
}

// Colour space of the page and, for models the page converts, the issue to note.
cg::ColorSpace pageColorSpace(const imageio::Image& raster,
                              const std::optional<imageio::PropertyDictionary>& properties, Page& page) {
    switch (raster.colorModel) {
    case imageio::ColorModel::rgb: {
        cg::ColorSpace space = rasterColorSpace(raster);
        // Properties that name no profile mark sRGB as merely assumed, and the page gets device
        // RGB. With a named profile, or when the properties could not be read, sRGB is kept.
        if (properties && !properties->contains(imageio::kCGImagePropertyProfileName) &&
            space == cg::ColorSpace::sRGB()) {
            return cg::ColorSpace::deviceRGB();
        }
        return space;
    }
    case imageio::ColorModel::monochrome:
    case imageio::ColorModel::cmyk:
    case imageio::ColorModel::lab:
    case imageio::ColorModel::indexed: {
        // The issues are copied, changed and set back as a whole. They are keyed by issue ID, so
        // noting the same issue again replaces the entry.
        auto issues = page.importIssues();
        issues[std::string(ImportIssueUnsupportedColorModel::issueID)] =
            std::make_shared<ImportIssueUnsupportedColorModel>(raster.colorModel);
        page.setImportIssues(std::move(issues));
        return cg::ColorSpace::sRGB();
    }
    default:
        throw ImageKitError(ImageKitErrorKind::unsupportedColorModel);
    }
}

void importImageAt(const imageio::ImageSource& source, std::size_t index, const ImportFile& file,
                   const ImportedPageSink& addPage) {
    auto page = Page::make();
    {
        // The block ends before addPage, so registration is off only while the page is being built
        // and not while the sink runs.
        import_detail::RegistrationOff off(page->undoManager());

        std::optional<imageio::PropertyDictionary> properties;
        try {
            properties = source.properties(index);
        } catch (const imageio::ImageIOError&) {
        }
        checkDeclaredSize(properties);
        // Only 2 to 8 change anything; a missing or out-of-range value stays 1, upright.
        std::int64_t orientation = 1;
        if (properties) {
            if (auto value = properties->integer(imageio::kCGImagePropertyOrientation);
                value && *value >= 2 && *value <= 8) {
                orientation = *value;
            }
        }
        // A raster of the common kinds is decoded into the surface the layer keeps and turned
        // into its pixels there, so a large image is in memory once: in place when the
        // orientation keeps its sides, a window of rows at a time placed turned otherwise.
        const bool sidesExchanged = import_detail::exchangesSides(orientation);
        // These four outlive the lambda because the decoder writes through them after it has
        // returned. The lock is declared after the surface so that it is released first if an
        // exception unwinds the block.
        std::shared_ptr<ci::Surface> surface;
        std::optional<ci::SurfaceLock> surfaceLock;
        std::optional<imageio::Image> described;
        std::vector<std::uint8_t> window;
        const auto intoSurface = [&](const imageio::Image& description,
                                     std::uint32_t bandRows) -> std::optional<imageio::RowDestination> {
            const auto format = import_detail::inPlaceSurfaceFormat(description);
            // The surface has the page's sides: a 4000 by 3000 image with orientation 6 gets one
            // 3000 wide and 4000 high.
            const std::int64_t width = sidesExchanged ? description.height : description.width;
            const std::int64_t height = sidesExchanged ? description.width : description.height;
            // Returning nothing declines the offer, and the image then takes the raster path
            // below. A turned image also needs a band size, since its rows cannot be decoded where
            // they will finally lie.
            if (!format || width > Page::maxSize.width || height > Page::maxSize.height ||
                (sidesExchanged && bandRows == 0)) {
                return std::nullopt;
            }
            surface = ci::Surface::make(width, height, *format);
            if (!surface) {
                return std::nullopt;
            }
            surfaceLock.emplace(*surface, ci::LockOptions::readWrite);
            if (!sidesExchanged) {
                return imageio::RowDestination{static_cast<std::uint8_t*>(surface->baseAddress()),
                                               surface->bytesPerRow()};
            }
            // Copied because the row callback runs later, when the reference passed to this lambda
            // may be gone.
            described = description;
            // At least 64 rows, but no more than the image has: a band of 16 gives 64, and an
            // image 40 rows high gives 40.
            const std::uint32_t rows = std::min(description.height, std::max(bandRows, 64u));
            window.resize(std::size_t(rows) * description.bytesPerRow);
            return imageio::RowDestination{
                window.data(), description.bytesPerRow, rows, [&](std::uint32_t first, std::uint32_t count) {
                    import_detail::placeBand(*described, window.data(), first, count, *surface, orientation);
                }};
        };
        imageio::Image raster;
        try {
            // Float samples are allowed in, but inPlaceSurfaceFormat declines them, so they arrive
            // as a raster and imageFromRaster clamps them to 0 ... 1.
            raster = source.createImage(index, imageio::FloatSamples::allowed, intoSurface);
        } catch (const imageio::ImageIOError& error) {
            failWith(error);
        }
        // A surface alone proves nothing, as the decoder may have been offered it and still
        // returned its own pixels; an empty raster shows that the rows went to the surface.
        const bool decodedIntoSurface = surface && raster.pixels.empty();
        // Assigning a new vector gives the window's memory back, which clear() would not do.
        window = std::vector<std::uint8_t>();
        if (decodedIntoSurface) {
            if (!sidesExchanged) {
                // The surface still holds raw samples here. In the turned case placeBand has
                // already converted them.
                import_detail::convertRowsInPlace(raster, *surface, orientation);
            }
            // Unlocked before the pixel buffer takes the surface over.
            surfaceLock.reset();
        } else {
            surfaceLock.reset();
            surface.reset();
        }

        // Also brings the bottom-left bitmap origin to page rows. A 400 by 300 raster with
        // orientation 6 gives an extent of 300 by 400 at the origin.
        const cg::AffineTransform orient =
            import_detail::orientAndFlipTransform(orientation, double(raster.width), double(raster.height));
        const cg::Rect extent = cg::Rect(0, 0, double(raster.width), double(raster.height)).applying(orient).integral();

        // This check uses the real raster, so it holds even when the header gave no size or a
        // wrong one. An empty side is refused with the same error.
        if (extent.width() < 1 || extent.height() < 1 || extent.width() > double(Page::maxSize.width) ||
            extent.height() > double(Page::maxSize.height)) {
            throw ImageKitError(ImageKitErrorKind::documentTooBig);
        }
        page->setSize({std::int64_t(extent.width()), std::int64_t(extent.height())});

        if (properties) {
            const auto dpiWidth = properties->real(imageio::kCGImagePropertyDPIWidth);
            const auto dpiHeight = properties->real(imageio::kCGImagePropertyDPIHeight);
            // Both values must be present; the larger is used, so 72 by 300 gives 300 if the
            // page's limits allow it.
            if (dpiWidth && dpiHeight) {
                page->setResolution(
                    std::clamp(std::max(*dpiWidth, *dpiHeight), Page::minResolution, Page::maxResolution));
            }
        }

        const int bitDepth = int(raster.bitsPerComponent);
        if (!Page::isSupportingBitDepth(bitDepth)) {
            throw ImageKitError(ImageKitErrorKind::unsupportedColorDepth);
        }
        page->setBitDepth(bitDepth);
        page->setColorSpace(pageColorSpace(raster, properties, *page));

        std::string title = file.filename.value_or("Buffer from file.");
        std::optional<qic::AnyPixelBuffer> buffer;
        if (decodedIntoSurface) {
            buffer.emplace(qic::PixelBufferFactory::adopting(std::move(surface), std::move(title)));
        } else {
            const ci::Image image = import_detail::imageFromRaster(raster).transformed(orient);
            // The image holds its own copy of the samples: the decoded raster goes before the
            // layer's buffer is drawn, so a large image is not in memory three times.
            raster = imageio::Image{};
            buffer.emplace(
                qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, bitDepth, image, extent, std::move(title)));
        }

        auto layer = makeTitledContentLayer();
        // The layer joins the page before its canvas is filled, appended at the end of the root
        // group.
        page->rootLayer()->addLayer(layer, page->rootLayer()->layerCount());
        auto* canvas = dynamic_cast<PaintableCanvas*>(layer->contentCanvas().get());
        if (!canvas) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        canvas->setPixelBuffer(std::move(*buffer));
        if (auto metadata = source.metadata(index)) {
            if (auto made = qic::ImageMetadata::fromMetadata(*metadata)) {
                canvas->setMetadata(std::move(made));
            }
        }

        // Has to follow setSize, because the masks are stretched over the whole page.
        importAuxiliaryImages(source, index, orientation, *page);
        page->setBackgroundType(PageBackground::transparent);
    }
    addPage(page);
}

} // namespace

std::string ImportIssueUnsupportedColorModel::localizedDescription() const {
    std::string text = localizedString("The color model has been converted from \"%@\" to \"RGB\".");
    // Only the first placeholder is filled in; a translation without one is shown as it is.
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, qic::localizedName(colorModel));
    }
    return text;
}

void importImage(const ImportFile& file, std::string_view typeIdentifier, const ImportedPageSink& addPage) {
    // This reader works from contents in memory: an ImportFile that carries only the open file is
    // refused too.
    if (file.isDirectory || !file.regularFileContents) {
        failCorrupt();
    }
    imageio::SourceOptions options;
    options.typeIdentifierHint = std::string(typeIdentifier);
    std::shared_ptr<imageio::ImageSource> source;
    try {
        source = imageio::ImageSource::create(*file.regularFileContents, options);
    } catch (const imageio::ImageIOError& error) {
        failWith(error);
    }
    const std::size_t count = source->count();
    for (std::size_t index = 0; index < count; ++index) {
        importImageAt(*source, index, file, addPage);
    }
    if (count == 0) {
        failCorrupt();
    }
}

} // namespace qik
