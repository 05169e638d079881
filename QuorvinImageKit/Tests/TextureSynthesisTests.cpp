#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis_p.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <tuple>
#include <vector>

namespace {

using namespace qiktest;

// Colour of a pixel given in raster coordinates (rows from the top) of an image over `extent`.
Px synthesisPixel(const qic::Image& image, const qic::IntegralRect& extent, std::int64_t x, std::int64_t y) {
    return pixel(image, static_cast<double>(extent.origin.x + x),
                 static_cast<double>(extent.origin.y + extent.size.height - 1 - y));
}

// One opaque pixel at raster (x, y) of a width × height strip at the origin.
ci::Image synthesisDot(ci::Color color, std::int64_t x, std::int64_t y, std::int64_t height) {
    return solid(color, {static_cast<double>(x), static_cast<double>(height - 1 - y), 1, 1});
}

struct RecordingProgress final : qtk::ProgressIndicator {
    double minimum = -1, maximum = -1, value = -1;
    [[nodiscard]] double minValue() const override { return minimum; }
    void setMinValue(double v) override { minimum = v; }
    [[nodiscard]] double maxValue() const override { return maximum; }
    void setMaxValue(double v) override { maximum = v; }
    [[nodiscard]] double doubleValue() const override { return value; }
    void setDoubleValue(double v) override { value = v; }
};

TEST(TextureSynthesisSchedule, PassesShrinkByTheFraction) {
    const struct {
        std::int64_t count;
        double fraction;
        std::vector<std::int64_t> passes;
    } cases[] = {
        {100, 0.667, {100, 66, 44, 29, 19, 12, 8, 5, 3, 2, 1}},
        {1, 0.667, {1}},
        {7, 0, {7}},
        {7, -0.5, {7}},
        {7, 1, {7}}, // would never end
        {7, std::nan(""), {7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qik::textureSynthesisPassSchedule(c.count, c.fraction), c.passes) << c.count << " " << c.fraction;
    }
}

TEST(TextureSynthesisOffsets, NearestFirstTiesInGenerationOrderOverTheWholeExtent) {
    const auto head = qik::textureSynthesisOffsets(3, 2, 100);
    ASSERT_EQ(head.size(), 15u) << "(2w − 1)(2h − 1)";
    const std::vector<qic::IntegralVector> first{{0, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, -1}};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), head.begin()));

    // Against every displacement generated dx outer, dy inner, stably sorted by length.
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{1, 9}, std::pair{23, 17}}) {
        std::vector<qic::IntegralVector> all;
        for (std::int64_t dx = 1 - w; dx <= w - 1; ++dx) {
            for (std::int64_t dy = 1 - h; dy <= h - 1; ++dy) {
                all.emplace_back(dx, dy);
            }
        }
        std::stable_sort(all.begin(), all.end(),
                         [](auto a, auto b) { return a.dx * a.dx + a.dy * a.dy < b.dx * b.dx + b.dy * b.dy; });
        EXPECT_EQ(qik::textureSynthesisOffsets(w, h, all.size() + 5), all) << w << " × " << h;
    }
    // The largest page: only what is asked for is made.
    EXPECT_EQ(qik::textureSynthesisOffsets(32767, 32767, 5).size(), 5u);
}

