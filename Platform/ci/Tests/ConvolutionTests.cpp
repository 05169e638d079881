#include "Platform/ci/BoxBlurPlane.hpp"
#include "Platform/ci/Convolution_p.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using ci::lanes::Width;

// Every width sums the taps of a float in the reference's order: the same bits for radii
// short and long, lengths with and without a rest, rows holding NaN and infinities, and the
// taps along one row (pointers a pixel apart) as well as down a column of rows.
TEST(Convolution, EveryWidthGivesTheReferencesBits) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    const float inf = std::numeric_limits<float>::infinity();
    for (const double sigma : {0.4, 2.0, 10.0}) {
        const std::vector<float> w = ci::detail::gaussianWeights(sigma);
        const int k = static_cast<int>(w.size()) - 1;
        for (const std::int64_t n : {std::int64_t(4), std::int64_t(4 * 37), std::int64_t(4 * 256)}) {
            // 2k + 1 rows, each with k pixels of margin either side for the taps along it.
            const std::int64_t stride = n + 8 * k;
            std::vector<float> data(static_cast<std::size_t>((2 * k + 1) * stride));
            for (float& v : data) {
                const auto r = random() % 64;
                v = r == 0 ? std::nanf("") : r == 1 ? inf : r == 2 ? -0.0f : unit(random);
            }
            std::vector<const float*> down(static_cast<std::size_t>(2 * k + 1)), along(down.size());
            for (int j = -k; j <= k; ++j) {
                down[static_cast<std::size_t>(j + k)] = data.data() + (j + k) * stride + 4 * k;
                along[static_cast<std::size_t>(j + k)] = data.data() + k * stride + 4 * k + 4 * j;
            }
            for (const auto* rows : {&down, &along}) {
                std::vector<float> expected(static_cast<std::size_t>(n));
                ci::detail::convolveRows(Width::reference, expected.data(), rows->data() + k, w.data(), k, n);
                for (const Width width : widths) {
                    std::vector<float> out(static_cast<std::size_t>(n));
                    ci::detail::convolveRows(width, out.data(), rows->data() + k, w.data(), k, n);
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        ASSERT_TRUE((std::isnan(expected[i]) && std::isnan(out[i])) ||
                                    std::bit_cast<std::uint32_t>(expected[i]) == std::bit_cast<std::uint32_t>(out[i]))
                            << "σ " << sigma << ", n " << n << ", float " << i << ": " << out[i] << " against "
                            << expected[i];
                    }
                }
            }
        }
    }
}

// The box blur's running sums give the reference's bits at every width: along rows of
// pixels and down columns whose length leaves a rest, over samples with long runs of zeros
// (where a window's sum restarts from exactly 0) and negative zeros.
TEST(Convolution, BoxSumsAtEveryWidthGiveTheReferencesBits) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    const auto sample = [&](std::size_t i) {
        // Stretches of zeros 40 floats long between stretches of levels.
        if ((i / 40) % 3 == 1) {
            return random() % 9 == 0 ? -0.0f : 0.0f;
        }
        return unit(random);
    };
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) {
                return false;
            }
        }
        return true;
    };
    for (const int k : {4, 10, 20}) {
        const float w = 1.0f / static_cast<float>(2 * k + 1);
        for (const std::int64_t pixels : {std::int64_t(1), std::int64_t(37), std::int64_t(256)}) {
            std::vector<float> row(static_cast<std::size_t>(4 * (pixels + 2 * k)));
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i] = sample(i);
            }
            const float* centre = row.data() + 4 * k;
            std::vector<float> expected(static_cast<std::size_t>(4 * pixels));
            ci::detail::boxRow(Width::reference, expected.data(), centre, w, k, pixels, true);
            for (const Width width : widths) {
                std::vector<float> out(expected.size());
                ci::detail::boxRow(width, out.data(), centre, w, k, pixels, true);
                EXPECT_TRUE(same(out, expected)) << "row, k " << k << ", " << pixels << " pixels";
            }
        }
        for (const std::size_t n : {std::size_t(3), std::size_t(4 * 37), std::size_t(4 * 256)}) {
            const std::int64_t height = 50;
            std::vector<std::vector<float>> rows(static_cast<std::size_t>(height + 2 * k), std::vector<float>(n));
            std::vector<const float*> in;
            for (auto& r : rows) {
                // Rows of zeros 25 deep between rows of levels.
                const bool zeros = (in.size() / 25) % 2 == 1;
                for (std::size_t i = 0; i < n; ++i) {
                    r[i] = zeros ? (random() % 9 == 0 ? -0.0f : 0.0f) : unit(random);
                }
                in.push_back(r.data());
            }
            const auto columns = [&](Width width) {
                std::vector<std::vector<float>> outs(static_cast<std::size_t>(height), std::vector<float>(n));
                std::vector<float*> out;
                for (auto& o : outs) {
                    out.push_back(o.data());
                }
                std::vector<double> sum(n);
                std::vector<std::int64_t> nonZero(n);
                ci::detail::boxColumns(width, out.data(), in.data(), w, k, height, n, sum.data(), nonZero.data(),
                                       nullptr);
                std::vector<float> flat;
                for (const auto& o : outs) {
                    flat.insert(flat.end(), o.begin(), o.end());
                }
                return flat;
            };
            const std::vector<float> expected = columns(Width::reference);
            EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.1f);
            if (k == 4) {
                EXPECT_GT(std::count(expected.begin(), expected.end(), 0.0f), 0) << "windows of only zeros give 0";
            }
            for (const Width width : widths) {
                EXPECT_TRUE(same(columns(width), expected)) << "columns, k " << k << ", n " << n;
            }
        }
    }
}

