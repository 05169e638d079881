// Shared steps of the flat export, the page's own file form and the document thumbnail.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/imageio/Image.hpp"
#include "Platform/imageio/PropertyValue.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace qic {
class ImageAccumulator;
} // namespace qic

namespace qik {
class Page;
namespace detail {
// The page's full output, cropped to the page and transparent where it has no content.
[[nodiscard]] ci::Image renderedPage(const Page& page);
// The metadata of the first pixel layer that carries any, else none.
[[nodiscard]] qic::ImageMetadata pageMetadata(const Page& page);
// The page rendered at full size into a buffer of its depth, in its colour space and
// mirrored so that a file shows it upright, as a writer takes it (straight alpha). Throws
// what the pixel buffer throws, and the unknown error (900) when the pixels cannot be
// handed to a writer.
[[nodiscard]] imageio::Image pageFileImage(const Page& page, std::string_view bufferTitle, std::string_view type = {});
// The two steps of pageFileImage, for callers that use the rendered buffer more than once:
// the page rendered at full size into a buffer of its depth, top row first, and that buffer
// as a writer takes it.
[[nodiscard]] qic::AnyPixelBuffer pageFileBuffer(const Page& page, std::string_view bufferTitle);
// The page's flat pixels as the pictures of its file read them: those of pageFileBuffer (top
// row first, the page's pixel type), either in such a buffer or, where the page has a picture
// of all of it, read in place from that picture's raster, which stays held against the page's
// renders while this lives. Copies share the pixels; any thread may read them.
class PageFilePixels {
public:
    explicit PageFilePixels(qic::AnyPixelBuffer buffer);
    // From a picture of the page, so the layers are not composited again: the one a save's
    // copy holds (Page::heldPicture()), else the page's published picture when that shows
    // every change made so far (a page on screen). Its raster is read in place when it keeps
    // the page's pixel type over the page's extent, else the picture is rendered into a
    // buffer; without a picture the page is rendered as pageFileBuffer does.
    [[nodiscard]] static PageFilePixels of(const Page& page, std::string_view bufferTitle);

    [[nodiscard]] const qic::IntegralSize& size() const { return m_size; }
    // The pixels as an image over their own memory, in `colorSpace`, default intent; its rows
    // are the file's in `rows()` order (a raster's picture memory holds the page upside down).
    [[nodiscard]] cg::Image cgImage(const cg::ColorSpace& colorSpace) const { return m_image(colorSpace); }
    [[nodiscard]] qic::WriterRows rows() const { return m_rows; }
    // The pixels reduced to `size` by area averaging of all of them (qic::areaAveraged);
    // parameterError for a size of 0 or above the pixels' on either side.
    [[nodiscard]] ci::Image areaAveraged(const qic::IntegralSize& size) const { return m_averaged(size); }

private:
    PageFilePixels(qic::IntegralSize size, qic::WriterRows rows, std::function<cg::Image(const cg::ColorSpace&)> image,
                   std::function<ci::Image(const qic::IntegralSize&)> averaged);
    // The raster's own pixels when it is a surface of pixel type P; `hold` is kept with them.
    template <typename P>
    [[nodiscard]] static std::optional<PageFilePixels> ofRaster(std::shared_ptr<const qic::ImageAccumulator> raster,
                                                                std::shared_ptr<const void> hold);

    qic::IntegralSize m_size;
    qic::WriterRows m_rows;
    std::function<cg::Image(const cg::ColorSpace&)> m_image;
    std::function<ci::Image(const qic::IntegralSize&)> m_averaged;
};
// For a type that keeps 8 bits (JPEG), deeper pixels come rounded to 8 bits as its writer
// would round them.
[[nodiscard]] imageio::Image fileImage(const Page& page, const qic::AnyPixelBuffer& buffer, std::string_view type = {});
[[nodiscard]] imageio::Image fileImage(const Page& page, const PageFilePixels& pixels, std::string_view type = {});
// The destination option every page image is added with.
[[nodiscard]] imageio::PropertyDictionary lossyQualityOptions(double quality);
} // namespace detail
} // namespace qik