TEST(TextureSynthesis, RefusesWhatCannotBeFilled) {
    const ci::Image source = solid({1, 0, 0, 1}, {0, 0, 16, 8});
    const ci::Image hole = solid({1, 1, 1, 1}, {10, 2, 3, 3});
    qik::TextureSynthesis synthesis({0, 0, 16, 8});
    const auto run = [&](const qic::Image& src, const cg::Rect& extent, std::optional<qic::Image> sourceMask,
                         std::optional<qic::Image> mask) {
        return failure([&] {
            (void)synthesis.createTexture(src, extent, sourceMask, qic::Image::image(source), mask, 8, nullptr);
        });
    };
    const struct {
        const char* what;
        int code;
        int got;
    } cases[] = {
        {"nothing to fill", 360,
         run(qic::Image::image(source), source.extent(), {}, qic::Image::mask(ci::Image::black()))},
        {"no usable source pixel", 361,
         run(qic::Image::image(source), source.extent(), qic::Image::mask(ci::Image::black()), qic::Image::mask(hole))},
        {"transparent source", 361,
         run(qic::Image::image(ci::Image::clear()), source.extent(), {}, qic::Image::mask(hole))},
        {"infinite source extent", 701,
         run(qic::Image::image(source), cg::Rect::infinite(), {}, qic::Image::mask(hole))},
        {"empty source extent", 701, run(qic::Image::image(source), {3, 3, 0, 5}, {}, qic::Image::mask(hole))},
        {"source mask without the mask intent", 701,
         run(qic::Image::image(source), source.extent(), qic::Image::image(hole), qic::Image::mask(hole))},
        {"destination mask without the mask intent", 701,
         run(qic::Image::image(source), source.extent(), {}, qic::Image::image(hole))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.code) << c.what;
    }
    qik::TextureSynthesis empty({0, 0, 0, 4});
    EXPECT_EQ(
        failure([&] { (void)empty.createTexture(qic::Image::image(source), source.extent(), {}, {}, {}, 8, nullptr); }),
        701);
    // Still usable after the failures.
    EXPECT_EQ(run(qic::Image::image(source), source.extent(), {}, qic::Image::mask(hole)), 0);
}

// A striped source, a destination with a hole: the result covers the output extent, keeps
// the destination outside the hole, and each filled pixel is the pixel its map entry names.
TEST(TextureSynthesis, FilledPixelsAreTheirSourcePixelsAndTheRestStays) {
    const qic::IntegralRect extent{4, 2, 24, 16};
    ci::Image stripes = solid({0.1f, 0.2f, 0.9f, 1}, {0, 0, 40, 30});
    for (int x = 0; x < 40; x += 3) {
        stripes = solid({0.9f, 0.6f, 0.1f, 0.8f}, {static_cast<double>(x), 0, 1, 30}).compositedOver(stripes);
    }
    ci::Image gradient = solid({0, 0, 0, 1}, {4, 2, 24, 16});
    for (int x = 5; x < 28; ++x) {
        const float level = static_cast<float>(x) / 28;
        gradient = solid({level, 1 - level, 0.5f, 1}, {static_cast<double>(x), 2, 1, 16}).compositedOver(gradient);
    }
    const ci::Image hole = solid({1, 1, 1, 1}, {10, 6, 6, 5});
    for (const int depth : {8, 16}) {
        qik::TextureSynthesis synthesis(extent);
        const qic::Image out =
            synthesis.createTexture(qic::Image::image(stripes), {0, 0, 40, 30}, std::nullopt,
                                    qic::Image::image(gradient), qic::Image::mask(hole), depth, nullptr);
        EXPECT_EQ(out.extent(), extent.cgRect()) << depth;
        const auto sources = synthesis.pixelSources();
        ASSERT_EQ(sources.size(), 24u * 16u);
        for (std::int64_t y = 0; y < 16; ++y) {
            for (std::int64_t x = 0; x < 24; ++x) {
                const double px = static_cast<double>(extent.origin.x + x);
                const double py = static_cast<double>(extent.origin.y + 15 - y);
                const bool inHole = px >= 10 && px < 16 && py >= 6 && py < 11;
                const auto& s = sources[static_cast<std::size_t>(y * 24 + x)];
                if (!inHole) {
                    EXPECT_FALSE(s.has_value());
                    expectPixelNear(pixel(out, px, py), pixel(gradient, px, py));
                    continue;
                }
                ASSERT_TRUE(s.has_value()) << x << "," << y;
                // Source raster rows from the top of its 30-row extent.
                expectPixelNear(pixel(out, px, py),
                                pixel(stripes, static_cast<double>(s->x), static_cast<double>(29 - s->y)));
            }
        }
    }
}

// Deeper documents get the source's colour at their depth, not its 8-bit rounding.
TEST(TextureSynthesis, SixteenBitFillsKeepTheFullColour) {
    const ci::Color fine{0.5012f, 0.2496f, 0.7503f, 1};
    const ci::Image source = solid(fine, {0, 0, 8, 8});
    const ci::Image hole = solid({1, 1, 1, 1}, {2, 2, 3, 3});
    for (const int depth : {8, 16}) {
        qik::TextureSynthesis synthesis({0, 0, 8, 8});
        const qic::Image out =
            synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt, qic::Image::image(source),
                                    qic::Image::mask(hole), depth, nullptr);
        const Px p = pixel(out, 3, 3);
        const float tolerance = depth == 8 ? 1.0f / 255 : 2.0f / 65535;
        expectPixelNear(p, {float(fine.red), float(fine.green), float(fine.blue), 1}, tolerance);
        if (depth == 8) {
            EXPECT_GT(std::abs(p[0] - float(fine.red)), 2.0f / 65535) << "8 bits round";
        }
    }
}