// What adding a window's taps gives: NaN for a NaN or for +∞ beside −∞, the infinity of one
// sign, else the mean (in double here).
float tapMean(const std::vector<float>& window) {
    double sum = 0;
    for (const float v : window) {
        sum += static_cast<double>(v);
    }
    return static_cast<float>(sum / static_cast<double>(window.size()));
}

// Equal classes (both NaN, the same infinity) and finite values within rounding.
bool sameAsTaps(float got, float taps) {
    if (std::isnan(taps) || std::isnan(got)) {
        return std::isnan(taps) && std::isnan(got);
    }
    if (std::isinf(taps) || std::isinf(got)) {
        return got == taps;
    }
    return std::abs(got - taps) <= 2e-6f * std::max(1.0f, std::abs(taps));
}

bool sameBits(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Samples with +∞, −∞ and NaN in runs far enough apart that windows hold one, two or none of
// them, and finite noise (with runs of zeros) between.
std::vector<float> samplesAroundNonFinite(std::size_t count, std::mt19937& random, std::size_t spacing) {
    const float inf = std::numeric_limits<float>::infinity();
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t phase = (i / spacing) % 7;
        v[i] = phase == 4 ? 0.0f : unit(random);
        if (i % spacing == 0) {
            v[i] = phase == 1 ? inf : phase == 2 ? -inf : phase == 5 ? std::nanf("") : phase == 6 ? -inf : v[i];
        }
    }
    return v;
}

