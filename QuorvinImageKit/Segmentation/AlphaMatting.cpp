/*
 * Prepares an image, a foreground mask and an uncertain band for matting. Both classes refuse an
 * empty image when constructed and work in perform(), which renders all three inputs over one
 * integral extent, so the same index means the same pixel in every plane. AlphaMatting clusters
 * the sure colours of each side and estimates alpha for band pixels against the nearest centres;
 * BayesianAlphaMatting ends with a trimap that lists the unknown pixels. Results are stored last,
 * so a perform() that throws while computing keeps the earlier one.
 */
#include "QuorvinImageKit/Segmentation/AlphaMatting.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Context.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace qik {

namespace {

// Each round's centres, one line a round, when the category is enabled.
constexpr fnd::LogCategory alphaMattingLog{kQuorvinImageKitBundleIdentifier, "AlphaMatting"};

// Upper bounds: clustering stops sooner when no label changes, the alpha iteration when its step
// falls within the tolerance.
constexpr int kMattingRounds = 10;
constexpr int kMattingClusters = 5;
constexpr int kMattingEvaluations = 100;
// Divisor of both exponents in estimateAlpha(): a squared error of 0.02 scales the result by
// exp(-1), about 0.37.
constexpr float kMattingSpread = 0.02F;
constexpr float kMattingTolerance = 0.001F;

// Squared distance over all four channels, alpha included. No root is taken because callers only
// compare distances.
float mattingDistance(const MattingColor& a, const MattingColor& b) {
    float sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

// Needs at least one centre, which estimateAlpha() checks first. On a tie the earlier centre wins.
// The result refers into `centres`, so it lives no longer than that vector.
const MattingColor& nearestCentre(const MattingColor& c, const std::vector<MattingColor>& centres) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < centres.size(); ++i) {
        if (mattingDistance(c, centres[i]) < mattingDistance(c, centres[best])) {
            best = i;
        }
    }
    return centres[best];
}

struct MattingRaster {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<MattingColor> pixels;
};

// Expects a finite extent with whole sides, as mattingExtent() gives; the casts would cut off a
// fraction.
MattingRaster renderedRaster(const ci::Image& image, const cg::Rect& extent) {
    MattingRaster raster{static_cast<std::int64_t>(extent.width()), static_cast<std::int64_t>(extent.height()), {}};
    try {
        raster.pixels.resize(static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height));
    } catch (const std::bad_alloc&) {
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    } catch (const std::length_error&) {
        // An extent of more pixels than a vector may hold.
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    }
    // Rows are packed without padding, which lets callers address a pixel as row * width + column.
    ci::Context().render(image, extent,
                         ci::RenderDestination::memory(raster.pixels.data(), raster.width, raster.height,
                                                       static_cast<std::size_t>(raster.width) * sizeof(MattingColor),
                                                       ci::Format::RGBAf));
    return raster;
}