TEST(TextureSynthesis, NeighboursCandidatesAndTheMap) {
    // A 8 × 1 strip: x = 1 … 6 blue, x = 7 red, x = 0 to fill; the source 4 × 1 is red,
    // green, yellow, blue. The nearest known neighbour of x = 0 is x = 1 (blue, so yellow
    // matches: its right neighbour is blue) or, wrapping, x = 7 (red, so green matches).
    const ci::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, yellow{1, 1, 0, 1}, blue{0, 0, 1, 1};
    const ci::Image source = solid(yellow, {2, 0, 1, 1})
                                 .compositedOver(solid(blue, {3, 0, 1, 1}))
                                 .compositedOver(solid(green, {1, 0, 1, 1}))
                                 .compositedOver(solid(red, {0, 0, 1, 1}));
    const ci::Image destination = solid(red, {7, 0, 1, 1}).compositedOver(solid(blue, {1, 0, 6, 1}));
    const ci::Image first = solid({1, 1, 1, 1}, {0, 0, 1, 1});
    for (const bool tileable : {false, true}) {
        qik::TextureSynthesis synthesis({0, 0, 8, 1});
        synthesis.tileable = tileable;
        synthesis.maxPatchNeighbors = 0; // still the nearest one
        const qic::Image out =
            synthesis.createTexture(qic::Image::image(source), {0, 0, 4, 1}, std::nullopt,
                                    qic::Image::image(destination), qic::Image::mask(first), 8, nullptr);
        expectPixelNear(pixel(out, 0, 0), tileable ? Px{0, 1, 0, 1} : Px{1, 1, 0, 1});
        ASSERT_TRUE(synthesis.pixelSources()[0].has_value());
        EXPECT_EQ(synthesis.pixelSources()[0]->x, tileable ? 1 : 2);
    }

    // No random search: a pixel whose neighbours have no source (known from the destination)
    // or that has no neighbour at all stays transparent with an empty entry.
    for (const bool withDestination : {false, true}) {
        qik::TextureSynthesis synthesis({0, 0, 8, 1});
        synthesis.randomSearchesCount = 0;
        const qic::Image out =
            synthesis.createTexture(qic::Image::image(source), {0, 0, 4, 1}, std::nullopt,
                                    withDestination ? std::optional(qic::Image::image(destination)) : std::nullopt,
                                    qic::Image::mask(first), 8, nullptr);
        EXPECT_EQ(pixel(out, 0, 0)[3], 0) << withDestination;
        EXPECT_FALSE(synthesis.pixelSources()[0].has_value());
    }
}

// Where every candidate scores the same, the neighbour's source stays ahead of the random
// ones: x = 3 and 4 of a strip between grey pixels take colour from a one-colour row, and the
// one visited second continues the patch of the first (its source one column on), whichever
// it is, unless that patch runs off the row.
TEST(TextureSynthesis, ANeighboursSourceKeepsItsPlaceOnEqualScores) {
    constexpr int row = 64;
    const ci::Image source = solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, row, 1});
    const ci::Image destination = solid({0.8f, 0.8f, 0.8f, 1}, {0, 0, 8, 1});
    const ci::Image cut = solid({0, 0, 0, 1}, {3, 0, 2, 1}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 8, 1}));
    const ci::Image spot = solid({1, 1, 1, 1}, {3, 0, 2, 1});
    qik::TextureSynthesis synthesis({0, 0, 8, 1});
    synthesis.maxPatchNeighbors = 2;
    for (int run = 0; run < 20; ++run) {
        (void)synthesis.createTexture(qic::Image::image(source), {0, 0, row, 1}, std::nullopt,
                                      qic::Image::image(qic::masked(destination, cut)), qic::Image::mask(spot), 8,
                                      nullptr);
        const auto sources = synthesis.pixelSources();
        ASSERT_TRUE(sources[3].has_value() && sources[4].has_value()) << run;
        const std::int64_t left = sources[3]->x, right = sources[4]->x;
        const bool nearAnEnd = std::min(left, right) < 2 || std::max(left, right) > row - 3;
        EXPECT_TRUE(right - left == 1 || nearAnEnd) << run << ": " << left << ", " << right;
    }
}