// Running sums over infinities and NaN give what the taps give, window by window, at every
// width: once +∞ and then −∞ have left a window its mean is finite again, which a plain
// running sum (∞ − ∞) would leave NaN for good. Rows of pixels, columns, and the one-plane
// forms.
TEST(Convolution, BoxSumsAroundInfinitiesGiveWhatTheTapsGive) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    std::mt19937 random(23);
    for (const int k : {4, 11}) {
        const float w = 1.0f / static_cast<float>(2 * k + 1);
        const auto window = static_cast<std::size_t>(2 * k + 1);
        // Along a row of pixels, the channels apart from one another.
        const std::int64_t pixels = 300;
        const std::vector<float> row = samplesAroundNonFinite(static_cast<std::size_t>(4 * (pixels + 2 * k)), random,
                                                              static_cast<std::size_t>(4 * k + 3));
        std::vector<float> expected(static_cast<std::size_t>(4 * pixels));
        ci::detail::boxRow(Width::reference, expected.data(), row.data() + 4 * k, w, k, pixels, false);
        std::size_t finiteAfterBoth = 0;
        for (std::int64_t x = 0; x < pixels; ++x) {
            for (std::size_t ch = 0; ch < 4; ++ch) {
                std::vector<float> taps;
                for (std::size_t j = 0; j < window; ++j) {
                    taps.push_back(row[static_cast<std::size_t>(4 * x) + 4 * j + ch]);
                }
                const float got = expected[static_cast<std::size_t>(4 * x) + ch];
                ASSERT_TRUE(sameAsTaps(got, tapMean(taps))) << "k " << k << ", pixel " << x << ", channel " << ch
                                                            << ": " << got << " against " << tapMean(taps);
                finiteAfterBoth += std::isfinite(got) && got != 0;
            }
        }
        EXPECT_GT(finiteAfterBoth, 40u);
        for (const Width width : widths) {
            std::vector<float> out(expected.size());
            ci::detail::boxRow(width, out.data(), row.data() + 4 * k, w, k, pixels, false);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin(), sameBits)) << "row, k " << k;
        }
        // Down columns, some lanes of which hold no non-finite sample at all.
        for (const std::size_t n : {std::size_t(3), std::size_t(4 * 37)}) {
            const std::int64_t height = 120;
            std::vector<std::vector<float>> rows(static_cast<std::size_t>(height + 2 * k));
            std::vector<std::vector<float>> columns(n);
            for (std::size_t i = 0; i < n; ++i) {
                columns[i] = samplesAroundNonFinite(rows.size(), random, static_cast<std::size_t>(k + 2 + i % 5));
                if (i % 4 == 3) {
                    std::replace_if(
                        columns[i].begin(), columns[i].end(), [](float v) { return !std::isfinite(v); }, 0.5f);
                }
            }
            std::vector<const float*> in;
            for (std::size_t y = 0; y < rows.size(); ++y) {
                for (std::size_t i = 0; i < n; ++i) {
                    rows[y].push_back(columns[i][y]);
                }
                in.push_back(rows[y].data());
            }
            const auto blurred = [&](Width width) {
                std::vector<std::vector<float>> outs(static_cast<std::size_t>(height), std::vector<float>(n));
                std::vector<float*> out;
                for (auto& o : outs) {
                    out.push_back(o.data());
                }
                std::vector<double> sum(n);
                std::vector<std::int64_t> nonZero(n), tally(n);
                ci::detail::boxColumns(width, out.data(), in.data(), w, k, height, n, sum.data(), nonZero.data(),
                                       tally.data());
                return outs;
            };
            const auto reference = blurred(Width::reference);
            for (std::int64_t y = 0; y < height; ++y) {
                for (std::size_t i = 0; i < n; ++i) {
                    const std::vector<float> taps(columns[i].begin() + y,
                                                  columns[i].begin() + y + static_cast<std::int64_t>(window));
                    const float got = reference[static_cast<std::size_t>(y)][i];
                    ASSERT_TRUE(sameAsTaps(got, tapMean(taps)))
                        << "k " << k << ", n " << n << ", row " << y << ", column " << i;
                }
            }
            for (const Width width : widths) {
                const auto outs = blurred(width);
                for (std::size_t y = 0; y < outs.size(); ++y) {
                    EXPECT_TRUE(std::equal(outs[y].begin(), outs[y].end(), reference[y].begin(), sameBits))
                        << "columns, k " << k << ", n " << n << ", row " << y;
                }
            }
            // The one-plane forms: the same columns, and the rows of the transposed samples.
            std::vector<std::vector<float>> planeOuts(static_cast<std::size_t>(height), std::vector<float>(n));
            std::vector<float*> planeOut;
            for (auto& o : planeOuts) {
                planeOut.push_back(o.data());
            }
            ci::boxBlurPlaneColumns(in, planeOut, k, n);
            for (std::size_t y = 0; y < planeOuts.size(); ++y) {
                EXPECT_TRUE(std::equal(planeOuts[y].begin(), planeOuts[y].end(), reference[y].begin(), sameBits))
                    << "plane columns, k " << k << ", n " << n << ", row " << y;
            }
            std::vector<const float*> lines;
            std::vector<std::vector<float>> lineOuts(n, std::vector<float>(static_cast<std::size_t>(height)));
            std::vector<float*> lineOut;
            for (std::size_t i = 0; i < n; ++i) {
                lines.push_back(columns[i].data() + k);
                lineOut.push_back(lineOuts[i].data());
            }
            ci::boxBlurPlaneRows(lines, lineOut, k, height);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::int64_t y = 0; y < height; ++y) {
                    const std::vector<float> taps(columns[i].begin() + y,
                                                  columns[i].begin() + y + static_cast<std::int64_t>(window));
                    ASSERT_TRUE(sameAsTaps(lineOuts[i][static_cast<std::size_t>(y)], tapMean(taps)))
                        << "plane rows, k " << k << ", line " << i << ", sample " << y;
                }
            }
        }
    }
}

