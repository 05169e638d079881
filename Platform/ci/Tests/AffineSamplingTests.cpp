#include "Platform/ci/AffineSampling_p.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using ci::detail::AffineSampling;
using ci::detail::Buffer;
using ci::detail::IRect;
using ci::lanes::Width;

// A source of premultiplied pixels over rect, mostly ordinary, with a sprinkling of the
// values whose sums the kernels must not reorder: NaN, ±∞, −0, subnormals.
struct AffineSource {
    IRect rect;
    std::vector<float> pixels;
    [[nodiscard]] Buffer buffer() { return {pixels.data(), rect.w * 4, rect}; }
};

AffineSource affineSource(const IRect& rect, bool withEdgeValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] = {nan, inf, -inf, -0.0f, 1e-40f, 1.0000001f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    AffineSource s{rect, std::vector<float>(static_cast<std::size_t>(rect.area()) * 4)};
    for (std::size_t i = 0; i < s.pixels.size(); i += 4) {
        const float a = random() % 5 == 0 ? (random() % 2 == 0 ? 0.0f : 1.0f) : unit(random);
        for (int c = 0; c < 3; ++c) {
            s.pixels[i + c] = unit(random) * a;
        }
        s.pixels[i + 3] = a;
        if (withEdgeValues && random() % 23 == 0) {
            s.pixels[i + random() % 4] = edges[random() % std::size(edges)];
        }
    }
    return s;
}

std::vector<float> affineSampled(const AffineSampling& sampling, AffineSource& source, const IRect& out, Width w) {
    std::vector<float> pixels(static_cast<std::size_t>(out.area()) * 4, 12345.0f);
    ci::detail::affineSampleRows(sampling, source.buffer(), {pixels.data(), out.w * 4, out}, w);
    return pixels;
}

// Bit for bit, except that any NaN matches any NaN (its sign and payload follow from which
// operand the processor passes on).
int affineMismatches(const std::vector<float>& expected, const std::vector<float>& actual, const IRect& out,
                     const std::string& what) {
    int faults = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool same = (std::isnan(expected[i]) && std::isnan(actual[i])) ||
                          std::bit_cast<std::uint32_t>(expected[i]) == std::bit_cast<std::uint32_t>(actual[i]);
        if (!same && ++faults <= 3) {
            const auto pixel = static_cast<std::int64_t>(i / 4);
            ADD_FAILURE() << what << ": pixel (" << out.x + pixel % out.w << ", " << out.y + pixel / out.w
                          << ") component " << i % 4 << " is " << actual[i] << ", reference " << expected[i];
        }
    }
    return faults;
}

cg::AffineTransform affineRotation(double degrees, double cx, double cy) {
    const double t = degrees * 3.141592653589793 / 180;
    const double c = std::cos(t), s = std::sin(t);
    return {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
}

struct AffineCase {
    std::string name;
    cg::AffineTransform inverse;
};

// Inverse transforms of the kinds the editor places layers with, and the awkward ones.
std::vector<AffineCase> affineCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"rotation 10°", affineRotation(10, 30, 20)},
        {"rotation 12.5°", affineRotation(12.5, 31.5, 18.25)},
        {"rotation 45°", affineRotation(45, 0, 0)},
        {"rotation 90° and a hair", affineRotation(90.0001, 25, 25)},
        {"rotation 180°", affineRotation(180, 30.5, 20.5)},
        {"horizontal flip, half a pixel off", {-1, 0, 0, 1, 60.5, 0}},
        {"vertical flip", {1, 0, 0, -1, 0, 40}},
        {"skew", {1, 0, 0.35, 1, -4, 0}},
        {"skew both ways and scale", {0.8, 0.2, -0.3, 1.4, 3.25, -2.75}},
        {"enlargement", {0.4, 0, 0, 0.4, 1.3, 2.1}},
        {"reduction", {2.7, 0, 0, 1.9, -3, 1}},
        // Quarter and half pixels: weights of exactly zero, whose taps are left out.
        {"quarter-pixel shift", {1, 0, 0, 1, 0.25, 0.5}},
        {"half-pixel grid", {0.5, 0, 0, 0.5, 0, 0}},
        {"far away", {1, 0, 0, 1, 3e9, -5e12}},
        {"positions not a number", {1, 0, 0, 1, nan, 0}},
        {"infinite scale", {std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0}},
    };
}

