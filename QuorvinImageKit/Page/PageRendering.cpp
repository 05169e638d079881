// Rendering a page for files: its flat output, its metadata and the image a writer takes.
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/AreaAveraging.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

namespace qik {

namespace detail {

ci::Image renderedPage(const Page& page) {
    const ci::Image output = page.outputImage(qic::RenderContext::fileOutput()).ciImage();
    return qic::bySettingExtent(output, page.extent());
}

// The first layer in allLayers order whose canvas can own metadata settles the result. If that
// canvas has none, the search still ends there with an empty value.
qic::ImageMetadata pageMetadata(const Page& page) {
    for (ImageLayer* layer : page.rootLayer()->allLayers()) {
        const auto* content = dynamic_cast<const ContentLayer*>(layer);
        const auto* owner =
            content ? dynamic_cast<const qic::ImageMetadataOwner*>(content->contentCanvas().get()) : nullptr;
        if (owner) {
            return owner->metadata().value_or(qic::ImageMetadata{});
        }
    }
    return {};
}

qic::AnyPixelBuffer pageFileBuffer(const Page& page, std::string_view bufferTitle) {
    // File rows run from the top of the page.
    const ci::Image flipped = qic::flippedVertically(renderedPage(page));
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page.bitDepth(), flipped, page.extent(),
                                         std::string(bufferTitle));
}

PageFilePixels::PageFilePixels(qic::IntegralSize size, qic::WriterRows rows,
                               std::function<cg::Image(const cg::ColorSpace&)> image,
                               std::function<ci::Image(const qic::IntegralSize&)> averaged)
    : m_size(size), m_rows(rows), m_image(std::move(image)), m_averaged(std::move(averaged)) {}

// Both callables capture the buffer, so it lives as long as they do. Rows count as stored because
// the buffer is expected top row first, as pageFileBuffer makes it.
PageFilePixels::PageFilePixels(qic::AnyPixelBuffer buffer)
    : PageFilePixels(
          buffer->size(), qic::WriterRows::asStored,
          [buffer](const cg::ColorSpace& colorSpace) {
              return buffer->cgImage(colorSpace, cg::RenderingIntent::defaultIntent);
          },
          [buffer](const qic::IntegralSize& size) { return qic::areaAveraged(buffer, size); }) {}

// Gives nothing unless the raster is a surface of pixel type P, so the caller can try another type
// or fall back to a buffer; nothing is converted here.
template <typename P>
std::optional<PageFilePixels> PageFilePixels::ofRaster(std::shared_ptr<const qic::ImageAccumulator> raster,
                                                       std::shared_ptr<const void> hold) {
    auto surfaceRaster = std::dynamic_pointer_cast<const qic::SurfaceImageAccumulator<P>>(raster);
    if (!surfaceRaster) {
        return std::nullopt;
    }
    // Ties the raster to its hold so that neither is released without the other; both callables
    // below share this one block.
    struct Kept {
        std::shared_ptr<const qic::SurfaceImageAccumulator<P>> raster;
        std::shared_ptr<const void> hold;
    };
    const auto kept = std::make_shared<const Kept>(Kept{std::move(surfaceRaster), std::move(hold)});
    const ci::Surface& surface = *kept->raster->ioSurface();
    const qic::IntegralSize size{surface.width(), surface.height()};
    // A published raster is whole and, while held, no render writes it: read without a copy.
    auto image = [kept, size](const cg::ColorSpace& colorSpace) {
        const ci::Surface& s = *kept->raster->ioSurface();
        // The pointer aims at the surface memory but shares ownership of the kept block, so an
        // image may outlive the PageFilePixels that made it and its pixels stay held.
        cg::ImageData data{
            std::shared_ptr<const void>(kept, s.baseAddress()),
            std::span<const std::byte>(static_cast<const std::byte*>(s.baseAddress()), s.allocationSize())};
        // The row stride comes from the surface, which may pad its rows, and not from the width.
        // Bits per pixel are components times depth, for example 4 × 16 = 64.
        auto made = cg::Image::make(static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height),
                                    P::bitDepth, P::componentCount * P::bitDepth, s.bytesPerRow(), colorSpace,
                                    P::bitmapInfo, std::move(data), false, cg::RenderingIntent::defaultIntent);
        if (!made) {
            throw qic::ImageCoreError(qic::ImageCoreErrorCode::unknownError);
        }
        return std::move(*made);
    };
    auto averaged = [kept, size](const qic::IntegralSize& to) {
        // Averaging only reduces: each side must lie between 1 and the raster's own, ends
        // included. For a raster 400 wide, 400 is accepted while 0 and 401 throw.
        if (to.width < 1 || to.height < 1 || to.width > size.width || to.height > size.height) {
            throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
        }
        // The view starts at the last row and steps backwards. With 3 rows of 8 pixels it begins
        // at offset 2 × 8 = 16 and goes on to 8 and 0, so the averaging sees the file's row order
        // without a flipped copy.
        return kept->raster->withUnsafeBuffer([&](const P* first, std::int64_t width, std::int64_t height,
                                                  std::int64_t pixelsPerRow) {
            // Last row first, as the file buffer holds them.
            const qic::detail::RasterView<P> upright{first + (height - 1) * pixelsPerRow, width, height, -pixelsPerRow};
            return qic::areaAveragedRows(upright, to, true, 0);
        });
    };
    return PageFilePixels(size, qic::WriterRows::reversed, std::move(image), std::move(averaged));
}

