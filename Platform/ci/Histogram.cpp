/*
 * Counts how often component values occur in rows of pixels, and equalises float images by giving
 * red, green and blue each the cumulative share of its own counts. Rows are first added to count
 * tables, one per band of rows; the tables are then summed into maps, and a second pass looks each
 * component up in them. Counting and mapping must agree on the bucket of a value, so the plain and
 * the eight-lane paths follow the same rule. Tables hold three runs of n buckets, for red, green
 * and blue in turn. The 8-bit histogram stands apart and keeps all four bytes of a pixel.
 */
#include "Platform/ci/Histogram.hpp"

#include "Platform/ci/Parallel_p.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace ci {

bool histogramARGB8(const void* base, std::int64_t width, std::int64_t height, std::size_t bytesPerRow,
                    Histogram8& result) {
    // A refused call leaves result as it was. bytesPerRow may exceed four bytes a pixel; the
    // padding is stepped over and not counted.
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
                // Channels follow the order of bytes in memory, so for ARGB8 pixels index 0 counts
                // alpha.
                ++result[static_cast<std::size_t>(c)][row[4 * x + c]];
            }
        }
    }
    return true;
}

namespace {

// The bucket of a value: below 0 (or NaN) the first, from 1 up the last.
[[gnu::always_inline]] inline std::size_t bucketOf(float v, std::size_t n) {
    // Written as a negated comparison because NaN fails every comparison; v <= 0 would let it
    // through to the cast.
    if (!(v > 0)) {
        return 0;
    }
    if (v >= 1) {
        return n - 1;
    }
    // With 256 buckets, 0.5 gives 128 and 0.999 gives 255.744, cut to 255.
    return std::min(n - 1, static_cast<std::size_t>(static_cast<double>(v) * static_cast<double>(n)));
}

#if defined(__x86_64__)
// The buckets of two pixels (eight components) at once, as bucketOf gives them: the product
// with the bucket count is exact in double, max(x, 0) takes NaN to 0, and truncation after
// the clamp to n − 1 is bucketOf's truncation and minimum. `offsets` adds each lane's map.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i bucketsFour(__m128 v, __m256d n, __m256d top) {
    const __m256d x = _mm256_mul_pd(_mm256_cvtps_pd(v), n);
    // The order of the operands matters: max returns its second operand when either is NaN, so
    // zero has to come second. The clamp comes before the conversion because infinity or a huge
    // value does not fit a 32-bit integer.
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), top));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i bucketsEight(__m256 v, __m256d n, __m256d top,
                                                                        __m256i offsets) {
    // The first pixel stays in the low half, so lanes 0 to 3 are its red, green, blue and alpha,
    // and lanes 4 to 7 the second pixel's.
    const __m256i b = _mm256_set_m128i(bucketsFour(_mm256_extractf128_ps(v, 1), n, top),
                                       bucketsFour(_mm256_castps256_ps128(v), n, top));
    return _mm256_add_epi32(b, offsets);
}

// Returns how many pixels it counted, which is the even part: of 5 pixels it takes 4, and the
// caller counts the last one.
[[gnu::target("avx2")]] std::size_t countEight(const float* rgba, std::size_t pixels, std::size_t buckets,
                                               std::uint64_t* counts) {
    const auto n = static_cast<std::int32_t>(buckets);
    const __m256d scale = _mm256_set1_pd(static_cast<double>(buckets)), top = _mm256_set1_pd(double(buckets - 1));
    // Moves each lane to its channel's run: with 256 buckets, green in bucket 10 lands at 266. The
    // alpha lanes get 0 and are never used.
    const __m256i offsets = _mm256_setr_epi32(0, n, 2 * n, 0, 0, n, 2 * n, 0);
    std::size_t x = 0;
    alignas(32) std::int32_t b[8];
    for (; x + 2 <= pixels; x += 2) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(b),
                           bucketsEight(_mm256_loadu_ps(rgba + 4 * x), scale, top, offsets));
        // Lanes 3 and 7 are alpha, which is not counted. One increment at a time keeps both counts
        // when the two pixels share a bucket.
        for (const int i : {0, 1, 2, 4, 5, 6}) {
            ++counts[b[i]];
        }
    }
    return x;
}