// The memory of a run's source is kept for the next one: what the next source leaves clear
// must be clear, not the last source's pixels. (A pixel may come out clear itself: a candidate
// from a neighbour's source need not be usable.)
TEST(TextureSynthesis, ANewSourceLeavesNothingOfTheLastOne) {
    qik::TextureSynthesis synthesis({0, 0, 16, 16});
    const ci::Image everywhere = solid({0.9f, 0.1f, 0.1f, 1}, {0, 0, 64, 64});
    const ci::Image corner = solid({0.1f, 0.1f, 0.9f, 1}, {0, 0, 4, 4});
    for (const ci::Image* source : {&everywhere, &corner}) {
        const qic::Image out = synthesis.createTexture(qic::Image::image(*source), {0, 0, 64, 64}, std::nullopt,
                                                       std::nullopt, std::nullopt, 8, nullptr);
        const Px expected = source == &corner ? Px{0.1f, 0.1f, 0.9f, 1} : Px{0.9f, 0.1f, 0.1f, 1};
        int coloured = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const Px p = pixel(out, x, y);
                if (p[3] != 0 || source == &everywhere) {
                    expectPixelNear(p, expected);
                    ++coloured;
                }
            }
        }
        EXPECT_GT(coloured, 0);
    }
}

TEST(TextureSynthesis, ASecondRunStartsFromAnEmptyMapAndNoDestinationStartsTransparent) {
    const ci::Image source = solid({0.3f, 0.6f, 0.2f, 1}, {0, 0, 12, 12});
    qik::TextureSynthesis synthesis({0, 0, 12, 12});
    (void)synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt, std::nullopt, std::nullopt,
                                  8, nullptr);
    for (const auto& s : synthesis.pixelSources()) {
        EXPECT_TRUE(s.has_value()) << "every pixel filled, the first from a random candidate";
    }
    const qic::Image out =
        synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt, std::nullopt,
                                qic::Image::mask(synthesisDot({1, 1, 1, 1}, 5, 5, 12)), 8, nullptr);
    const auto sources = synthesis.pixelSources();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i].has_value(), i == 5 * 12 + 5) << i;
    }
    EXPECT_EQ(synthesisPixel(out, {0, 0, 12, 12}, 0, 0)[3], 0) << "outside the mask, no destination";
    expectPixelNear(synthesisPixel(out, {0, 0, 12, 12}, 5, 5), {0.3f, 0.6f, 0.2f, 1});
}

// Sampling from the raster it fills: the hole's pixels come from around it.
TEST(TextureSynthesis, FillsAHoleOfTheSourceFromAroundIt) {
    ci::Image checks = solid({0.2f, 0.2f, 0.2f, 1}, {0, 0, 32, 32});
    for (int y = 0; y < 32; y += 2) {
        checks = solid({0.8f, 0.8f, 0.8f, 1}, {0, static_cast<double>(y), 32, 1}).compositedOver(checks);
    }
    const ci::Image hole = solid({1, 1, 1, 1}, {12, 12, 6, 6});
    const ci::Image keep = solid({0, 0, 0, 1}, {12, 12, 6, 6}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 32, 32}));
    const ci::Image holed = qic::masked(checks, keep);
    qik::TextureSynthesis synthesis({0, 0, 32, 32});
    const qic::Image image = qic::Image::image(holed);
    const qic::Image out =
        synthesis.createTexture(image, {0, 0, 32, 32}, std::nullopt, image, qic::Image::mask(hole), 8, nullptr);
    for (int y = 12; y < 18; ++y) {
        for (int x = 12; x < 18; ++x) {
            const Px p = pixel(out, x, y);
            EXPECT_EQ(p[3], 1) << x << "," << y;
            EXPECT_TRUE(std::abs(p[0] - 0.2f) < 0.01f || std::abs(p[0] - 0.8f) < 0.01f) << x << "," << y;
        }
    }
}