// The image a matting is made for; code 702 when its extent is empty.
ci::Image matteableImage(ci::Image image) {
    if (image.extent().isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    return image;
}

// The image's integral extent; code 702 when there is none to work over.
cg::Rect mattingExtent(const ci::Image& image) {
    // Infinite extents are refused here, since the constructors turn away only empty ones and a
    // raster needs a finite size.
    if (image.extent().isEmpty() || image.extent().isInfinite()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    return image.extent().integral();
}

// What both back ends start from: the image's colours, the band, and the sure foreground
// (the mask less the band) and background (the inverted mask less the band), each a grey
// plane over the extent, rows from the top.
struct MattingPlanes {
    MattingRaster image;
    std::vector<float> band;
    std::vector<float> sureForeground;
    std::vector<float> sureBackground;
};

MattingPlanes mattingPlanes(const ci::Image& image, const ci::Image& mask, const ci::Image& band,
                            const cg::Rect& extent) {
    MattingPlanes planes{renderedRaster(image, extent), {}, {}, {}};
    const std::size_t count = planes.image.pixels.size();
    try {
        planes.band.resize(count);
        planes.sureForeground.resize(count);
        planes.sureBackground.resize(count);
    } catch (const std::bad_alloc&) {
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    }
    {
        // The mask waits in the sure foreground until the band is read.
        const MattingRaster masks = renderedRaster(mask.compositedOver(ci::Image::black()), extent);
        // The block frees the mask's raster before the band's is rendered, so the two full RGBA
        // buffers never exist together.
        for (std::size_t i = 0; i < count; ++i) {
            planes.sureForeground[i] = masks.pixels[i][0];
        }
    }
    // Compositing over black makes places the band leaves transparent or does not cover read as 0,
    // outside the band.
    const MattingRaster bands = renderedRaster(band.compositedOver(ci::Image::black()), extent);
    for (std::size_t i = 0; i < count; ++i) {
        // For m = 0.3 and u = 0.2 the foreground gets 0.1 and the background 0.5. Where u = 1 and
        // m lies in 0 to 1, both become 0, so the pixel feeds neither side's samples. The clamp
        // keeps the planes from going negative.
        const float m = planes.sureForeground[i];
        const float u = bands.pixels[i][0];
        planes.band[i] = u;
        planes.sureForeground[i] = std::max(0.0F, m - u);
        planes.sureBackground[i] = std::max(0.0F, (1 - m) - u);
    }
    return planes;
}

// The image's colours where the sure mask (grey, in red) is not 0, scaled by it as a
// mask scales a premultiplied colour.
std::vector<MattingColor> maskedSamples(const MattingRaster& image, const std::vector<float>& sure) {
    std::vector<MattingColor> samples;
    for (std::size_t i = 0; i < sure.size(); ++i) {
        const float m = sure[i];
        const MattingColor& p = image.pixels[i];
        const MattingColor c{p[0] * m, p[1] * m, p[2] * m, p[3] * m};
        // The test is on alpha, not colour: an opaque black pixel is a sample, while a fully
        // transparent one is dropped even under a full mask.
        if (c[3] != 0) {
            samples.push_back(c);
        }
    }
    return samples;
}

} // namespace

// Fixed-point iteration from alpha 0.5: each pass mixes the two nearest centres with the current
// alpha, measures the colour error and derives the next alpha from it. Both factors are
// exponentials of values not above 0, so the result stays within 0 to 1.
AlphaEstimate estimateAlpha(const MattingColor& c, const std::vector<MattingColor>& foreground,
                            const std::vector<MattingColor>& background) {
    if (foreground.empty() || background.empty()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const MattingColor& fg = nearestCentre(c, foreground);
    const MattingColor& bg = nearestCentre(c, background);
    float alpha = 0.5F;
    float next = alpha;
    for (int evaluation = 1; evaluation <= kMattingEvaluations; ++evaluation) {
        float error = 0;
        // Only the colour channels enter the error, although the centres were picked with alpha
        // included.
        for (std::size_t i = 0; i < 3; ++i) {
            const float e = c[i] - alpha * fg[i] - (1 - alpha) * bg[i];
            error += e * e;
        }
        next = std::exp(-error / kMattingSpread) * std::exp(-(alpha - 0.5F) * (alpha - 0.5F) / kMattingSpread);
        if (std::abs(next - alpha) <= kMattingTolerance) {
            return {next, evaluation};
        }
        alpha = next;
    }
    // Reached when no step came within the tolerance. A count of 100 does not prove that, as the
    // last evaluation may also have met it.
    return {next, kMattingEvaluations};
}

// K-means seeded with the first samples, so equal input in equal order gives equal centres. With k
// = 2 and samples differing only in red, 0, 0.2 and 1, the seeds are 0 and 0.2; the first round
// gives means 0 and 0.6, the second moves 0.2 across for 0.1 and 1, and the third changes nothing
// and stops.
std::vector<MattingColor> mattingCentres(const std::vector<MattingColor>& samples, int k) {
    if (samples.empty() || k < 1) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // Fewer samples than k give fewer centres, so callers must go by the size of the result.
    const std::size_t n = std::min(samples.size(), static_cast<std::size_t>(k));
    std::vector<MattingColor> centres(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::size_t> labels(samples.size(), 0);
    std::vector<float> counts(n);
    for (int round = 0; round < kMattingRounds; ++round) {
        bool changed = false;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const std::size_t current = labels[s];
            // Starting from the sample's present centre and replacing it only when another is
            // strictly nearer keeps ties from moving labels back and forth, which would hold
            // `changed` true.
            float best = mattingDistance(samples[s], centres[current]);
            for (std::size_t j = 0; j < n; ++j) {
                if (j == current) {
                    continue;
                }
                const float d = mattingDistance(samples[s], centres[j]);
                if (d < best) {
                    best = d;
                    labels[s] = j;
                    changed = true;
                }
            }
        }
        // The sums are gathered in the centres themselves, so they are cleared only after every
        // sample has been labelled against the old values.
        std::fill(centres.begin(), centres.end(), MattingColor{0, 0, 0, 0});
        std::fill(counts.begin(), counts.end(), 0.0F);
        for (std::size_t s = 0; s < samples.size(); ++s) {
            for (std::size_t i = 0; i < 4; ++i) {
                centres[labels[s]][i] += samples[s][i];
            }
            counts[labels[s]] += 1;
        }
        std::string line = "[";
        for (std::size_t j = 0; j < n; ++j) {
            // A centre that drew no samples stays at (0, 0, 0, 0); dividing by its count would
            // give NaN, which would spoil later distances.
            if (counts[j] > 0) {
                for (float& v : centres[j]) {
                    v /= counts[j];
                }
            }
            // Room enough: %g prints a finite float in at most 12 characters, so the longest entry
            // takes 58.
            char text[120];
            std::snprintf(text, sizeof text, "%s(%g, %g, %g, %g)", j == 0 ? "" : ", ", centres[j][0], centres[j][1],
                          centres[j][2], centres[j][3]);
            line += text;
        }
        line += "]";
        alphaMattingLog.log(line);
        // Checked after the means are taken, so even a first round that moves no label returns
        // means and not the raw seeds.
        if (!changed) {
            break;
        }
    }
    return centres;
}

// The masks are not checked here, and an infinite image extent shows up only in perform().
AlphaMatting::AlphaMatting(ci::Image image, ci::Image foregroundMask, ci::Image uncertainAreaMask)
    : m_image(matteableImage(std::move(image))), m_mask(std::move(foregroundMask)),
      m_uncertainAreaMask(std::move(uncertainAreaMask)) {}

void AlphaMatting::perform() {
    const cg::Rect extent = mattingExtent(m_image);
    const MattingPlanes planes = mattingPlanes(m_image, m_mask, m_uncertainAreaMask, extent);
    // Throws internalInconsistency when a side has no sure samples, for example when the mask is
    // empty or the band covers all of it.
    const auto foreground = mattingCentres(maskedSamples(planes.image, planes.sureForeground), kMattingClusters);
    const auto background = mattingCentres(maskedSamples(planes.image, planes.sureBackground), kMattingClusters);
    std::vector<float> matte(planes.band.size(), 0.0F);
    for (std::size_t i = 0; i < planes.band.size(); ++i) {
        // Only a band value of exactly 1 is estimated; every other pixel, sure foreground
        // included, stays 0 in the matte. A band value of 0.5 still lowers the sure planes.
        if (planes.band[i] == 1.0F) {
            matte[i] = estimateAlpha(planes.image.pixels[i], foreground, background).alpha;
        }
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(matte.data()),
                                           matte.size() * sizeof(float));
    // The bitmap starts at the origin, so it is shifted to lie over the image again when the
    // extent begins elsewhere.
    m_predictedMask = ci::Image::fromBitmap(bytes, static_cast<std::size_t>(planes.image.width) * sizeof(float),
                                            planes.image.width, planes.image.height, ci::Format::Lf)
                          .offset(extent.minX(), extent.minY());
}

BayesianAlphaMatting::BayesianAlphaMatting(ci::Image image, ci::Image foregroundMask, ci::Image uncertainAreaMask)
    : m_image(matteableImage(std::move(image))), m_mask(std::move(foregroundMask)),
      m_uncertainAreaMask(std::move(uncertainAreaMask)) {}

void BayesianAlphaMatting::perform() {
    const cg::Rect extent = mattingExtent(m_image);
    MattingPlanes planes = mattingPlanes(m_image, m_mask, m_uncertainAreaMask, extent);
    BayesianTrimap trimap{
        extent, std::move(planes.image.pixels), std::move(planes.sureForeground), std::move(planes.sureBackground), {},
        {}};
    // Still valid after the moves above, which took only the pixel and sure planes; the width is a
    // plain number and the band was left in place.
    const std::int64_t width = planes.image.width;
    try {
        // NaN marks the pixels outside the full band. It compares unequal even to itself, so a
        // reader must test with std::isnan.
        trimap.values.assign(planes.band.size(), std::numeric_limits<float>::quiet_NaN());
        for (std::size_t i = 0; i < planes.band.size(); ++i) {
            if (planes.band[i] == 1.0F) {
                trimap.values[i] = 1.0F;
                // Rows follow each other, so with a width of 4 index 6 is column 2 of row 1.
                const auto place = static_cast<std::int64_t>(i);
                trimap.unknown.push_back({place % width, place / width, false});
            }
        }
    } catch (const std::bad_alloc&) {
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    }
    m_trimap = std::move(trimap);
}

} // namespace qik
