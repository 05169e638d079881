// The blend modes against another editor's own composites: each file of the corpus's
// blend-modes folder holds three layers in one mode, and its image data holds the editor's
// flattened result (matted against white where transparent). Our composite of the layers
// must come within 40 dB PSNR of it for every mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

using namespace qio;
namespace fs = std::filesystem;

namespace {

const fs::path blendModeFolder = fs::path(QV_CORPUS_DIR) / "psd" / "blend-modes";

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An 8-bit channel decoded into its samples, rows top first.
std::vector<std::uint8_t> plane(const qic::AnyChannelData& stored, std::int64_t width, std::int64_t height) {
    qic::AnyChannelData channel = stored;
    std::visit([&](auto& c) { c.decompress(width, height); }, channel.storage());
    const auto& data = channel.data();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// A layer's pixels as a premultiplied image placed in document coordinates (y up).
ci::Image layerImage(const PSDLayerWrapper& layer, std::int64_t documentHeight) {
    const cg::Rect rect = layer.contentsCGRect();
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    std::map<std::int64_t, std::vector<std::uint8_t>> planes;
    for (const auto& channel : layer.channelInfo) {
        planes[PSDLayerWrapper::channelID(channel)] = plane(channel, w, h);
    }
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < static_cast<std::size_t>(w * h); ++i) {
        const float alpha = planes.count(psdChannelTransparency) ? planes[psdChannelTransparency][i] / 255.0f : 1.0f;
        for (std::size_t c = 0; c < 3; ++c) {
            pixels[i * 4 + c] = planes[static_cast<std::int64_t>(c)][i] / 255.0f * alpha;
        }
        pixels[i * 4 + 3] = alpha;
    }
    const auto bytes = std::as_bytes(std::span<const float>(pixels));
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(w) * 16, w, h, ci::Format::RGBAf)
        .offset(rect.minX(), static_cast<double>(documentHeight) - rect.maxY());
}

// Our composite rendered over the whole document (premultiplied floats, rows top first) and
// the stored composite's four 8-bit planes.
struct Composites {
    std::int64_t width = 0, height = 0;
    std::vector<float> ours;
    std::vector<std::vector<std::uint8_t>> stored;

    // PSNR over the 8-bit colour (ours matted against white, as the file stores it) and alpha
    // samples of a rectangle in document pixels (y down), clipped to the document.
    [[nodiscard]] double psnr(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) const {
        double squared = 0;
        std::int64_t samples = 0;
        for (std::int64_t y = std::max<std::int64_t>(top, 0); y < std::min(bottom, height); ++y) {
            for (std::int64_t x = std::max<std::int64_t>(left, 0); x < std::min(right, width); ++x) {
                const auto i = static_cast<std::size_t>(y * width + x);
                const double alpha = std::clamp<double>(ours[i * 4 + 3], 0, 1);
                for (std::size_t c = 0; c < 4; ++c) {
                    const double value = c == 3 ? alpha : std::clamp<double>(ours[i * 4 + c], 0, 1) + (1 - alpha);
                    const double d = std::round(std::clamp(value, 0.0, 1.0) * 255) - stored[c][i];
                    squared += d * d;
                    ++samples;
                }
            }
        }
        const double mse = squared / double(std::max<std::int64_t>(samples, 1));
        return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
    }

    // The share of pixels of the rectangle whose four samples all lie within 3 levels.
    [[nodiscard]] double agreement(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) const {
        std::int64_t agreeing = 0, pixels = 0;
        for (std::int64_t y = std::max<std::int64_t>(top, 0); y < std::min(bottom, height); ++y) {
            for (std::int64_t x = std::max<std::int64_t>(left, 0); x < std::min(right, width); ++x) {
                const auto i = static_cast<std::size_t>(y * width + x);
                const double alpha = std::clamp<double>(ours[i * 4 + 3], 0, 1);
                bool close = true;
                for (std::size_t c = 0; c < 4; ++c) {
                    const double value = c == 3 ? alpha : std::clamp<double>(ours[i * 4 + c], 0, 1) + (1 - alpha);
                    close = close && std::abs(std::round(std::clamp(value, 0.0, 1.0) * 255) - stored[c][i]) <= 3;
                }
                agreeing += close ? 1 : 0;
                ++pixels;
            }
        }
        return double(agreeing) / double(std::max<std::int64_t>(pixels, 1));
    }
};

// Every layer with pixels composited in file order (bottom first) with its mode and
// opacity. Groups here are pass-through at full opacity, so their children composite straight
// onto what lies below. Dissolve draws our own noise; its region is not compared.
Composites composited(const PSDWrapper& psd) {
    ci::Image composite = ci::Image::clear();
    for (const auto& layer : psd.layers) {
        const auto mode = qic::blendModeForPSDKey(layer->blendMode.rawValue());
        if (!layer->visible || !mode || *mode == qic::BlendMode::passThrough || layer->contentsCGRect().isEmpty() ||
            layer->channelInfo.size() < 4) {
            continue;
        }
        composite =
            qic::blended(layerImage(*layer, psd.imageHeight), composite, *mode, layer->opacity * layer->fillOpacity);
    }
    Composites result;
    result.width = psd.imageWidth;
    result.height = psd.imageHeight;
    result.ours.resize(static_cast<std::size_t>(result.width * result.height * 4));
    static const ci::Context context;
    context.render(composite, cg::Rect(0, 0, double(result.width), double(result.height)),
                   ci::RenderDestination::memory(result.ours.data(), result.width, result.height,
                                                 static_cast<std::size_t>(result.width) * 16, ci::Format::RGBAf));
    for (std::size_t c = 0; c < 4; ++c) {
        result.stored.push_back(plane(psd.imageDataChannelData[c], result.width, result.height));
    }
    return result;
}