// A repair that leaves out what it replaces: the blemish under the mask is neither context
// nor a candidate, though the source is given as it is; outside the mask nothing changes
// and the result still covers the whole extent.
TEST(TextureSynthesis, MaskedPixelsCanStartUnknown) {
    ci::Image stripes = solid({0.2f, 0.2f, 0.2f, 1}, {0, 0, 32, 32});
    for (int y = 0; y < 32; y += 2) {
        stripes = solid({0.6f, 0.6f, 0.6f, 1}, {0, static_cast<double>(y), 32, 1}).compositedOver(stripes);
    }
    const cg::Rect spot{12, 12, 6, 6};
    const ci::Image blemished = solid({1, 0, 0, 1}, spot).compositedOver(stripes);
    const qic::Image image = qic::Image::image(blemished);
    qik::TextureSynthesis synthesis({0, 0, 32, 32});
    const qic::Image out =
        synthesis.createTexture(image, {0, 0, 32, 32}, std::nullopt, image, qic::Image::mask(solid({1, 1, 1, 1}, spot)),
                                8, nullptr, nullptr, true);
    EXPECT_EQ(out.extent(), (cg::Rect{0, 0, 32, 32}));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Px p = pixel(out, x, y);
            if (spot.contains({x + 0.5, y + 0.5})) {
                EXPECT_EQ(p[3], 1) << x << "," << y;
                EXPECT_LT(std::abs(p[0] - p[1]), 0.01f) << "no red copied, at " << x << "," << y;
            } else {
                expectPixelNear(p, pixel(blemished, x, y));
            }
        }
    }
}

// Random candidates are drawn among the usable source pixels only, also where these come in
// many runs between clear columns: a one-pixel fill without known neighbours takes the
// first candidate drawn, which must be opaque and be where the map says.
TEST(TextureSynthesis, RandomCandidatesAreUsablePixelsOfAPatchySource) {
    constexpr int w = 400, h = 30;
    // Clear columns cut out of the source: masked by a mask that is black there.
    ci::Image keep = solid({1, 1, 1, 1}, {0, 0, w, h});
    for (int x = 0; x < w; x += 20) {
        keep = solid({0, 0, 0, 1}, {static_cast<double>(x), 0, 1, h}).compositedOver(keep);
    }
    const ci::Image patchy = qic::masked(solid({0.1f, 0.5f, 0.9f, 1}, {0, 0, w, h}), keep);
    qik::TextureSynthesis synthesis({0, 0, 4, 4});
    const qic::Image dot = qic::Image::mask(synthesisDot({1, 1, 1, 1}, 1, 1, 4));
    int columnsHit = 0;
    for (int run = 0; run < 300; ++run) {
        const qic::Image out = synthesis.createTexture(qic::Image::image(patchy), {0, 0, w, h}, std::nullopt,
                                                       std::nullopt, dot, 8, nullptr);
        const auto chosen = synthesis.pixelSources()[1 * 4 + 1];
        ASSERT_TRUE(chosen.has_value()) << run;
        columnsHit += chosen->x % 20 == 0;
        EXPECT_EQ(synthesisPixel(out, {0, 0, 4, 4}, 1, 1)[3], 1) << run << ": " << chosen->x << "," << chosen->y;
    }
    EXPECT_EQ(columnsHit, 0);
}

// Without known neighbours the first random candidate is taken: over many runs each usable
// source pixel is that candidate about as often as any other.
TEST(TextureSynthesis, RandomCandidatesAreDrawnUniformly) {
    const ci::Image row = solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 8, 1});
    qik::TextureSynthesis synthesis({0, 0, 3, 3});
    const qic::Image dot = qic::Image::mask(synthesisDot({1, 1, 1, 1}, 1, 1, 3));
    std::array<int, 8> counts{};
    constexpr int runs = 1600;
    for (int run = 0; run < runs; ++run) {
        (void)synthesis.createTexture(qic::Image::image(row), {0, 0, 8, 1}, std::nullopt, std::nullopt, dot, 8,
                                      nullptr);
        const auto chosen = synthesis.pixelSources()[1 * 3 + 1];
        ASSERT_TRUE(chosen.has_value() && chosen->x >= 0 && chosen->x < 8 && chosen->y == 0) << run;
        ++counts[static_cast<std::size_t>(chosen->x)];
    }
    for (std::size_t x = 0; x < counts.size(); ++x) {
        // 200 expected; six standard deviations either side.
        EXPECT_GT(counts[x], 120) << x;
        EXPECT_LT(counts[x], 280) << x;
    }
}