// A wide box over a picture with +∞, −∞ and NaN in it gives, over the whole picture and in
// tiles of 37 pixels, what both passes of taps give: the non-finite values where their windows
// reach and the finite mean beyond them.
TEST(Convolution, WideBoxAroundInfinitiesIsTheTapSumWholeAndInTiles) {
    constexpr std::int64_t width = 150, height = 110;
    constexpr int k = 9;
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(31);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<citest::Px> pixels(static_cast<std::size_t>(width * height));
    for (auto& p : pixels) {
        p = {unit(random), unit(random), unit(random), 1};
    }
    const auto at = [&](std::int64_t x, std::int64_t y) -> citest::Px& {
        return pixels[static_cast<std::size_t>(y * width + x)];
    };
    at(30, 40)[0] = inf;
    at(42, 40)[0] = -inf; // within one window of the +∞ along the row
    at(90, 70)[1] = std::nanf("");
    at(120, 20)[2] = -inf;
    at(20, 95)[3] = inf;
    const ci::Image image = citest::floatImage(width, height, pixels);
    const ci::Image box(ci::detail::makeSeparableConvolution("box", image.node(), ci::detail::boxWeights(k)));

    // Both passes of taps in double, transparent outside the picture.
    const std::int64_t outW = width + 2 * k, outH = height + 2 * k;
    const auto sample = [&](std::int64_t x, std::int64_t y, std::size_t c) {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0 : static_cast<double>(at(x, y)[c]);
    };
    std::vector<double> across(static_cast<std::size_t>(outW * (height + 0) * 4));
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = -k; x < width + k; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                double sum = 0;
                for (int j = -k; j <= k; ++j) {
                    sum += sample(x + j, y, c);
                }
                across[static_cast<std::size_t>((y * outW + x + k) * 4) + c] = sum / (2 * k + 1);
            }
        }
    }
    const auto expected = [&](std::int64_t x, std::int64_t y, std::size_t c) {
        double sum = 0;
        for (int j = -k; j <= k; ++j) {
            const std::int64_t row = y + j;
            sum += row < 0 || row >= height ? 0.0 : across[static_cast<std::size_t>((row * outW + x + k) * 4) + c];
        }
        return static_cast<float>(sum / (2 * k + 1));
    };
    const cg::Rect area{-static_cast<double>(k), -static_cast<double>(k), static_cast<double>(outW),
                        static_cast<double>(outH)};
    for (const int tile : {0, 37}) {
        ci::ContextOptions options;
        if (tile != 0) {
            options.tileSize = tile;
        }
        const ci::Context context(options);
        const citest::Pixels got = citest::renderFloat(context, box, area);
        std::size_t nonFinite = 0;
        for (std::int64_t y = -k; y < height + k; ++y) {
            for (std::int64_t x = -k; x < width + k; ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    const float v = got.at(x, y)[c];
                    ASSERT_TRUE(sameAsTaps(v, expected(x, y, c)))
                        << "tile " << tile << ", (" << x << ", " << y << ") channel " << c << ": " << v << " against "
                        << expected(x, y, c);
                    nonFinite += !std::isfinite(v);
                }
            }
        }
        // Each non-finite sample reaches a (2k + 1)² square, no further.
        EXPECT_GT(nonFinite, 4u * (2 * k + 1) * (2 * k + 1));
        EXPECT_LT(nonFinite, 6u * (2 * k + 1) * (2 * k + 1));
    }
}

// Samples on a grid of 2⁻¹² keep every running sum exact in double, wherever a tile starts
// it, so a box over them has one right answer to the bit: each row's mean taken to a float,
// those means summed down the column and taken to a float again. Odd sizes, radii from the
// shortest running sum to one wider than the picture, tiles from a whole render to ones
// shorter than the window (the row sums made just before the columns take them wrap round
// their rows), and zero patches (windows of only zeros give 0).
TEST(Convolution, WideBoxOverExactSamplesIsTheSameBitsInEveryTiling) {
    constexpr std::int64_t width = 53, height = 41;
    std::mt19937 random(43);
    std::vector<citest::Px> pixels(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            citest::Px& p = pixels[static_cast<std::size_t>(y * width + x)];
            const bool patch = (x > 30 && y < 12) || x < 3;
            for (float& c : p) {
                c = patch ? 0.0f : static_cast<float>(random() % 4097) / 4096.0f;
            }
        }
    }
    const ci::Image image = citest::floatImage(width, height, pixels);
    for (const int k : {4, 7, 30}) {
        const double w = ci::detail::boxWeights(k)[0];
        const std::int64_t outW = width + 2 * k, outH = height + 2 * k;
        // Row means over x − k … x + k for every output column, rows of the picture only.
        std::vector<float> across(static_cast<std::size_t>(outW * height * 4));
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = -k; x < width + k; ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (std::int64_t j = std::max<std::int64_t>(x - k, 0); j <= std::min(x + k, width - 1); ++j) {
                        sum += pixels[static_cast<std::size_t>(y * width + j)][c];
                    }
                    across[static_cast<std::size_t>((y * outW + x + k) * 4) + c] = static_cast<float>(sum * w);
                }
            }
        }
        const ci::Image box(ci::detail::makeSeparableConvolution("box", image.node(), ci::detail::boxWeights(k)));
        const cg::Rect area{-static_cast<double>(k), -static_cast<double>(k), static_cast<double>(outW),
                            static_cast<double>(outH)};
        for (const int tile : {0, 16, 37}) {
            ci::ContextOptions options;
            options.cacheIntermediates = false;
            if (tile != 0) {
                options.tileSize = tile;
            }
            const citest::Pixels got = citest::renderFloat(ci::Context(options), box, area);
            std::int64_t differing = 0, zeros = 0;
            for (std::int64_t y = -k; y < height + k; ++y) {
                for (std::int64_t x = -k; x < width + k; ++x) {
                    for (std::size_t c = 0; c < 4; ++c) {
                        double sum = 0;
                        for (std::int64_t r = std::max<std::int64_t>(y - k, 0); r <= std::min(y + k, height - 1); ++r) {
                            sum += across[static_cast<std::size_t>((r * outW + x + k) * 4) + c];
                        }
                        const float v = got.at(x, y)[c];
                        differing += std::bit_cast<std::uint32_t>(v) !=
                                     std::bit_cast<std::uint32_t>(static_cast<float>(sum * w));
                        zeros += v == 0;
                    }
                }
            }
            EXPECT_EQ(differing, 0) << "k " << k << ", tile " << tile;
            EXPECT_GT(zeros, 0) << "the surround is reached";
        }
    }
}

} // namespace