TEST(AffineSampling, RowKernelsGiveTheReferencesBitsForEveryTransformAndSampling) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    if (widths.empty()) {
        GTEST_SKIP() << "no row kernels on this processor";
    }
    // The output reaches beyond the source's image on every side, so groups cross its edges,
    // and its width leaves a rest of pixels after whole groups.
    const IRect out{-23, -17, 131, 97};
    for (const bool edgeValues : {false, true}) {
        AffineSource source = affineSource({-7, 5, 67, 45}, edgeValues);
        for (const auto& c : affineCases()) {
            for (const auto sampling : {ci::Sampling::linear, ci::Sampling::nearest}) {
                const AffineSampling s{c.inverse, sampling};
                const std::vector<float> expected = affineSampled(s, source, out, Width::reference);
                for (const Width w : widths) {
                    const std::string what = c.name + (sampling == ci::Sampling::linear ? ", linear" : ", nearest") +
                                             (w == Width::four ? ", four lanes" : ", eight lanes") +
                                             (edgeValues ? ", NaN and infinities in the source" : "");
                    EXPECT_EQ(affineMismatches(expected, affineSampled(s, source, out, w), out, what), 0) << what;
                }
            }
        }
    }
}

std::vector<float> affineGreySampled(const AffineSampling& sampling, const ci::detail::GreyRows& grey, const IRect& out,
                                     Width w) {
    std::vector<float> pixels(static_cast<std::size_t>(out.area()) * 4, 12345.0f);
    ci::detail::affineSampleGrey(sampling, grey, {pixels.data(), out.w * 4, out}, w);
    return pixels;
}

// Opaque grey marked as such sums one channel where a group's pixels lie side by side and the
// four-channel kernel's bits must come out all the same: fractional and whole shifts, zero
// weights, groups across the source's edges, NaN, infinities and −0 in the grey, and
// transforms that are not shifts (which take the four-channel path). The grey alone (a cached
// tile of one channel) gives those bits too, on every width.
TEST(AffineSampling, OpaqueGreySumsOneChannelWithTheFourChannelBits) {
    const std::vector<Width> widths = citest::laneWidthsBesideTheReference();
    if (widths.empty()) {
        GTEST_SKIP() << "no row kernels on this processor";
    }
    const IRect out{-23, -17, 131, 97};
    for (const bool edgeValues : {false, true}) {
        AffineSource source = affineSource({-7, 5, 67, 45}, edgeValues);
        for (std::size_t i = 0; i < source.pixels.size(); i += 4) {
            source.pixels[i + 1] = source.pixels[i + 2] = source.pixels[i];
            source.pixels[i + 3] = 1;
        }
        std::vector<AffineCase> cases = {
            {"shift by a fraction", {1, 0, 0, 1, 0.3, -0.7}},
            {"shift across many pixels", {1, 0, 0, 1, -12.37, 31.91}},
            {"shift by a hair", {1, 0, 0, 1, 1e-9, -3 + 1e-12}},
            {"whole-pixel shift", {1, 0, 0, 1, 3, -2}},
        };
        for (auto& c : affineCases()) {
            cases.push_back(std::move(c));
        }
        std::vector<float> plane(static_cast<std::size_t>(source.rect.area()));
        for (std::size_t i = 0; i < plane.size(); ++i) {
            plane[i] = source.pixels[4 * i];
        }
        const ci::detail::GreyRows rows{plane.data(), source.rect.w, source.rect};
        for (const auto& c : cases) {
            const AffineSampling four{c.inverse};
            AffineSampling grey = four;
            grey.opaqueGrey = true;
            const std::vector<float> expected = affineSampled(four, source, out, Width::reference);
            for (const Width w : widths) {
                const std::string what = c.name + (w == Width::four ? ", four lanes" : ", eight lanes") +
                                         (edgeValues ? ", NaN and infinities in the grey" : "");
                EXPECT_EQ(affineMismatches(expected, affineSampled(grey, source, out, w), out, what), 0) << what;
                EXPECT_EQ(
                    affineMismatches(expected, affineGreySampled(grey, rows, out, w), out, what + ", one channel"), 0)
                    << what;
            }
            EXPECT_EQ(affineMismatches(expected, affineGreySampled(grey, rows, out, Width::reference), out,
                                       c.name + ", one channel, reference"),
                      0);
        }
    }
}

// 8-bit levels over rect, premultiplied, and the same pixels as the floats level / 255 that a
// surface of them loads as.
struct AffineByteSource {
    IRect rect;
    std::vector<std::uint8_t> levels;
    AffineSource floats;
    ci::Format order = ci::Format::RGBA8;
    [[nodiscard]] ci::detail::ByteRows buffer() const { return {levels.data(), rect.w * 4, rect, order}; }
};