// Opaque 8-bit noise over diagonal bands, the same for every run of the tests.
ci::Image bandedNoise(std::int64_t width, std::int64_t height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(11);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const int band = ((x + y) / 7) % 2 == 0 ? 150 : 90;
            const auto jitter = [&] { return static_cast<int>(random() % 41) - 20; };
            std::uint8_t* p = pixels.data() + 4 * static_cast<std::size_t>(y * width + x);
            p[0] = static_cast<std::uint8_t>(band + jitter());
            p[1] = static_cast<std::uint8_t>(band / 2 + 40 + jitter());
            p[2] = static_cast<std::uint8_t>(60 + jitter());
            p[3] = 255;
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), static_cast<std::size_t>(width) * 4, width, height,
                                 ci::Format::RGBA8);
}

// Sets the seed of the runs for a scope.
class PinnedSynthesisSeed {
public:
    explicit PinnedSynthesisSeed(std::uint64_t seed) { qik::detail::setTextureSynthesisSeedForTesting(seed); }
    ~PinnedSynthesisSeed() { qik::detail::setTextureSynthesisSeedForTesting(std::nullopt); }
    PinnedSynthesisSeed(const PinnedSynthesisSeed&) = delete;
    PinnedSynthesisSeed& operator=(const PinnedSynthesisSeed&) = delete;
};

// A spot repaired on a page as the spot removal asks for it, with a seed: every filled
// pixel's colour goes into a checksum pinned from the runs before any of the search's work
// was reordered, so that reordering it can be shown to choose the same. One page small, one
// large enough to be read from far apart in memory.
TEST(TextureSynthesis, ASeededRepairChoosesAsBefore) {
    struct Case {
        std::int64_t width, height, spot;
        std::uint64_t seed, checksum;
    };
    for (const Case& c : {Case{300, 200, 24, 5, 0xf36e6c519f698c11}, Case{3200, 2800, 40, 7, 0xf632c1508a786243}}) {
        const PinnedSynthesisSeed pinned(c.seed);
        const qic::Image page = qic::Image::image(bandedNoise(c.width, c.height));
        const cg::Rect all{0, 0, static_cast<double>(c.width), static_cast<double>(c.height)};
        const cg::Rect spot{static_cast<double>(c.width / 2), static_cast<double>(c.height / 2),
                            static_cast<double>(c.spot), static_cast<double>(c.spot)};
        qik::TextureSynthesis synthesis({0, 0, c.width, c.height});
        const qic::Image out =
            synthesis.createTexture(page, all, std::nullopt, page, qic::Image::mask(ci::Image::white().cropped(spot)),
                                    8, nullptr, nullptr, true);
        std::vector<std::uint8_t> filled(static_cast<std::size_t>(c.spot * c.spot * 4));
        ci::Context().render(out.ciImage(), spot,
                             ci::RenderDestination::memory(filled.data(), c.spot, c.spot,
                                                           static_cast<std::size_t>(c.spot) * 4, ci::Format::RGBA8));
        std::uint64_t checksum = 14695981039346656037u; // 64-bit FNV-1a
        for (const std::uint8_t v : filled) {
            checksum = (checksum ^ v) * 1099511628211u;
        }
        EXPECT_EQ(checksum, c.checksum) << c.width << " x " << c.height << ", " << std::hex << checksum;
        for (std::size_t i = 3; i < filled.size(); i += 4) {
            ASSERT_EQ(filled[i], 255) << c.width << " x " << c.height << ": every pixel filled";
        }
    }
}

class PinnedSynthesisCores {
public:
    explicit PinnedSynthesisCores(unsigned cores) { qik::detail::setTextureSynthesisCoresForTesting(cores); }
    ~PinnedSynthesisCores() { qik::detail::setTextureSynthesisCoresForTesting(std::nullopt); }
    PinnedSynthesisCores(const PinnedSynthesisCores&) = delete;
    PinnedSynthesisCores& operator=(const PinnedSynthesisCores&) = delete;
};

