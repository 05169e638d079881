// Alpha matting of an uncertain band: the colours of the sure foreground (mask minus band)
// and of the sure background (inverted mask minus band) are clustered by k-means into five
// each; every pixel whose band value is exactly 1 gets the alpha that a small fixed-point
// iteration finds between its nearest foreground and background colours. The matte is 0
// everywhere else, sure foreground included: callers combine it with the sure foreground.
// Masks are grey images in the image's space. A Bayesian back end prepares the same band for
// an estimation of its own; nothing uses either yet.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

#include <array>
#include <cstdint>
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

// A pixel of the uncertain band, at its column and its row from the top of the extent.
struct MattingUnknownPixel {
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Its alpha has been estimated.
    bool solved = false;
};

// What a Bayesian estimation of the band starts from, over the image's integral extent, rows
// from the top.
struct BayesianTrimap {
    cg::Rect extent;
    std::vector<MattingColor> image;
    // The mask less the band, and the inverted mask less the band, never below 0.
    std::vector<float> sureForeground;
    std::vector<float> sureBackground;
    // 1 where the band is exactly 1, NaN where the pixel is known.
    std::vector<float> values;
    // The pixels whose value is 1, in row order, none solved.
    std::vector<MattingUnknownPixel> unknown;
};

// The Bayesian back end of the matting: it prepares the trimap its estimation works on and
// estimates nothing yet, so it has no matte.
class BayesianAlphaMatting {
public:
    // Throws code 702 when the image's extent is empty.
    BayesianAlphaMatting(ci::Image image, ci::Image foregroundMask, ci::Image uncertainAreaMask);

    // Throws code 702 for an empty or infinite extent, code 700 when the rasters cannot be
    // had; an error leaves the previous trimap.
    void perform();
    [[nodiscard]] std::optional<ci::Image> foregroundMask() const { return std::nullopt; }
    // The trimap of the last successful perform().
    [[nodiscard]] const std::optional<BayesianTrimap>& trimap() const { return m_trimap; }

private:
    ci::Image m_image;
    ci::Image m_mask;
    ci::Image m_uncertainAreaMask;
    std::optional<BayesianTrimap> m_trimap;
};

} // namespace qik
