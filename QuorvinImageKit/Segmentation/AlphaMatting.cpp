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
#include <new>
#include <span>
#include <string>

namespace qik {

namespace {

// Each round's centres, one line a round, when the category is enabled.
constexpr fnd::LogCategory alphaMattingLog{kQuorvinImageKitBundleIdentifier, "AlphaMatting"};

constexpr int kMattingRounds = 10;
constexpr int kMattingClusters = 5;
constexpr int kMattingEvaluations = 100;
constexpr float kMattingSpread = 0.02F;
constexpr float kMattingTolerance = 0.001F;

float mattingDistance(const MattingColor& a, const MattingColor& b) {
    float sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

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
    std::vector<float> rgba;
};

MattingRaster renderedRaster(const ci::Image& image, const cg::Rect& extent) {
    MattingRaster raster{static_cast<std::int64_t>(extent.width()), static_cast<std::int64_t>(extent.height()), {}};
    try {
        raster.rgba.resize(static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height) * 4);
    } catch (const std::bad_alloc&) {
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    }
    ci::Context().render(image, extent,
                         ci::RenderDestination::memory(raster.rgba.data(), raster.width, raster.height,
                                                       static_cast<std::size_t>(raster.width) * 4 * sizeof(float),
                                                       ci::Format::RGBAf));
    return raster;
}

// The image's colours where the sure mask (grey, in red) is not 0, scaled by it as a
// mask scales a premultiplied colour.
std::vector<MattingColor> maskedSamples(const MattingRaster& image, const std::vector<float>& sure) {
    std::vector<MattingColor> samples;
    for (std::size_t i = 0; i < sure.size(); ++i) {
        const float m = sure[i];
        const float* p = &image.rgba[i * 4];
        const MattingColor c{p[0] * m, p[1] * m, p[2] * m, p[3] * m};
        if (c[3] != 0) {
            samples.push_back(c);
        }
    }
    return samples;
}

} // namespace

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
    return {next, kMattingEvaluations};
}

std::vector<MattingColor> mattingCentres(const std::vector<MattingColor>& samples, int k) {
    if (samples.empty() || k < 1) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const std::size_t n = std::min(samples.size(), static_cast<std::size_t>(k));
    std::vector<MattingColor> centres(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::size_t> labels(samples.size(), 0);
    std::vector<float> counts(n);
    for (int round = 0; round < kMattingRounds; ++round) {
        bool changed = false;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const std::size_t current = labels[s];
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
            if (counts[j] > 0) {
                for (float& v : centres[j]) {
                    v /= counts[j];
                }
            }
            char text[120];
            std::snprintf(text, sizeof text, "%s(%g, %g, %g, %g)", j == 0 ? "" : ", ", centres[j][0], centres[j][1],
                          centres[j][2], centres[j][3]);
            line += text;
        }
        line += "]";
        alphaMattingLog.log(line);
        if (!changed) {
            break;
        }
    }
    return centres;
}

AlphaMatting::AlphaMatting(ci::Image image, ci::Image foregroundMask, ci::Image uncertainAreaMask)
    : m_image(std::move(image)), m_mask(std::move(foregroundMask)), m_uncertainAreaMask(std::move(uncertainAreaMask)) {
    if (m_image.extent().isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
}

void AlphaMatting::perform() {
    if (m_image.extent().isEmpty() || m_image.extent().isInfinite()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const cg::Rect extent = m_image.extent().integral();
    const MattingRaster image = renderedRaster(m_image, extent);
    const MattingRaster mask = renderedRaster(m_mask.compositedOver(ci::Image::black()), extent);
    const MattingRaster band = renderedRaster(m_uncertainAreaMask.compositedOver(ci::Image::black()), extent);
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<float> sureForeground(count);
    std::vector<float> sureBackground(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float m = mask.rgba[i * 4];
        const float u = band.rgba[i * 4];
        sureForeground[i] = std::max(0.0F, m - u);
        sureBackground[i] = std::max(0.0F, (1 - m) - u);
    }
    const auto foreground = mattingCentres(maskedSamples(image, sureForeground), kMattingClusters);
    const auto background = mattingCentres(maskedSamples(image, sureBackground), kMattingClusters);
    std::vector<float> matte(count, 0.0F);
    for (std::size_t i = 0; i < count; ++i) {
        if (band.rgba[i * 4] == 1.0F) {
            const float* p = &image.rgba[i * 4];
            matte[i] = estimateAlpha({p[0], p[1], p[2], p[3]}, foreground, background).alpha;
        }
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(matte.data()),
                                           matte.size() * sizeof(float));
    m_predictedMask = ci::Image::fromBitmap(bytes, static_cast<std::size_t>(image.width) * sizeof(float), image.width,
                                            image.height, ci::Format::Lf)
                          .offset(extent.minX(), extent.minY());
}

} // namespace qik