namespace {

// A 200 × 160 picture with what blurs go wrong on: noise of varying alpha, a flat opaque
// block, a single bright dot and transparent ground, on a transparent surround.
ci::Image gaussianScene(float farValue) {
    constexpr std::int64_t w = 200, h = 160;
    std::vector<citest::Px> pixels(static_cast<std::size_t>(w * h), citest::Px{0, 0, 0, 0});
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            citest::Px& p = pixels[static_cast<std::size_t>(y * w + x)];
            if (x < 90 && y < 100) {
                const float a = unit(random);
                p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
            } else if (x >= 110 && y >= 40) {
                p = {0.25f, 0.5f, 1, 1};
            }
        }
    }
    pixels[static_cast<std::size_t>(130 * w + 40)] = {farValue, 1, 1, 1};
    return citest::floatImage(w, h, pixels);
}

// The Gaussian by its taps out to `reach` σ, normalised over them.
ci::Image tapGaussian(const ci::Image& image, double sigma, double reach = 3) {
    const int k = static_cast<int>(std::ceil(reach * sigma));
    std::vector<double> w(static_cast<std::size_t>(k + 1));
    double sum = 0;
    for (int j = 0; j <= k; ++j) {
        w[static_cast<std::size_t>(j)] = std::exp(-(j * j) / (2 * sigma * sigma));
        sum += j == 0 ? w[0] : 2 * w[static_cast<std::size_t>(j)];
    }
    std::vector<float> taps(w.size());
    for (std::size_t j = 0; j < w.size(); ++j) {
        taps[j] = static_cast<float>(w[j] / sum);
    }
    return ci::Image(ci::detail::makeSeparableConvolution("taps", image.node(), taps));
}
ci::Image chosenGaussian(const ci::Image& image, double sigma) {
    return ci::Image(ci::detail::makeGaussianBlur("chosen", image.node(), sigma));
}

} // namespace

// The recursion stands in for the taps from its σ on. Over noise, hard edges, a flat block and
// a lone dot, at tile seams (small tiles) and by the transparent surround, it stays within half
// an 8-bit level of a Gaussian taken out to 6σ, and within a level and a half of the taps the
// blur keeps for small σ (cut at 3σ, which is most of the difference); it keeps the sum within
// the extent, the flat block's colour, and every level within those of the scene.
TEST(Convolution, RecursiveGaussianFollowsTheTaps) {
    const ci::Image scene = gaussianScene(1);
    ci::ContextOptions options;
    options.tileSize = 48;
    const ci::Context context(options);
    struct Reference {
        double reach, tolerance;
    };
    for (const double sigma : {ci::detail::kRecursiveGaussianMinimumSigma, 6.5, 10.0, 23.7, 60.0}) {
        const auto k = static_cast<double>(ci::detail::gaussianWeights(sigma).size() - 1);
        const cg::Rect area{-k, -k, 200 + 2 * k, 160 + 2 * k};
        const auto got = citest::renderFloat(context, chosenGaussian(scene, sigma), area);
        for (const Reference& reference : {Reference{6, 0.5 / 255}, Reference{3, 1.5 / 255}}) {
            SCOPED_TRACE(testing::Message() << "σ " << sigma << " against the taps to " << reference.reach << "σ");
            const auto expected = citest::renderFloat(context, tapGaussian(scene, sigma, reference.reach), area);
            double worst = 0, expectedSum = 0, gotSum = 0;
            for (std::size_t i = 0; i < got.data.size(); ++i) {
                worst = std::max(worst, static_cast<double>(std::abs(got.data[i] - expected.data[i])));
                expectedSum += expected.data[i];
                gotSum += got.data[i];
            }
            EXPECT_LT(worst, reference.tolerance);
            if (reference.reach == 3) { // the wider taps spread beyond the blur's extent
                EXPECT_NEAR(gotSum / expectedSum, 1, 2e-4);
            }
        }
        // Nothing leaves the levels of the scene: no alpha above 1, no component below 0.
        const auto [lowest, highest] = std::minmax_element(got.data.begin(), got.data.end());
        EXPECT_GE(*lowest, 0);
        EXPECT_LE(*highest, 1);
        // The middle of the flat block, 4.5σ and more from its edges where the block allows.
        if (sigma <= 10) {
            const auto inside = got.at(155, 100);
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(inside[c], (citest::Px{0.25f, 0.5f, 1, 1})[c], 1e-4) << c;
            }
        }
    }
}

