// Shared steps of the flat export and the document thumbnail.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/imageio/Image.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include <optional>

namespace qik {
class Page;
namespace detail {
// The page's full output, cropped to the page and transparent where it has no content.
[[nodiscard]] ci::Image renderedPage(const Page& page);
// The metadata of the first pixel layer that carries any, else none.
[[nodiscard]] qic::ImageMetadata pageMetadata(const Page& page);
} // namespace detail
} // namespace qik