bool covered(const PSDWrapper& psd) {
    return psd.bitDepth == 8 && psd.colorMode == PSDColorMode::rgb && !psd.layers.empty() &&
           psd.imageDataChannelData.size() >= 4;
}

struct Comparison {
    std::string mode;
    double psnr = 0;
};

// A file of layers in one mode against its stored composite; none for a file of several
// modes or none.
std::optional<Comparison> compare(const fs::path& file) {
    const PSDWrapper psd(readFile(file));
    if (!covered(psd)) {
        return std::nullopt;
    }
    std::optional<qic::BlendMode> mode;
    for (const auto& layer : psd.layers) {
        // The layers are solid-colour fills whose pixels the file also stores.
        const auto layerMode = qic::blendModeForPSDKey(layer->blendMode.rawValue());
        if (!layer->visible || layer->channelInfo.size() < 4 || !layerMode ||
            *layerMode == qic::BlendMode::passThrough || *layerMode == qic::BlendMode::dissolve ||
            (mode && *mode != *layerMode)) {
            return std::nullopt;
        }
        mode = layerMode;
    }
    const Composites c = composited(psd);
    return Comparison{std::string(qic::name(*mode)), c.psnr(0, 0, c.width, c.height)};
}

TEST(BlendModeCorpus, EveryModeComesWithin40DecibelsOfTheEditorsComposite) {
    if (!fs::exists(blendModeFolder)) {
        GTEST_SKIP() << "the corpus is not present";
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(blendModeFolder)) {
        if (entry.path().extension() == ".psd") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    int compared = 0;
    for (const fs::path& file : files) {
        // Dissolve draws its own noise; pass-through is a group mode.
        const std::string stem = file.stem().string();
        if (stem == "dissolve" || stem == "pass-through") {
            continue;
        }
        std::optional<Comparison> result;
        try {
            result = compare(file);
        } catch (const std::exception& e) {
            std::printf("%-28s not read: %s\n", stem.c_str(), e.what());
            continue;
        }
        if (!result) {
            continue;
        }
        ++compared;
        std::printf("%-28s %-14s %6.2f dB\n", stem.c_str(), result->mode.c_str(), result->psnr);
        EXPECT_GE(result->psnr, 40.0) << stem;
    }
    EXPECT_GE(compared, 25);
}

} // namespace

namespace {

// A photograph over a gradient and a gradient over the photograph, in 64-pixel cells of one
// mode each: colours that the solid fills of the files above do not reach. The gradient is
// stored at 8 bits while the editor composited its own finer rendering, so where a mode
// turns a tiny difference into a whole one (hard mix's threshold, darker and lighter colour
// choosing one colour, divide by a dark level) a few pixels of a cell flip; those modes must
// agree on 99 % of the pixels of each cell instead.
TEST(BlendModeCorpus, ThePhotographCellsAgreeWithTheEditorsComposite) {
    const fs::path file = blendModeFolder / "rgb-blend-modes.psd";
    if (!fs::exists(file)) {
        GTEST_SKIP() << "the corpus is not present";
    }
    const PSDWrapper psd(readFile(file));
    ASSERT_TRUE(covered(psd));
    const Composites c = composited(psd);
    int compared = 0;
    for (const auto& layer : psd.layers) {
        const auto mode = qic::blendModeForPSDKey(layer->blendMode.rawValue());
        if (!mode || *mode == qic::BlendMode::normal || *mode == qic::BlendMode::passThrough ||
            *mode == qic::BlendMode::dissolve || layer->contentsCGRect().isEmpty()) {
            continue;
        }
        const cg::Rect r = layer->contentsCGRect();
        const double psnr =
            c.psnr(std::int64_t(r.minX()), std::int64_t(r.minY()), std::int64_t(r.maxX()), std::int64_t(r.maxY()));
        const double agreement =
            c.agreement(std::int64_t(r.minX()), std::int64_t(r.minY()), std::int64_t(r.maxX()), std::int64_t(r.maxY()));
        ++compared;
        std::printf("%-16s %-16s at (%4.0f, %4.0f) %6.2f dB, %6.2f %% of pixels within 3 levels\n",
                    std::string(qic::name(*mode)).c_str(), layer->name.c_str(), r.minX(), r.minY(), psnr,
                    100 * agreement);
        const bool flips = *mode == qic::BlendMode::hardMix || *mode == qic::BlendMode::darkerColor ||
                           *mode == qic::BlendMode::lighterColor || *mode == qic::BlendMode::divide;
        if (flips) {
            EXPECT_GE(agreement, 0.99) << qic::name(*mode) << " " << layer->name;
        } else {
            EXPECT_GE(psnr, 40.0) << qic::name(*mode) << " " << layer->name;
        }
    }
    EXPECT_GE(compared, 50);
}

} // namespace
