// What the corpus checks and the document render tool compare pictures with: a file's bytes,
// a picture over white as RGB rows from the top, and the peak signal-to-noise ratio of two
// such pictures. Header only, so that tools/ can use it without linking test code.
#pragma once

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include "Platform/ci/Context.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qiktest {

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rectangle (0, 0, width, height) of the image over white, as 8-bit RGB rows from the
// top. Pages count y downward and rendered rows run from the largest y, so the image is
// mirrored within the rectangle first.
inline std::vector<std::uint8_t> rgbOverWhite(const ci::Image& image, std::int64_t width, std::int64_t height) {
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const ci::Image upright = qic::flippedVertically(image.compositedOver(ci::Image::white()).cropped(rect));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    ci::Context().render(upright, rect,
                         ci::RenderDestination::memory(rgba.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                       ci::Format::RGBA8));
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return rgb;
}

// In dB over every sample; 99 for equal pictures, 0 when their sizes differ or both are empty.
inline double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0.0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace qiktest