AffineByteSource affineByteSource(const IRect& rect) {
    std::mt19937 random(11);
    AffineByteSource s{rect,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(rect.area()) * 4),
                       {rect, std::vector<float>(static_cast<std::size_t>(rect.area()) * 4)}};
    for (std::size_t i = 0; i < s.levels.size(); i += 4) {
        // Opaque, clear and partly covered pixels, the extremes of each.
        const unsigned a = random() % 4 == 0 ? (random() % 2 == 0 ? 0u : 255u) : random() % 256;
        for (std::size_t c = 0; c < 3; ++c) {
            s.levels[i + c] = static_cast<std::uint8_t>(a == 0 ? 0 : random() % (a + 1));
        }
        s.levels[i + 3] = static_cast<std::uint8_t>(a);
    }
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
        s.floats.pixels[i] = static_cast<float>(s.levels[i]) / 255.0f;
    }
    return s;
}

std::vector<float> affineByteSampled(const AffineSampling& sampling, AffineByteSource& source, const IRect& out,
                                     Width w) {
    std::vector<float> pixels(static_cast<std::size_t>(out.area()) * 4, 12345.0f);
    ci::detail::affineSampleBytes(sampling, source.buffer(), {pixels.data(), out.w * 4, out}, w);
    return pixels;
}

// Transforms that map pixel centres onto pixel centres, where a sample is one level whole.
std::vector<AffineCase> affineCentreCases() {
    return {
        {"rotation 90°", {0, 1, -1, 0, 40, -20}},  {"rotation 270°", {0, -1, 1, 0, 20, 60}},
        {"rotation 180°", {-1, 0, 0, -1, 52, 55}}, {"horizontal flip", {-1, 0, 0, 1, 60, 0}},
        {"vertical flip", {1, 0, 0, -1, 0, 40}},   {"whole-pixel shift", {1, 0, 0, 1, 3, -2}},
    };
}

TEST(AffineSampling, TheKernelOfLevelsGivesItsReferencesBits) {
    if (ci::lanes::widest() != Width::eight) {
        GTEST_SKIP() << "no eight-lane kernel on this processor";
    }
    const IRect out{-23, -17, 131, 97};
    AffineByteSource source = affineByteSource({-7, 5, 67, 45});
    std::vector<AffineCase> cases = affineCases();
    const std::vector<AffineCase> centres = affineCentreCases();
    cases.insert(cases.end(), centres.begin(), centres.end());
    // Each order of the components: the kernel puts them in place for two pixels at once.
    const std::pair<ci::Format, std::string> orders[] = {
        {ci::Format::RGBA8, "RGBA"}, {ci::Format::BGRA8, "BGRA"}, {ci::Format::ARGB8, "ARGB"}};
    for (const auto& [order, name] : orders) {
        source.order = order;
        for (const auto& c : cases) {
            const AffineSampling s{c.inverse};
            const std::string what = c.name + ", " + name;
            EXPECT_EQ(affineMismatches(affineByteSampled(s, source, out, Width::reference),
                                       affineByteSampled(s, source, out, Width::eight), out, what),
                      0)
                << what;
        }
    }
}

// The levels sample as their floats do, within a few units in the last place; where a sample
// is one pixel whole, it is that pixel's floats exactly or rounds back to its levels.
TEST(AffineSampling, LevelsSampleAsTheirFloatsDo) {
    const IRect out{-23, -17, 131, 97};
    AffineByteSource source = affineByteSource({-7, 5, 67, 45});
    for (const bool centres : {false, true}) {
        for (const auto& c : centres ? affineCentreCases() : affineCases()) {
            const AffineSampling s{c.inverse};
            const std::vector<float> expected = affineSampled(s, source.floats, out, Width::reference);
            for (const Width w : {Width::reference, ci::lanes::widest()}) {
                const std::vector<float> actual = affineByteSampled(s, source, out, w);
                int faults = 0;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    const bool near = std::abs(actual[i] - expected[i]) <= 0x1p-21f;
                    const bool level = std::lround(actual[i] * 255) == std::lround(expected[i] * 255);
                    if ((!near || (centres && !level)) && ++faults <= 3) {
                        ADD_FAILURE() << c.name << ": component " << i << " is " << actual[i] << ", the floats give "
                                      << expected[i];
                    }
                }
                EXPECT_EQ(faults, 0) << c.name;
            }
        }
    }
}

