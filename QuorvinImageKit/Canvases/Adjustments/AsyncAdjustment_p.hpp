// Helpers of the adjustments that compute off the main thread and write on it.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <exception>
#include <functional>
#include <vector>

namespace qik::adjustments {

// The completion called on the main queue, after the caller has returned.
inline void completeLater(std::function<void(std::exception_ptr)> completion, std::exception_ptr error) {
    dispatch::mainQueue()->async([completion = std::move(completion), error] { completion(error); });
}

// A finished result: its pixels rendered once, as a bitmap image over `extent`.
struct RenderedAdjustment {
    ci::Image image;
    cg::Rect extent;
};

// Renders the image's integral extent at the precision of the bit depth (8: 8-bit, else
// 16-bit components), so that the write on the main thread only copies. The render looks at
// the token before each tile: once it is cancelled, the tiles under way end the render with
// qtk::CancellationError.
RenderedAdjustment renderOffMainThread(const ci::Image& image, int bitDepth, const qtk::CancellationToken& token);

struct SkinSofteningScales {
    double coarseSigma;
    double bilateralRadius;
    double maskSigma;
};
// The scales for a face size: sigma f / 150, radius min(f / 50, 25), mask sigma f / 200.
SkinSofteningScales skinSofteningScales(double faceSize);
// The face size: the widest face, or half the shorter side without faces.
double skinSofteningFaceSize(const std::vector<cg::Rect>& faces, const cg::Size& size);
// The softened recipe of a source for a face size, over the source's extent.
ci::Image softenedSkin(const ci::Image& source, double faceSize);

} // namespace qik::adjustments