// An infinity (the far value of distance maps) would turn the recursion's feedback into NaN,
// and a NaN would spread down the whole of every line it lies on: a tile that reads either takes
// the taps, bit for bit, and an infinity gives no NaN.
TEST(Convolution, RecursiveGaussianLeavesNonFiniteInputsToTheTaps) {
    for (const float farValue : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
        SCOPED_TRACE(farValue);
        const ci::Image scene = gaussianScene(farValue);
        const ci::Context context;
        const cg::Rect area{-40, -40, 280, 240};
        const auto expected = citest::renderFloat(context, tapGaussian(scene, 12), area);
        const auto got = citest::renderFloat(context, chosenGaussian(scene, 12), area);
        std::size_t differing = 0, nan = 0;
        for (std::int64_t y = 130 - 36; y <= 130 + 36; ++y) {
            for (std::int64_t x = 40 - 36; x <= 40 + 36; ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    differing += std::bit_cast<std::uint32_t>(got.at(x, y)[c]) !=
                                 std::bit_cast<std::uint32_t>(expected.at(x, y)[c]);
                }
            }
        }
        for (const float v : got.data) {
            nan += std::isnan(v);
        }
        EXPECT_EQ(differing, 0u);
        if (!std::isnan(farValue)) {
            EXPECT_EQ(nan, 0u);
        }
    }
}

// A box whose tile reads more than kBandedSourcePixels of source (radius 1000: 80 MB a tile)
// reads it in bands of rows, and gives the bits of the same box read whole in smaller tiles.
TEST(Convolution, AWideBoxReadInBandsGivesTheBitsOfASourceReadWhole) {
    constexpr std::int64_t k = 450;
    static_assert((128 + 2 * k) * (128 + 2 * k) > ci::detail::kBandedSourcePixels, "a 128 tile reads in bands");
    static_assert((64 + 2 * k) * (64 + 2 * k) <= ci::detail::kBandedSourcePixels, "a 64 tile reads whole");
    const ci::Image box(ci::detail::makeSeparableConvolution("box", gaussianScene(1).clampedToExtent().node(),
                                                             ci::detail::boxWeights(k)));
    const cg::Rect area{-60, -40, 256, 128};
    const auto render = [&](std::int64_t tile) {
        ci::ContextOptions options;
        options.cacheIntermediates = false;
        // One thread needs no more than two tiles, so the tiles stay as large as asked.
        options.maximumThreads = 1;
        options.tileSize = tile;
        return citest::renderFloat(ci::Context(options), box, area);
    };
    const auto whole = render(64), banded = render(128);
    ASSERT_EQ(whole.data.size(), banded.data.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.data.size(); ++i) {
        differing += std::bit_cast<std::uint32_t>(whole.data[i]) != std::bit_cast<std::uint32_t>(banded.data[i]);
    }
    EXPECT_EQ(differing, 0u);
    const auto [low, high] = std::minmax_element(whole.data.begin(), whole.data.end());
    EXPECT_LT(*low, *high) << "the box leaves the scene's levels apart";
}

