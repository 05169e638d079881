// Shared steps of the flat export, the page's own file form and the document thumbnail.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/imageio/Image.hpp"
#include "Platform/imageio/PropertyValue.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <optional>
#include <string_view>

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
// The same buffer drawn from a picture of the page, so the layers are not composited again: the
// one a save's copy holds (Page::heldPicture()), else the page's published picture when that
// shows every change made so far (a page on screen); else rendered as above.
[[nodiscard]] qic::AnyPixelBuffer pageFileBufferFromPicture(const Page& page, std::string_view bufferTitle);
// For a type that keeps 8 bits (JPEG), deeper pixels come rounded to 8 bits as its writer
// would round them.
[[nodiscard]] imageio::Image fileImage(const Page& page, const qic::AnyPixelBuffer& buffer, std::string_view type = {});
// The destination option every page image is added with.
[[nodiscard]] imageio::PropertyDictionary lossyQualityOptions(double quality);
} // namespace detail
} // namespace qik