[[gnu::target("avx2")]] std::size_t mapEight(const float* maps, std::size_t buckets, const float* in, float* out,
                                             std::size_t pixels) {
    const auto n = static_cast<std::int32_t>(buckets);
    const __m256d scale = _mm256_set1_pd(static_cast<double>(buckets)), top = _mm256_set1_pd(double(buckets - 1));
    const __m256i offsets = _mm256_setr_epi32(0, n, 2 * n, 0, 0, n, 2 * n, 0);
    // The buckets in lanes, the maps read one by one: six loads cost less than a gather.
    alignas(32) std::int32_t b[8];
    std::size_t x = 0;
    for (; x + 2 <= pixels; x += 2) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(b),
                           bucketsEight(_mm256_loadu_ps(in + 4 * x), scale, top, offsets));
        // Both alphas are read before anything is stored, as the buckets already are, so out may
        // be the same memory as in.
        const float a0 = in[4 * x + 3], a1 = in[4 * x + 7];
        float* o = out + 4 * x;
        o[0] = maps[b[0]], o[1] = maps[b[1]], o[2] = maps[b[2]], o[3] = a0;
        o[4] = maps[b[4]], o[5] = maps[b[5]], o[6] = maps[b[6]], o[7] = a1;
    }
    return x;
}
#pragma GCC diagnostic pop
#endif

} // namespace

// How many count tables to work with: at least one, no more than the units of work, and at most
// 256 or what fits 64 MiB. A table takes 3 runs of 8-byte counts, so 65536 buckets need 1.5 MiB
// and allow 42 parts, while 256 buckets reach the cap of 256.
std::int64_t equalizationParts(std::int64_t units, std::int64_t bucketCount) {
    constexpr std::size_t kCountBytes = std::size_t(64) << 20;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(bucketCount, 1));
    const auto byMemory = static_cast<std::int64_t>(std::max<std::size_t>(1, kCountBytes / (3 * 8 * n)));
    return std::clamp<std::int64_t>(units, 1, std::min<std::int64_t>(byMemory, 256));
}

// The table's size is read from m_buckets, so that member has to be declared before m_counts.
EqualizationCounts::EqualizationCounts(std::int64_t bucketCount)
    : m_buckets(static_cast<std::size_t>(bucketCount)), m_counts(3 * m_buckets, 0) {}

// Adds to what earlier calls counted. The increments are plain, so threads need an object each.
// Floats left over after the last whole pixel are ignored.
void EqualizationCounts::add(std::span<const float> rgba, lanes::Width width) {
    const std::size_t n = m_buckets;
    std::uint64_t* counts = m_counts.data();
    std::size_t i = 0;
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        // countEight answers in pixels and i counts floats, hence the factor 4.
        i = 4 * countEight(rgba.data(), rgba.size() / 4, n, counts);
    }
#endif
    for (; i + 4 <= rgba.size(); i += 4) {
        ++counts[bucketOf(rgba[i], n)];
        ++counts[n + bucketOf(rgba[i + 1], n)];
        ++counts[2 * n + bucketOf(rgba[i + 2], n)];
    }
}

// Takes counts already made by 8-bit level. Each level goes through the same level / 255 value
// that loading the pixel would give, so it meets the same bucket: of 256, level 128 falls in 128.
// With fewer buckets several levels add up in one.
void EqualizationCounts::addLevels(const std::array<std::array<std::uint64_t, 256>, 3>& levels) {
    const std::size_t n = m_buckets;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t l = 0; l < 256; ++l) {
            m_counts[c * n + bucketOf(static_cast<float>(l) / 255.0f, n)] += levels[c][l];
        }
    }
}

// The parts must share the first one's bucket count, since the sum reads 3n counts from each. With
// no parts there is one bucket per channel and its map stays 0.
EqualizationMaps::EqualizationMaps(std::span<const EqualizationCounts> parts)
    : m_buckets(parts.empty() ? 1 : parts.front().m_buckets), m_maps(3 * m_buckets, 0) {
    const std::size_t n = m_buckets;
    // The parts' counts summed bucket by bucket, in chunks on every thread: at 16 bits the
    // parts hold millions of counts, which one thread would sum while the others wait.
    std::vector<std::uint64_t> summed;
    // A single part is read where it lies, without a copy.
    const std::uint64_t* counts = parts.empty() ? nullptr : parts[0].m_counts.data();
    if (parts.size() > 1) {
        summed.resize(3 * n);
        constexpr std::size_t kChunk = std::size_t(1) << 14;
        // Chunks are ranges of buckets, not parts, so no two threads write the same sum. The
        // division rounds up: 3 × 65536 counts make 12 chunks.
        detail::parallelFor(static_cast<std::int64_t>((3 * n + kChunk - 1) / kChunk), [&](std::int64_t chunk) {
            const std::size_t first = static_cast<std::size_t>(chunk) * kChunk, last = std::min(3 * n, first + kChunk);
            for (const EqualizationCounts& part : parts) {
                for (std::size_t b = first; b < last; ++b) {
                    summed[b] += part.m_counts[b];
                }
            }
        });
        counts = summed.data();
    }
    if (!counts) {
        return;
    }
    // Adding up red's run alone gives the number of pixels, because a pixel adds one count to each
    // of the three channels.
    std::uint64_t pixels = 0;
    for (std::size_t b = 0; b < n; ++b) {
        pixels += counts[b];
    }
    const auto total = static_cast<double>(pixels);
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint64_t running = 0;
        for (std::size_t b = 0; b < n; ++b) {
            running += counts[c * n + b];
            // The running count includes the bucket itself: counts 1, 0, 3 give 0.25, 0.25, 1.
            m_maps[c * n + b] = static_cast<float>(static_cast<double>(running) / total);
        }
    }
}

