/*
 * Runs the face detector on the canvas's image in pixel-buffer space, keeping just the bounds;
 * without an image the list is empty.
 */
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"

namespace qik {

std::vector<cg::Rect> PaintableCanvas::faces() const {
    const auto image = pixelBufferImage(CoordinateSpace::pixelBuffer);
    if (!image) {
        return {};
    }
    std::vector<cg::Rect> bounds;
    for (const FaceFeature& face : detectFaces(*image)) {
        bounds.push_back(face.bounds);
    }
    return bounds;
}

} // namespace qik
