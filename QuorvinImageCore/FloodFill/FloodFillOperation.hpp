// FloodFillOperation: a grey selection mask grown by repeated seed fills over one image
// (the quick selection tool fills at every pointer position and reads the mask after each).
// The image is rendered once, on the first fill, into an 8-bit colour raster with a one-
// pixel transparent border; each fill is the region fill (RegionFill.hpp) over that raster
// and the operation's own planes, so after the first render a fill costs about the area it
// grows.
//
// Coordinates are image coordinates (y up) of the creation extent; positions are shifted
// by that extent's origin and the padding into the rasters. A value: copies made after the
// rasters exist share them. One thread at a time; each fill waits for its renders.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/FloodFill/RegionFill.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace qic {

class FloodFillOperation {
public:
    // None for an empty or infinite extent. Makes no raster.
    [[nodiscard]] static std::optional<FloodFillOperation> make(const cg::Rect& extent, const ci::Image& image);

    // One fill merged into the mask. A seed outside the creation extent, or a raster that
    // could not be made (now or before), changes nothing. Throws ImageCoreError
    // parameterError for a tolerance that is not a number or an opaque radius that is not
    // finite, and with anti-aliasing for a tolerance outside 0 < t ≤ 1; render errors pass on. A throw leaves the
    // accumulated mask as it was.
    void fill(const IntegralPoint& seed, const std::optional<AnyPixel>& seedColor, float tolerance,
              std::optional<float> opaqueRadius, FloodFillAntiAlias antiAlias, FloodFillHoles holes);

    // The accumulated mask over the creation extent grown by the padding (its border ring
    // stays black without anti-aliasing); none when the accumulator cannot be made.
    [[nodiscard]] std::optional<ci::Image> maskImage();
    // The box (image coordinates of the creation extent) outside which that mask is 0; null
    // before a fill has joined a pixel.
    [[nodiscard]] cg::Rect markedExtent() const;

    [[nodiscard]] const ci::Image& sourceImage() const { return m_sourceImage; }
    // The creation extent moved by the padding, and that grown by the padding.
    [[nodiscard]] const cg::Rect& extent() const { return m_extent; }
    [[nodiscard]] const cg::Rect& paddedExtent() const { return m_paddedExtent; }
    [[nodiscard]] const IntegralPoint& padding() const { return m_padding; }

private:
    using Mask = MemoryImageAccumulator<PixelGray8>;
    FloodFillOperation(const cg::Rect& creationExtent, const ci::Image& image);

    [[nodiscard]] const std::optional<PixelBuffer<PixelARGB8>>& imageBuffer();

    cg::Rect m_creationExtent;
    ci::Image m_sourceImage;
    cg::Rect m_extent;
    cg::Rect m_paddedExtent;
    IntegralPoint m_padding{1, 1};
    // Outer optional: made yet; inner value: made successfully. A failure is kept.
    std::optional<std::optional<PixelBuffer<PixelARGB8>>> m_imageBuffer;
    std::optional<std::shared_ptr<Mask>> m_maskBuffer;
    std::optional<std::shared_ptr<Mask>> m_fillHolesBuffer;
    std::optional<std::shared_ptr<Mask>> m_maskAccumulator;
    // What the fills keep between them (image coordinates of the padded extent): made with the
    // rasters at the first fill and shared by copies as they are.
    std::shared_ptr<RegionFillState> m_state;
};

} // namespace qic