// A tile of the recursion is the one-line recursion along every row of the tile's window, held
// to the window's levels, then down every column of that: line by line, whichever lines the
// kernel runs side by side. Odd sizes leave a line over. At σ 170 the window is past
// kBandedSourcePixels, read in bands of rows (twice: the levels first).
TEST(Convolution, RecursiveGaussianTileIsTheLineRecursionRowsThenColumns) {
    constexpr std::int64_t w = 37, h = 29;
    std::vector<citest::Px> pixels(static_cast<std::size_t>(w * h));
    std::mt19937 random(31);
    std::uniform_real_distribution<float> unit(0, 1);
    for (citest::Px& p : pixels) {
        const float a = unit(random);
        p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
    }
    for (const double sigma : {5.0, 170.0}) {
        const ci::detail::RecursiveGaussian g = ci::detail::recursiveGaussian(sigma);
        const auto k = static_cast<std::int64_t>(ci::detail::gaussianWeights(sigma).size() - 1);
        // The window: the image grown by k, transparent beyond it.
        const std::int64_t ww = w + 2 * k, wh = h + 2 * k;
        EXPECT_EQ(ww * wh > ci::detail::kBandedSourcePixels, sigma > 100) << "read in bands at σ 170 only";
        const auto window = [&](std::int64_t x, std::int64_t y, std::size_t c) {
            const std::int64_t ix = x - k, iy = y - k;
            return ix < 0 || iy < 0 || ix >= w || iy >= h ? 0.0f : pixels[static_cast<std::size_t>(iy * w + ix)][c];
        };
        float low[4], high[4];
        for (std::size_t c = 0; c < 4; ++c) {
            low[c] = high[c] = window(0, 0, c);
            for (std::int64_t y = 0; y < wh; ++y) {
                for (std::int64_t x = 0; x < ww; ++x) {
                    low[c] = std::min(low[c], window(x, y, c));
                    high[c] = std::max(high[c], window(x, y, c));
                }
            }
        }
        // One line of floats: the recursion at first … first + count − 1, over the response to ones.
        const auto line = [&](const std::vector<float>& in, std::int64_t count, std::size_t c) {
            const auto length = static_cast<std::int64_t>(in.size());
            std::vector<double> sum(static_cast<std::size_t>(count)), ones(static_cast<std::size_t>(count));
            const std::vector<float> one(in.size(), 1.0f);
            ci::detail::recursiveGaussianLine(g, in.data(), length, k, count, sum.data());
            ci::detail::recursiveGaussianLine(g, one.data(), length, k, count, ones.data());
            std::vector<float> out;
            for (std::int64_t i = 0; i < count; ++i) {
                const double v = sum[static_cast<std::size_t>(i)] * (1 / ones[static_cast<std::size_t>(i)]);
                out.push_back(
                    static_cast<float>(std::clamp(v, static_cast<double>(low[c]), static_cast<double>(high[c]))));
            }
            return out;
        };
        // Along the window's rows into `across` (the image's columns), then down its columns.
        std::vector<float> across(static_cast<std::size_t>(w * wh * 4));
        for (std::int64_t y = 0; y < wh; ++y) {
            for (std::size_t c = 0; c < 4; ++c) {
                std::vector<float> in;
                for (std::int64_t x = 0; x < ww; ++x) {
                    in.push_back(window(x, y, c));
                }
                const auto out = line(in, w, c);
                for (std::int64_t x = 0; x < w; ++x) {
                    across[static_cast<std::size_t>((y * w + x) * 4) + c] = out[static_cast<std::size_t>(x)];
                }
            }
        }
        std::vector<float> expected(static_cast<std::size_t>(w * h * 4));
        for (std::int64_t x = 0; x < w; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                std::vector<float> in;
                for (std::int64_t y = 0; y < wh; ++y) {
                    in.push_back(across[static_cast<std::size_t>((y * w + x) * 4) + c]);
                }
                const auto out = line(in, h, c);
                for (std::int64_t y = 0; y < h; ++y) {
                    expected[static_cast<std::size_t>((y * w + x) * 4) + c] = out[static_cast<std::size_t>(y)];
                }
            }
        }
        ci::ContextOptions one;
        one.tileSize = 4096;
        const auto got = citest::renderFloat(ci::Context(one), chosenGaussian(citest::floatImage(w, h, pixels), sigma),
                                             {0, 0, static_cast<double>(w), static_cast<double>(h)});
        int mismatches = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (got.data[i] != expected[i] && ++mismatches <= 3) {
                ADD_FAILURE() << "σ " << sigma << ", float " << i << ": " << got.data[i] << " for " << expected[i];
            }
        }
        EXPECT_EQ(mismatches, 0) << "σ " << sigma;
    }
}

