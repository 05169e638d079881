// Edges by the Sobel operator over each pixel's 3 × 3 neighbourhood: per colour channel the
// gradient magnitude scaled so that a full step from 0 to 1 reads 1 (clamped to 0 … 1), as an
// opaque image defined where the input is. Outside the input's extent reads transparent, so
// the border of a finite image is an edge unless the input is clamped first.
//
// "inputImage", settable by key, starts absent; the output is absent without it. To render
// a rectangle the filter reads that rectangle grown by one pixel on every side.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <optional>

namespace qic {

// The output rectangle grown by one pixel on every side: (x − 1, y − 1, w + 2, h + 2).
[[nodiscard]] inline cg::Rect neighbourhoodRegion(const cg::Rect& destination) { return destination.insetBy(-1, -1); }

class QICSobelFilter final : public ci::Filter {
public:
    QICSobelFilter();

    [[nodiscard]] std::optional<ci::Image> inputImage() const { return image(ci::kInputImageKey); }
    void setInputImage(const std::optional<ci::Image>& image);

    // The region of input `index` read for the output rectangle, whatever the index.
    [[nodiscard]] static cg::Rect regionOf(int index, const cg::Rect& destination) {
        (void)index;
        return neighbourhoodRegion(destination);
    }

    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

} // namespace qic