void EqualizationMaps::map(std::span<const float> in, std::span<float> out, lanes::Width width) const {
    const std::size_t n = m_buckets;
    const float* maps = m_maps.data();
    // Only pixels that both spans hold in full are mapped.
    const std::size_t count = std::min(in.size(), out.size()) / 4;
    std::size_t x = 0;
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        x = mapEight(maps, n, in.data(), out.data(), count);
    }
#endif
    for (; x < count; ++x) {
        float px[4];
        std::memcpy(px, in.data() + 4 * x, sizeof px);
        for (std::size_t c = 0; c < 3; ++c) {
            px[c] = maps[c * n + bucketOf(px[c], n)];
        }
        std::memcpy(out.data() + 4 * x, px, sizeof px);
    }
}

// Equalises a whole image in two passes, returning false before any output is written if an
// argument is refused. A maximumThreads of 1 keeps the row work on the calling thread; other
// values are not used as a limit.
bool equalizeRGBAf(const void* input, std::size_t inputBytesPerRow, void* output, std::size_t outputBytesPerRow,
                   std::int64_t width, std::int64_t height, std::int64_t bucketCount, int maximumThreads) {
    // A negative width becomes 0 here instead of a huge unsigned size; the check below then
    // refuses it.
    const std::size_t rowBytes = static_cast<std::size_t>(std::max<std::int64_t>(width, 0)) * 16;
    if (!input || !output || width < 1 || height < 1 || inputBytesPerRow < rowBytes || outputBytesPerRow < rowBytes ||
        !isEqualizationBucketCount(bucketCount)) {
        return false;
    }
    const auto* in = static_cast<const std::byte*>(input);
    auto* out = static_cast<std::byte*>(output);
    const auto pixels = static_cast<std::size_t>(width) * 4;
    const auto rowIn = [&](std::int64_t y) {
        return std::span(reinterpret_cast<const float*>(in + static_cast<std::size_t>(y) * inputBytesPerRow), pixels);
    };
    constexpr std::int64_t kRowsPerBand = 64;
    const std::int64_t rowBands = (height + kRowsPerBand - 1) / kRowsPerBand;
    const std::int64_t bands = maximumThreads == 1 ? 1 : equalizationParts(rowBands, bucketCount);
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
        // Neighbouring bands share their boundary, so no row is missed or done twice: 100 rows in
        // 3 bands split at 33 and 66.
        return std::pair{height * band / of, height * (band + 1) / of};
    };
    // One-bucket placeholders fill the slots; each band builds its full table itself and moves it
    // into its own slot, so no lock is needed.
    std::vector<EqualizationCounts> counts(static_cast<std::size_t>(bands), EqualizationCounts(1));
    forEach(bands, [&](std::int64_t band) {
        EqualizationCounts own(bucketCount);
        const auto [first, last] = rowsOf(band, bands);
        for (std::int64_t y = first; y < last; ++y) {
            own.add(rowIn(y));
        }
        counts[static_cast<std::size_t>(band)] = std::move(own);
    });
    const EqualizationMaps maps(counts);
    // The maps keep their own data, so the count tables can be released before the second pass.
    counts.clear();
    // Each row reads and writes only itself, so input and output may be one buffer.
    const std::int64_t mapBands = maximumThreads == 1 ? 1 : rowBands;
    // The bands share one read-only set of maps, so their number is not held down by table memory
    // as in the counting pass.
    forEach(mapBands, [&](std::int64_t band) {
        const auto [first, last] = rowsOf(band, mapBands);
        for (std::int64_t y = first; y < last; ++y) {
            maps.map(
                rowIn(y),
                std::span(reinterpret_cast<float*>(out + static_cast<std::size_t>(y) * outputBytesPerRow), pixels));
        }
    });
    return true;
}

} // namespace ci