// Every way of running the recursion's lines gives, for every line and component, the bits of
// the one-line recursion times the scale, held to the bounds: lines along rows (pixels next to
// each other) and down columns (a row apart, with pixels between the lines it must leave alone),
// blocks full and with a rest, lines shorter than the recursion's order, outputs from the first
// sample to the last, and alphas that vary, are one level (which the blocks leave out of their
// rows) or are zero throughout.
TEST(Convolution, EveryRecursiveLineWayGivesTheOneLineRecursionsBits) {
    enum class Alpha { varying, opaque, clear };
    struct Case {
        std::int64_t lines, length, first, count;
        bool down;
        Alpha alpha;
    };
    const Case cases[] = {
        {1, 40, 15, 10, false, Alpha::varying}, {2, 40, 0, 40, true, Alpha::varying},
        {31, 60, 15, 30, true, Alpha::opaque},  {32, 60, 15, 30, false, Alpha::opaque},
        {33, 60, 15, 30, true, Alpha::varying}, {70, 50, 5, 40, false, Alpha::opaque},
        {70, 50, 5, 40, true, Alpha::clear},    {5, 3, 1, 2, false, Alpha::opaque},
        {9, 2, 0, 2, true, Alpha::varying},     {65, 30, 29, 1, false, Alpha::clear},
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0, 1);
    for (const double sigma : {5.0, 37.0}) {
        const ci::detail::RecursiveGaussian g = ci::detail::recursiveGaussian(sigma);
        for (const Case& c : cases) {
            // The line l's sample r: pixel (l, r) of a grid a pixel wider than the lines, whose
            // last column is no line's and must stay as it is.
            const std::int64_t stride = 4 * (c.lines + 1);
            std::vector<float> in(static_cast<std::size_t>(stride * c.length));
            for (std::size_t i = 0; i < in.size(); ++i) {
                const bool isAlpha = i % 4 == 3;
                in[i] = !isAlpha || c.alpha == Alpha::varying ? unit(random) : c.alpha == Alpha::opaque ? 1.0f : 0.0f;
            }
            double bounds[8];
            for (std::size_t ch = 0; ch < 4; ++ch) {
                bounds[ch] = bounds[4 + ch] = in[ch];
                for (std::size_t i = ch; i < in.size(); i += 4) {
                    bounds[ch] = std::min(bounds[ch], static_cast<double>(in[i]));
                    bounds[4 + ch] = std::max(bounds[4 + ch], static_cast<double>(in[i]));
                }
            }
            std::vector<double> scale(static_cast<std::size_t>(c.count));
            for (double& s : scale) {
                s = 0.9 + 0.2 * unit(random);
            }
            // Pixel (l, r) of a grid laid out as the input's, transposed when the lines run down.
            const auto at = [&](std::int64_t l, std::int64_t r) {
                return static_cast<std::size_t>(c.down ? r * stride + 4 * l : l * 4 * c.length + 4 * r);
            };
            std::vector<float> laid(std::max(in.size(), static_cast<std::size_t>(4 * (c.lines + 1) * c.length)));
            for (std::int64_t l = 0; l <= c.lines; ++l) {
                for (std::int64_t r = 0; r < c.length; ++r) {
                    std::copy_n(in.begin() + r * stride + 4 * l, 4,
                                laid.begin() + static_cast<std::ptrdiff_t>(at(l, r)));
                }
            }
            std::vector<float> expected(laid.size(), -7.0f);
            for (std::int64_t l = 0; l < c.lines; ++l) {
                for (std::size_t ch = 0; ch < 4; ++ch) {
                    std::vector<float> line;
                    for (std::int64_t r = 0; r < c.length; ++r) {
                        line.push_back(laid[at(l, r) + ch]);
                    }
                    std::vector<double> sum(static_cast<std::size_t>(c.count));
                    ci::detail::recursiveGaussianLine(g, line.data(), c.length, c.first, c.count, sum.data());
                    for (std::int64_t i = 0; i < c.count; ++i) {
                        const double v = sum[static_cast<std::size_t>(i)] * scale[static_cast<std::size_t>(i)];
                        expected[at(l, i) + ch] = static_cast<float>(std::clamp(v, bounds[ch], bounds[4 + ch]));
                    }
                }
            }
            const std::ptrdiff_t line = c.down ? 4 : 4 * c.length, step = c.down ? stride : 4;
            for (const ci::detail::RecursiveLineWay way : ci::detail::recursiveLineWays()) {
                SCOPED_TRACE(testing::Message() << "σ " << sigma << ", way " << static_cast<int>(way) << ", " << c.lines
                                                << " lines of " << c.length << (c.down ? " down" : ""));
                std::vector<float> got(laid.size(), -7.0f);
                ci::detail::recursiveGaussianLines(way, g,
                                                   {laid.data(), line, step, got.data(), line, step, c.lines, c.length,
                                                    c.first, c.count, scale.data(), bounds});
                std::size_t differing = 0;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    differing += std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(expected[i]);
                }
                EXPECT_EQ(differing, 0u);
            }
        }
    }
}