// 16-bit levels over rect, premultiplied, with the floats level / 65535 they stand for.
struct AffineUnormSource {
    IRect rect;
    std::vector<std::uint16_t> levels;
    AffineSource floats;
    [[nodiscard]] ci::detail::UnormRows rows() const { return {levels.data(), rect.w * 4, rect}; }
};

AffineUnormSource affineUnormSource(const IRect& rect) {
    std::mt19937 random(13);
    AffineUnormSource s{rect,
                        std::vector<std::uint16_t>(static_cast<std::size_t>(rect.area()) * 4),
                        {rect, std::vector<float>(static_cast<std::size_t>(rect.area()) * 4)}};
    for (std::size_t i = 0; i < s.levels.size(); i += 4) {
        const unsigned a = random() % 4 == 0 ? (random() % 2 == 0 ? 0u : 65535u) : random() % 65536;
        for (std::size_t c = 0; c < 3; ++c) {
            s.levels[i + c] = static_cast<std::uint16_t>(a == 0 ? 0 : random() % (a + 1));
        }
        s.levels[i + 3] = static_cast<std::uint16_t>(a);
    }
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
        s.floats.pixels[i] = static_cast<float>(s.levels[i]) / 65535.0f;
    }
    return s;
}

std::vector<float> affineUnormSampled(const AffineSampling& sampling, const AffineUnormSource& source, const IRect& out,
                                      Width w) {
    std::vector<float> pixels(static_cast<std::size_t>(out.area()) * 4, 12345.0f);
    ci::detail::affineSampleUnorm(sampling, source.rows(), {pixels.data(), out.w * 4, out}, w);
    return pixels;
}

// The 16-bit kernel against its reference, and both against the floats the levels stand for,
// within the 8-bit path's 2⁻²¹: the output crosses the source's edges, and its width leaves a
// rest after whole groups.
TEST(AffineSampling, SixteenBitLevelsSampleAsTheirReferenceAndTheirFloatsDo) {
    const IRect out{-23, -17, 131, 97};
    const AffineUnormSource source = affineUnormSource({-7, 5, 67, 45});
    std::vector<AffineCase> cases = affineCases();
    const std::vector<AffineCase> centres = affineCentreCases();
    cases.insert(cases.end(), centres.begin(), centres.end());
    for (const auto& c : cases) {
        const AffineSampling s{c.inverse};
        const std::vector<float> reference = affineUnormSampled(s, source, out, Width::reference);
        if (ci::lanes::widest() == Width::eight) {
            EXPECT_EQ(affineMismatches(reference, affineUnormSampled(s, source, out, Width::eight), out, c.name), 0)
                << c.name;
        }
        AffineSource floats = source.floats;
        const std::vector<float> expected = affineSampled(s, floats, out, Width::reference);
        int faults = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (!(std::abs(reference[i] - expected[i]) <= 0x1p-21f) && ++faults <= 3) {
                ADD_FAILURE() << c.name << ": component " << i << " is " << reference[i] << ", the floats give "
                              << expected[i];
            }
        }
        EXPECT_EQ(faults, 0) << c.name;
    }
}

// The four components of output pixel (x, y).
std::vector<float> affinePixel(const std::vector<float>& pixels, const IRect& out, std::int64_t x, std::int64_t y) {
    const auto i = static_cast<std::ptrdiff_t>(4 * ((y - out.y) * out.w + (x - out.x)));
    return {pixels.begin() + i, pixels.begin() + i + 4};
}

