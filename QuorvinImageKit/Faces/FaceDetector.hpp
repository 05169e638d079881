// Face detection in images: frontal faces found by the Haar cascades that the system's
// computer-vision data package installs, and the eyes inside each face. Rectangles are in
// the image's own coordinates (bottom-left origin). A missing or unreadable cascade file
// gives no faces, never an error. Any thread; each call loads its own classifiers.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace qik {

struct FaceFeature {
    cg::Rect bounds;
    // The eyes found in the upper half of the face, left to right in the image.
    std::vector<cg::Rect> eyes;
};

struct FaceDetectorOptions {
    // Where the cascade files are read from.
    std::filesystem::path cascadeDirectory = "/usr/share/opencv4/haarcascades";
    bool detectEyes = false;
};

// The faces of the image's integral extent, in the detector's order; none for an empty or
// infinite extent. The token is looked at between the tiles of the image's render and between
// the detector's scales (a large picture's largest scale is a second's work): once it is
// cancelled the call throws qtk::CancellationError.
[[nodiscard]] std::vector<FaceFeature> detectFaces(const ci::Image& image, const FaceDetectorOptions& options = {},
                                                   const qtk::CancellationToken& token = {});

// Whether the face cascade can be loaded from the directory.
[[nodiscard]] bool isFaceDetectorAvailable(const FaceDetectorOptions& options = {});

} // namespace qik
