// The segmentation back end that needs no model. A saliency estimate, the minimum barrier
// distance of each place from the backdrop at the picture's frame (the frame's pixels but
// those of an object reaching the edge), seeds a graph-cut colour segmentation at a small
// working size that takes the frame as its box: a subject on a flat or smoothly changing
// backdrop stands out however many of the backdrop's colours it shares. Edges are refined
// by a guided filter and every mask is drawn at the image's full extent. Objects are the
// connected parts of the foreground above a minimum area, largest first; the main subject
// is the object with the highest mean saliency; the heat map is the saliency estimate. Only
// a uniform picture has no subject. Person mattes grow from the detected faces. Any thread;
// one segmentation per caller.
#pragma once

#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"

#include "Platform/cg/Geometry.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace qik {

// Faces in image coordinates (bottom-left origin) that seed person mattes.
using FaceFinder = std::function<std::vector<cg::Rect>(const ci::Image&)>;

struct ClassicalSegmentationOptions {
    // Null: the faces of the system's face detector.
    FaceFinder faces;
};

[[nodiscard]] std::shared_ptr<SegmentationServices>
makeClassicalSegmentationServices(ClassicalSegmentationOptions options = {});

} // namespace qik
