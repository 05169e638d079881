// Pictures with a known subject for the segmentation tests: discs on a noise texture, a
// bunny on flat red, the corpus duck on its rainbow and on the texture; their truths, the
// grey values of a mask and the intersection over union of a mask with a truth.
#pragma once

#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

#include "Platform/ci/Context.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace qiktest {

struct Disc {
    double x;
    double y;
    double radius;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

inline ci::Image rgbaPicture(const std::vector<std::uint8_t>& pixels, int width, int height, cg::Point origin) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(pixels.data()), pixels.size());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8)
        .offset(origin.x, origin.y);
}

// A width × height RGBA picture of a fine grey-green noise texture with the discs on it,
// rows from the top, at `origin`.
inline ci::Image texturedPicture(int width, int height, const std::vector<Disc>& discs, cg::Point origin = {0, 0},
                                 bool flat = false) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-30, 30);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const int n = flat ? 0 : noise(random);
            p[0] = static_cast<std::uint8_t>(110 + n);
            p[1] = static_cast<std::uint8_t>(130 + n);
            p[2] = static_cast<std::uint8_t>(100 + n / 2);
            p[3] = 255;
            for (const Disc& d : discs) {
                if (std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) <= d.radius) {
                    p[0] = d.r;
                    p[1] = d.g;
                    p[2] = d.b;
                }
            }
        }
    }
    return rgbaPicture(pixels, width, height, origin);
}

// The disc, yellow, on a 300 × 200 gradient from dark blue at the top left to green and
// purple at the other corners.
inline ci::Image discOnGradient(const Disc& d) {
    constexpr int width = 300;
    constexpr int height = 200;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool disc = std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) <= d.radius;
            p[0] = disc ? 220 : static_cast<std::uint8_t>(40 + x / 2);
            p[1] = disc ? 200 : static_cast<std::uint8_t>(60 + y * 3 / 5);
            p[2] = disc ? 40 : 180;
            p[3] = 255;
        }
    }
    return rgbaPicture(pixels, width, height, {0, 0});
}

// Whether (x, y) from the top-left lies on the bunny of bunnyOnRed(): a body, a head and two
// long ears, all ellipses.
inline bool onBunny(double x, double y) {
    const auto in = [&](double cx, double cy, double rx, double ry) {
        const double dx = (x - cx) / rx;
        const double dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
    return in(150, 140, 60, 42) || in(150, 88, 30, 26) || in(136, 48, 8, 28) || in(164, 48, 8, 28);
}

// A white bunny with soft grey shading on flat red, 300 × 200.
inline ci::Image bunnyOnRed() {
    constexpr int width = 300;
    constexpr int height = 200;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if (onBunny(x + 0.5, y + 0.5)) {
                const auto shade = static_cast<std::uint8_t>(255 - (y * 40) / height);
                p[0] = shade;
                p[1] = shade;
                p[2] = shade;
            } else {
                p[0] = 200;
                p[1] = 30;
                p[2] = 35;
            }
            p[3] = 255;
        }
    }
    return rgbaPicture(pixels, width, height, {0, 0});
}

inline std::vector<bool> bunnyTruth() {
    std::vector<bool> truth(300 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            truth[static_cast<std::size_t>(y) * 300 + x] = onBunny(x + 0.5, y + 0.5);
        }
    }
    return truth;
}

// The grey values of a mask over the rectangle, rows from the top.
inline std::vector<std::uint8_t> greyPixels(const ci::Image& mask, const cg::Rect& rect) {
    const auto width = static_cast<std::int64_t>(rect.width());
    const auto height = static_cast<std::int64_t>(rect.height());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    ci::Context().render(mask.compositedOver(ci::Image::black()), rect,
                         ci::RenderDestination::memory(rgba.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                       ci::Format::RGBA8));
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = rgba[i * 4];
    }
    return grey;
}

// The mask's value at (x, y) counted from the picture's top-left corner.
inline int valueAt(const std::vector<std::uint8_t>& grey, int width, int x, int y) {
    return grey[static_cast<std::size_t>(y) * width + x];
}

// Intersection over union of mask ≥ 128 with the truth.
inline double iou(const std::vector<std::uint8_t>& mask, const std::vector<bool>& truth) {
    std::size_t both = 0;
    std::size_t either = 0;
    for (std::size_t i = 0; i < mask.size() && i < truth.size(); ++i) {
        const bool m = mask[i] >= 128;
        both += (m && truth[i]) ? 1 : 0;
        either += (m || truth[i]) ? 1 : 0;
    }
    return either == 0 ? 0.0 : double(both) / double(either);
}

inline std::vector<bool> discTruth(int width, int height, const Disc& d) {
    std::vector<bool> truth(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            truth[static_cast<std::size_t>(y) * width + x] = std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) <= d.radius;
        }
    }
    return truth;
}

// The photographed duck of the corpus file rgb-blend-modes.psd over its rainbow: the first
// group, "Normal", holds the rainbow rectangle under the duck.
struct CorpusDuck {
    cg::Rect rect;           // the rainbow's tile on the page
    ci::Image duck;          // the duck alone, cropped to the tile
    ci::Image rainbow;       // the rainbow alone, cropped to the tile
    std::vector<bool> truth; // the duck's alpha at one half and above, rows from the top
};

inline std::filesystem::path corpusDuckFile() {
    return std::filesystem::path(QV_CORPUS_DIR) / "psd" / "blend-modes" / "rgb-blend-modes.psd";
}

// Nothing without the corpus or when the file is not as described.
inline std::optional<CorpusDuck> corpusDuck() {
    const std::filesystem::path path = corpusDuckFile();
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    const auto pages = qik::pagesFromPSD(qio::PSDWrapper(readFile(path)));
    if (pages.empty()) {
        return std::nullopt;
    }
    const auto& page = *pages.front();
    std::shared_ptr<qik::ImageLayer> duck;
    std::shared_ptr<qik::ImageLayer> rainbow;
    const std::function<void(const qik::GroupLayer&)> walk = [&](const qik::GroupLayer& group) {
        for (const auto& layer : group.layers()) {
            const std::string title = layer->title().value_or("");
            if (title.find("duck") != std::string::npos && !duck) {
                duck = layer;
            } else if (title.find("Rectangle") != std::string::npos && !rainbow) {
                rainbow = layer;
            }
            if (const auto* sub = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
                walk(*sub);
            }
        }
    };
    walk(*page.rootLayer());
    if (!duck || !rainbow) {
        return std::nullopt;
    }
    const cg::Rect pageRect{double(page.origin().x), double(page.origin().y), double(page.size().width),
                            double(page.size().height)};
    const ci::Image rainbowImage = rainbow->outputImage(qic::RenderContext::defaultContext()).ciImage();
    CorpusDuck result;
    result.rect = rainbowImage.extent().intersection(pageRect).integral();
    if (result.rect.isEmpty()) {
        return std::nullopt;
    }
    result.rainbow = rainbowImage.cropped(result.rect);
    result.duck = duck->outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(result.rect);
    const cg::Rect& rect = result.rect;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rect.width() * rect.height() * 4));
    ci::Context().render(result.duck, rect,
                         ci::RenderDestination::memory(rgba.data(), std::int64_t(rect.width()),
                                                       std::int64_t(rect.height()),
                                                       static_cast<std::size_t>(rect.width()) * 4, ci::Format::RGBA8));
    result.truth.resize(rgba.size() / 4);
    for (std::size_t i = 0; i < result.truth.size(); ++i) {
        result.truth[i] = rgba[i * 4 + 3] >= 128;
    }
    return result;
}

} // namespace qiktest
