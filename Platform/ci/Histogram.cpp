#include "Platform/ci/Histogram.hpp"

#include "Platform/ci/Parallel_p.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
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
                   std::int64_t width, std::int64_t height, std::int64_t bucketCount, int maximumThreads) {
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
    // Bands of rows count on their own and the counts are summed: integer sums, so the
    // result does not depend on how many bands there are. Band counts are bounded so that
    // their histograms stay within a few tens of megabytes whatever the bucket count.
    constexpr std::int64_t kRowsPerBand = 64;
    constexpr std::size_t kCountBytes = std::size_t(64) << 20;
    const std::int64_t byMemory = static_cast<std::int64_t>(std::max<std::size_t>(1, kCountBytes / (3 * 8 * n)));
    const std::int64_t bands = maximumThreads == 1
                                   ? 1
                                   : std::clamp<std::int64_t>((height + kRowsPerBand - 1) / kRowsPerBand, 1,
                                                              std::min<std::int64_t>(byMemory, 256));
    const auto forEach = [&](std::int64_t count, const std::function<void(std::int64_t)>& f) {
        if (maximumThreads == 1 || count == 1) {
            for (std::int64_t i = 0; i < count; ++i) {
                f(i);
            }
        } else {
            detail::parallelFor(count, f);
        }
    };
    const auto rowsOf = [&](std::int64_t band, std::int64_t of) {
        return std::pair{height * band / of, height * (band + 1) / of};
    };
    std::vector<std::vector<std::uint64_t>> counts(static_cast<std::size_t>(bands));
    forEach(bands, [&](std::int64_t band) {
        auto& own = counts[static_cast<std::size_t>(band)];
        own.assign(3 * n, 0);
        const auto [first, last] = rowsOf(band, bands);
        for (std::int64_t y = first; y < last; ++y) {
            const float* row = pixelIn(y);
            for (std::int64_t x = 0; x < width; ++x) {
                ++own[bucket(row[4 * x])];
                ++own[n + bucket(row[4 * x + 1])];
                ++own[2 * n + bucket(row[4 * x + 2])];
            }
        }
    });
    std::vector<float> maps[3];
    const double total = static_cast<double>(width) * static_cast<double>(height);
    for (std::size_t c = 0; c < 3; ++c) {
        maps[c].resize(n);
        std::uint64_t running = 0;
        for (std::size_t b = 0; b < n; ++b) {
            for (const auto& band : counts) {
                running += band[c * n + b];
            }
            maps[c][b] = static_cast<float>(static_cast<double>(running) / total);
        }
    }
    counts.clear();
    // Each row reads and writes only itself, so input and output may be one buffer.
    const std::int64_t rowBands = maximumThreads == 1 ? 1 : (height + kRowsPerBand - 1) / kRowsPerBand;
    forEach(rowBands, [&](std::int64_t band) {
        const auto [first, last] = rowsOf(band, rowBands);
        for (std::int64_t y = first; y < last; ++y) {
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
    });
    return true;
}

} // namespace ci