PageFilePixels PageFilePixels::of(const Page& page, std::string_view bufferTitle) {
    // The page's own picture is held until its pixels are read, against the node's renders.
    std::optional<qic::AsyncImageCacheNode::HeldPicture> held;
    // The sources are tried in order. A picture the page itself holds wins; otherwise the cache is
    // asked for its current one, but not during a placement drag.
    if (page.heldPicture()) {
        held = qic::AsyncImageCacheNode::HeldPicture{*page.heldPicture(), page.heldPictureRaster(),
                                                     page.heldPictureHold()};
    } else if (!page.hasPlacementDrag()) {
        held = page.outputImageCache()->holdCurrentPicture();
    }
    if (!held) {
        return PageFilePixels(pageFileBuffer(page, bufferTitle));
    }
    // The raster's memory holds the file buffer's rows in reverse order. An 8-bit raster (the
    // picture of a page made deeper after it was first shown) reads as its 16-bit render
    // would: 8-bit levels widen to 16 bits exactly, and the writers' rounding and the
    // averaging give the same results from either.
    if (held->raster && held->raster->extent() == page.extent()) {
        std::optional<PageFilePixels> inPlace;
        qic::visitPixelType(cg::ColorSpaceModel::rgb, page.bitDepth(), [&]<typename P>(std::type_identity<P>) {
            inPlace = ofRaster<P>(held->raster, held->hold);
        });
        // Level 128 of 255, for example, is the same fraction as 128 × 257 = 32896 of 65535. The
        // reverse is not tried: an 8-bit page does not take a 16-bit raster in place.
        if (!inPlace && page.bitDepth() == 16) {
            inPlace = ofRaster<qic::PixelARGB8>(held->raster, held->hold);
        }
        if (inPlace) {
            return std::move(*inPlace);
        }
    }
    // Reached when the raster is missing, covers another extent or has another pixel type. The
    // held picture is still the source, flipped as in pageFileBuffer because the buffer
    // constructor takes rows as stored.
    const ci::Image flipped = qic::flippedVertically(qic::bySettingExtent(held->picture.ciImage(), page.extent()));
    return PageFilePixels(qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page.bitDepth(), flipped,
                                                        page.extent(), std::string(bufferTitle)));
}

imageio::Image fileImage(const Page& page, const PageFilePixels& pixels, std::string_view type) {
    // JPEG is the one type that gets 8 bits and loses its alpha; any other type string keeps the
    // page's depth and straight alpha.
    const bool eightBits = type == imageio::kTypeJPEG;
    // The colour space comes from the page, and the row order goes along so that writerImage can
    // tell a reversed raster from an upright buffer.
    auto image =
        qic::writerImage(pixels.cgImage(page.colorSpace()),
                         eightBits ? qic::WriterAlpha::drop : qic::WriterAlpha::straight, eightBits, pixels.rows());
    if (!image) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    return std::move(*image);
}

imageio::Image fileImage(const Page& page, const qic::AnyPixelBuffer& buffer, std::string_view type) {
    return fileImage(page, PageFilePixels(buffer), type);
}

imageio::Image pageFileImage(const Page& page, std::string_view bufferTitle, std::string_view type) {
    return fileImage(page, pageFileBuffer(page, bufferTitle), type);
}

// The quality goes in as given, without clamping to a range.
imageio::PropertyDictionary lossyQualityOptions(double quality) {
    imageio::PropertyDictionary options;
    options.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(quality));
    return options;
}

} // namespace detail

} // namespace qik
