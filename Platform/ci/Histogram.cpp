#include "Platform/ci/Histogram.hpp"

#include <cmath>
#include <cstring>
#include <vector>

namespace ci {

bool histogramARGB8(const void* base, std::int64_t width, std::int64_t height, std::size_t bytesPerRow,
                    Histogram8& result) {
    if (!base || width < 1 || height < 1 || bytesPerRow < static_cast<std::size_t>(width) * 4) {
        return false;
    }
    for (auto& channel : result) {
        channel.fill(0);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(base);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes + static_cast<std::size_t>(y) * bytesPerRow;
        for (std::int64_t x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                ++result[static_cast<std::size_t>(c)][row[4 * x + c]];
            }
        }
    }
    return true;
}

bool equalizeRGBAf(const void* input, std::size_t inputBytesPerRow, void* output, std::size_t outputBytesPerRow,
                   std::int64_t width, std::int64_t height, std::int64_t bucketCount) {
    const std::size_t rowBytes = static_cast<std::size_t>(std::max<std::int64_t>(width, 0)) * 16;
    if (!input || !output || width < 1 || height < 1 || inputBytesPerRow < rowBytes || outputBytesPerRow < rowBytes ||
        bucketCount < 1 || bucketCount > (std::int64_t(1) << 24)) {
        return false;
    }
    const auto n = static_cast<std::size_t>(bucketCount);
    const auto bucket = [&](float v) -> std::size_t {
        if (!(v > 0)) {
            return 0;
        }
        if (v >= 1) {
            return n - 1;
        }
        return std::min(n - 1, static_cast<std::size_t>(static_cast<double>(v) * static_cast<double>(n)));
    };
    const auto* in = static_cast<const std::byte*>(input);
    auto* out = static_cast<std::byte*>(output);
    const auto pixelIn = [&](std::int64_t y) {
        return reinterpret_cast<const float*>(in + static_cast<std::size_t>(y) * inputBytesPerRow);
    };
    std::vector<float> maps[3];
    const double total = static_cast<double>(width) * static_cast<double>(height);
    for (int c = 0; c < 3; ++c) {
        std::vector<std::uint64_t> counts(n, 0);
        for (std::int64_t y = 0; y < height; ++y) {
            const float* row = pixelIn(y);
            for (std::int64_t x = 0; x < width; ++x) {
                ++counts[bucket(row[4 * x + c])];
            }
        }
        maps[c].resize(n);
        std::uint64_t running = 0;
        for (std::size_t b = 0; b < n; ++b) {
            running += counts[b];
            maps[c][b] = static_cast<float>(static_cast<double>(running) / total);
        }
    }
    for (std::int64_t y = 0; y < height; ++y) {
        const float* src = pixelIn(y);
        auto* dst = reinterpret_cast<float*>(out + static_cast<std::size_t>(y) * outputBytesPerRow);
        for (std::int64_t x = 0; x < width; ++x) {
            float px[4];
            std::memcpy(px, src + 4 * x, sizeof px);
            for (int c = 0; c < 3; ++c) {
                px[c] = maps[c][bucket(px[c])];
            }
            std::memcpy(dst + 4 * x, px, sizeof px);
        }
    }
    return true;
}

} // namespace ci