TEST(AffineSampling, SamplesReadTheirNeighboursAndNothingOutsideTheSource) {
    // Four pixels, one component each, on a 2 × 2 source at (10, 20).
    std::vector<float> pixels(16, 0);
    pixels[0] = 1, pixels[4 + 1] = 1, pixels[8 + 2] = 1, pixels[12 + 3] = 1;
    AffineSource source{{10, 20, 2, 2}, pixels};
    // Wide enough for a whole group of the row kernels.
    const IRect out{10, 20, 4, 2};
    for (const Width w : {Width::reference, ci::lanes::widest()}) {
        // Half a pixel right and up: the first output pixel sits between all four.
        const auto between = affineSampled({{1, 0, 0, 1, 0.5, 0.5}}, source, out, w);
        EXPECT_EQ(affinePixel(between, out, 10, 20), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
        // Beyond the source's last pixel only the part inside it counts.
        EXPECT_EQ(affinePixel(between, out, 11, 21), (std::vector<float>{0, 0, 0, 0.25f}));
        EXPECT_EQ(affinePixel(between, out, 12, 21), (std::vector<float>{0, 0, 0, 0}));
        const auto nearest = affineSampled({{1, 0, 0, 1, 1, 0}, ci::Sampling::nearest}, source, out, w);
        EXPECT_EQ(affinePixel(nearest, out, 10, 20), (std::vector<float>{0, 1, 0, 0}));
        EXPECT_EQ(affinePixel(nearest, out, 10, 21), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(affinePixel(nearest, out, 11, 20), (std::vector<float>{0, 0, 0, 0}));
    }
}

TEST(AffineSampling, APositionThatIsNotANumberReadsNothing) {
    // Nearest sampling once turned such a position into an index and read outside the source.
    AffineSource source = affineSource({0, 0, 8, 8}, false);
    const IRect out{0, 0, 9, 3};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Width w : {Width::reference, ci::lanes::widest()}) {
        for (const auto sampling : {ci::Sampling::nearest, ci::Sampling::linear}) {
            const auto sampled = affineSampled({{1, 0, 0, 1, 0, nan}, sampling}, source, out, w);
            EXPECT_EQ(sampled, std::vector<float>(sampled.size(), 0.0f));
        }
    }
}

TEST(AffineSampling, SupersamplingAveragesTheGridOfEachPixel) {
    // A reduction by four with 4 × 4 points a pixel: each output pixel is the mean of its
    // 4 × 4 block, every point landing on a pixel centre.
    AffineSource source{{0, 0, 8, 4}, std::vector<float>(8 * 4 * 4, 0)};
    for (std::int64_t x = 0; x < 4; ++x) {
        for (std::int64_t y = 0; y < 4; ++y) {
            source.pixels[static_cast<std::size_t>(4 * (y * 8 + x))] = 1; // red in the left block only
        }
    }
    for (const Width w : {Width::reference, ci::lanes::widest()}) {
        const auto sampled = affineSampled({{4, 0, 0, 4, 0, 0}, ci::Sampling::linear, 4, 4}, source, {0, 0, 2, 1}, w);
        EXPECT_EQ(sampled, (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));
    }
}

} // namespace

namespace {

// A strong reduction along y pulls, for each output row, only the input rows its taps read.
// The render must give the bits of sampling the whole source at once, and read a small part of
// it: flips, fractional offsets, reductions along one axis or both, nearest sampling, rows that
// fall off the source's edges.
TEST(AffineSampling, AStrongReductionReadsTheRowsItsTapsNeedWithTheWholeSourcesBits) {
    constexpr std::int64_t w = 203, h = 3001;
    AffineSource source = affineSource({0, 0, w, h}, false);
    std::vector<citest::Px> bottomUp(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < bottomUp.size(); ++i) {
        bottomUp[i] = {source.pixels[4 * i], source.pixels[4 * i + 1], source.pixels[4 * i + 2],
                       source.pixels[4 * i + 3]};
    }
    const ci::Image image = citest::floatImage(w, h, bottomUp);
    const struct {
        const char* name;
        cg::AffineTransform t;
    } cases[] = {
        {"by 23.7 down, 4 across", {0.25, 0, 0, 1 / 23.7, 0.3, 5.2}},
        {"by 50 down, enlarged across", {1.5, 0, 0, 0.02, -2.25, 0.5}},
        {"upside down by 19", {0.3, 0, 0, -1 / 19.0, 1.1, 90}},
        {"mirrored by 8", {-1, 0, 0, 0.125, 203, -3.5}},
        {"a thumbnail's scale", {64.0 / 3001, 0, 0, 64.0 / 3001, 0, 0}},
    };
    for (const bool nearest : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (nearest ? ", nearest" : ", linear"));
            const ci::Image reduced = (nearest ? image.samplingNearest() : image).transformed(c.t);
            const cg::Rect r = reduced.extent().integral().insetBy(-2, -2);
            ci::Context context;
            ci::RenderStatistics stats;
            const citest::Pixels got = citest::renderFloat(context, reduced, r, &stats);
            const IRect out{static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()),
                            static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height())};
            const AffineSampling sampling{c.t.inverted(), nearest ? ci::Sampling::nearest : ci::Sampling::linear};
            EXPECT_EQ(affineMismatches(affineSampled(sampling, source, out, Width::reference), got.data, out, c.name),
                      0);
            // Four input rows of every eight or more: at most about half the source, where the
            // whole source's render reads all of it.
            EXPECT_LT(stats.pixelsOf("bitmap"), w * h * 6 / 10);
        }
    }
}

} // namespace
