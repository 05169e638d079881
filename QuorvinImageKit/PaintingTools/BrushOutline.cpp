#include "QuorvinImageKit/PaintingTools/BrushOutline.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Values.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"

#include <cstdint>
#include <string>

namespace qik {

namespace {

ci::Image outlineBoxBlur(const ci::Image& image, double radius) {
    return image.applyingFilter("CIBoxBlur", {{std::string(ci::kInputRadiusKey), radius}});
}

// An opaque grey image from one whose blur reached into transparency: over black.
ci::Image outlineOverBlack(const ci::Image& image) {
    return image.compositedOver(ci::Image::constant(qic::qik_deviceBlack)).cropped(image.extent());
}

} // namespace

std::optional<ci::Image> brushOutline(const ci::Image& shape, double backingScaleFactor) {
    const cg::Rect extent = shape.extent();
    if (extent.isNull() || extent.isInfinite() || (extent.width() < 8 && extent.height() < 8)) {
        return std::nullopt;
    }
    const double s = backingScaleFactor > 0 ? backingScaleFactor : 1;
    // The shape black on white, opaque, with room around it for the line.
    const cg::Rect ground = extent.insetBy(-3, -3);
    const ci::Image black =
        shape.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 0, 0}},
                                               {std::string(ci::kInputGVectorKey), ci::Vector{0, 0, 0, 0}},
                                               {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 0, 0}}});
    const ci::Image onWhite = black.compositedOver(ci::Image::constant(qic::qik_deviceWhite).cropped(ground));
    const ci::Image t = qic::threshold(onWhite, 0.5);
    // The edge: pixels of the shape grown by one that are not in the shape shrunk by one, as
    // white on black. The ground's border, where the blur meets transparency, is cut off.
    const ci::Image spread = outlineOverBlack(outlineBoxBlur(t, 1)).cropped(ground.insetBy(1, 1));
    const ci::Image grown = qic::threshold(spread, 0.999);
    const ci::Image shrunk = qic::threshold(spread, 0.001);
    const ci::Image edge =
        shrunk
            .applyingFilter("CIMultiplyCompositing",
                            {{std::string(ci::kInputBackgroundImageKey), grown.applyingFilter("CIColorInvert")}})
            .cropped(ground.insetBy(2, 2));
    // The halo, 3 device pixels either side of the edge, white.
    const cg::Rect reach = ground.insetBy(-3 * s - 1, -3 * s - 1);
    const ci::Image halo = qic::threshold(outlineOverBlack(outlineBoxBlur(edge, 3 * s).cropped(reach)), 1.0 / 255)
                               .applyingFilter("CIMaskToAlpha");
    // The line, one device pixel wide on any display.
    const ci::Image lineMask =
        s > 1 ? qic::threshold(outlineOverBlack(outlineBoxBlur(edge, s).cropped(reach)), 1.0 / 255) : edge;
    const ci::Image line =
        lineMask.applyingFilter("CIMaskToAlpha")
            .applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 0, 0}},
                                              {std::string(ci::kInputGVectorKey), ci::Vector{0, 0, 0, 0}},
                                              {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 0, 0}}});
    return line.applyingFilter("CISourceAtopCompositing", {{std::string(ci::kInputBackgroundImageKey), halo}});
}

ci::Image zoomedBrushSample(const ci::Image& sample, double brushSize, double zoomFactor) {
    const ci::Image flipped = sample.transformed({1, 0, 0, -1, 0, 0});
    if (zoomFactor < 2) {
        return flipped.transformed(cg::AffineTransform::scale(zoomFactor, zoomFactor));
    }
    // An odd size centres the dab on a pixel's middle; moved onto whole pixels, the scaled
    // squares fall on device pixels.
    const bool odd = static_cast<std::int64_t>(brushSize) % 2 != 0;
    ci::Image image = odd ? flipped.offset(0.5, 0.5) : flipped;
    image = image.samplingNearest().transformed(cg::AffineTransform::scale(zoomFactor, zoomFactor));
    return odd ? image.offset(-0.5 * zoomFactor, -0.5 * zoomFactor) : image;
}

} // namespace qik
