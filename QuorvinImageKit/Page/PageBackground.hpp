// PageBackground: what lies under a page's layers. Stored as its string; an unknown
// string read back fails with the Cocoa corrupt-file error (259). Plain value.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qik {

enum class PageBackground : std::int64_t { transparent = 0, white = 1, gray = 2, black = 3, customColor = 4 };

[[nodiscard]] std::optional<PageBackground> pageBackground(std::int64_t rawValue);
[[nodiscard]] std::optional<PageBackground> pageBackgroundNamed(std::string_view name);
[[nodiscard]] std::string_view name(PageBackground background);
// Infinite images; the colour space does not enter the result. A custom background
// without a colour is clear.
[[nodiscard]] ci::Image image(PageBackground background, const cg::ColorSpace& colorSpace,
                              const std::optional<qic::PixelRGBA32>& customColor);

} // namespace qik

namespace fnd {

template <>
struct Coding<qik::PageBackground> {
    static void encode(Encoder& encoder, const qik::PageBackground& background);
    static qik::PageBackground decode(const Decoder& decoder);
};

} // namespace fnd
