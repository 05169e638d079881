// UndoPatch: the pixels of one rectangle of a canvas, kept as single-image TIFF data with
// the geometry needed to put them back (all rectangles in buffer coordinates, bottom-left
// origin). Immutable once made; holds no reference to its canvas. Any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/ci/Image.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qik {

class UndoPatch {
public:
    // Encodes `image` (rows top first) as TIFF; throws the unknown error (900) when that
    // fails. Without an image no data is kept.
    [[nodiscard]] static std::shared_ptr<UndoPatch> make(const std::optional<cg::Image>& image,
                                                         std::optional<int> bitDepth, const cg::Rect& extent,
                                                         const cg::Rect& changedRect, const cg::Rect& cropRect);

    // Depth of the buffer the pixels came from; none when the canvas had no buffer.
    [[nodiscard]] std::optional<int> bitDepth() const { return m_bitDepth; }
    // The stored pixels' rectangle: the changed rectangle clipped to the buffer.
    [[nodiscard]] const cg::Rect& extent() const { return m_extent; }
    // The buffer image's extent when cut (null without buffer).
    [[nodiscard]] const cg::Rect& cropRect() const { return m_cropRect; }
    [[nodiscard]] const cg::Rect& changedRect() const { return m_changedRect; }
    [[nodiscard]] const std::optional<std::vector<std::uint8_t>>& tiffData() const { return m_tiffData; }

    // The stored pixels lying on `extent`; none without data. Data that cannot be decoded
    // throws the internal-inconsistency error (702).
    [[nodiscard]] std::optional<ci::Image> image() const;

private:
    UndoPatch() = default;

    std::optional<int> m_bitDepth;
    cg::Rect m_extent = cg::Rect::null();
    cg::Rect m_cropRect = cg::Rect::null();
    cg::Rect m_changedRect = cg::Rect::null();
    std::optional<std::vector<std::uint8_t>> m_tiffData;
};

} // namespace qik
