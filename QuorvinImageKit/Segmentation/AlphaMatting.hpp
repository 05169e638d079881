// Alpha matting of an uncertain band: the colours of the sure foreground (mask minus band)
// and of the sure background (inverted mask minus band) are clustered by k-means into five
// each; every pixel whose band value is exactly 1 gets the alpha that a small fixed-point
// iteration finds between its nearest foreground and background colours. The matte is 0
// everywhere else, sure foreground included: callers combine it with the sure foreground.
// Masks are grey images in the image's space.
#pragma once

#include "Platform/ci/Image.hpp"

#include <array>
#include <optional>
#include <vector>

namespace qik {

// Premultiplied red, green, blue and alpha.
using MattingColor = std::array<float, 4>;

struct AlphaEstimate {
    float alpha;
    int evaluations;
};

// The alpha of colour c between the nearest foreground and background centres. Throws
// code 702 when either list is empty.
[[nodiscard]] AlphaEstimate estimateAlpha(const MattingColor& c, const std::vector<MattingColor>& foreground,
                                          const std::vector<MattingColor>& background);

// Up to k centres of the samples by at most ten Lloyd rounds, starting from the first k
// samples; each round writes its centres to standard output as one line. Throws code 702
// without samples.
[[nodiscard]] std::vector<MattingColor> mattingCentres(const std::vector<MattingColor>& samples, int k);

class AlphaMatting {
public:
    // Throws code 702 when the image's extent is empty.
    AlphaMatting(ci::Image image, ci::Image foregroundMask, ci::Image uncertainAreaMask);

    // Throws code 702 without sure foreground or background samples, code 700 when the
    // rasters cannot be had; an error leaves the previous matte.
    void perform();
    // The matte of the last successful perform(), at the image's integral extent.
    [[nodiscard]] const std::optional<ci::Image>& foregroundMask() const { return m_predictedMask; }

private:
    ci::Image m_image;
    ci::Image m_mask;
    ci::Image m_uncertainAreaMask;
    std::optional<ci::Image> m_predictedMask;
};

} // namespace qik