// A page large enough to be read from far apart in memory, of three levels a channel so that
// many candidates score alike, cut by clear lines so that its usable pixels come in many runs,
// some of them across the places where a page is split to be read on several cores: a seeded
// repair chooses every source as on one core, and each is a usable pixel outside the spot.
TEST(TextureSynthesis, ASeededRepairChoosesTheSameOnAnyNumberOfCores) {
    constexpr std::int64_t width = 3100, height = 3000, spot = 40;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(17);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + 4 * (y * width + x);
            if (x % 97 == 5 || y % 89 == 3 || (y * width + x) % 1048573 < 7) {
                std::fill_n(p, 4, std::uint8_t{0});
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(60 * (1 + random() % 3));
            }
            p[3] = 255;
        }
    }
    const qic::Image page = qic::Image::image(ci::Image::fromBitmap(
        std::as_bytes(std::span(pixels)), static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8));
    const cg::Rect all{0, 0, width, height};
    const cg::Rect hole{width / 2, height / 2, spot, spot};
    const auto repair = [&](unsigned cores) {
        const PinnedSynthesisSeed pinned(3);
        const PinnedSynthesisCores spread(cores);
        qik::TextureSynthesis synthesis({0, 0, width, height});
        const qic::Image out =
            synthesis.createTexture(page, all, std::nullopt, page, qic::Image::mask(ci::Image::white().cropped(hole)),
                                    8, nullptr, nullptr, true);
        std::vector<std::uint8_t> filled(static_cast<std::size_t>(spot * spot * 4));
        ci::Context().render(out.ciImage(), hole,
                             ci::RenderDestination::memory(filled.data(), spot, spot,
                                                           static_cast<std::size_t>(spot) * 4, ci::Format::RGBA8));
        return std::pair(synthesis.pixelSources(), filled);
    };
    const auto [sources, filled] = repair(1);
    // Rows from the top in both the map and the pixels.
    const std::int64_t holeTop = height - static_cast<std::int64_t>(hole.maxY());
    for (std::int64_t y = holeTop; y < holeTop + spot; ++y) {
        for (std::int64_t x = width / 2; x < width / 2 + spot; ++x) {
            const auto& s = sources[static_cast<std::size_t>(y * width + x)];
            ASSERT_TRUE(s.has_value()) << x << ", " << y;
            const bool inHole =
                s->x >= width / 2 && s->x < width / 2 + spot && s->y >= holeTop && s->y < holeTop + spot;
            EXPECT_FALSE(inHole) << x << ", " << y;
            EXPECT_EQ(pixels[static_cast<std::size_t>(4 * (s->y * width + s->x) + 3)], 255) << x << ", " << y;
        }
    }
    for (const unsigned cores : {2u, 3u, 4u}) {
        const auto [spreadSources, spreadFilled] = repair(cores);
        EXPECT_TRUE(spreadSources == sources) << cores << " cores";
        EXPECT_EQ(spreadFilled, filled) << cores << " cores";
    }
}

TEST(TextureSynthesis, ProgressAndCancellation) {
    const ci::Image source = solid({0.3f, 0.6f, 0.2f, 1}, {0, 0, 40, 40});
    const ci::Image hole = solid({1, 1, 1, 1}, {0, 0, 40, 30}); // 1200 pixels
    qik::TextureSynthesis synthesis({0, 0, 40, 40});
    RecordingProgress progress;
    (void)synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt, qic::Image::image(source),
                                  qic::Image::mask(hole), 8, &progress);
    dispatch::drainMain();
    std::int64_t total = 0;
    for (const auto n : qik::textureSynthesisPassSchedule(1200, 0.667)) {
        total += n;
    }
    EXPECT_EQ(progress.minimum, 0);
    EXPECT_EQ(progress.maximum, static_cast<double>(total));
    EXPECT_EQ(progress.value, static_cast<double>(total / 1000 * 1000)) << "posted every 1000 visits";

    const qtk::CancellationToken token;
    token.cancel();
    EXPECT_THROW((void)synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt,
                                               qic::Image::image(source), qic::Image::mask(hole), 8, nullptr, &token),
                 qtk::CancellationError);
    dispatch::drainMain();
}

} // namespace
