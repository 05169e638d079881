// What the segmentation back ends share (private to Segmentation/): the picture rendered at a
// working size, masks made soft along the picture's edges and handed out at its extent, and
// the gate that the program's end closes on running segmentations.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

#include <opencv2/core.hpp>

namespace qik {

// The extent's size scaled to fit `side` (never enlarged), at least 1 × 1.
[[nodiscard]] cv::Size segmentationFitting(const cg::Rect& extent, int side);
// The image over white, scaled to `size` (aspect ratio not kept), as 8-bit RGB rows from the top.
[[nodiscard]] cv::Mat segmentationRGB(const ci::Image& image, const cg::Rect& extent, cv::Size size);
// Whether 8-bit RGB varies too little to show anything.
[[nodiscard]] bool segmentationIsUniform(const cv::Mat& rgb);
// Grey 0...1 floats of 8-bit RGB.
[[nodiscard]] cv::Mat segmentationGrey(const cv::Mat& rgb);
// A single-channel float map (any size) stretched onto `guideGrey`'s size and made to follow
// its edges; 8-bit, values clamped to 0...1 first.
[[nodiscard]] cv::Mat segmentationEdgeAwareUpsample(const cv::Mat& map, const cv::Mat& guideGrey);
// An 8-bit mask stretched onto the extent, as grey pixels at that place.
[[nodiscard]] ci::Image segmentationMaskImage(const cv::Mat& mask, const cg::Rect& extent);

// Holds the exit gate open for one segmentation's life or one call; throws a cancellation
// when the program is ending.
class SegmentationGatePass {
public:
    SegmentationGatePass();
    ~SegmentationGatePass();
    SegmentationGatePass(const SegmentationGatePass&) = delete;
    SegmentationGatePass& operator=(const SegmentationGatePass&) = delete;
};

// Between stages of a segmentation: a cancelled run, or one the program's end overtook, stops.
void segmentationStage();

} // namespace qik
