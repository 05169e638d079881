// The convolution filter: its kernel's settings (bounds, the refused lengths, undo and the
// reports), presets, its pixels against a direct computation in double precision at and away
// from the page edge, and the kernel file it reads and writes.
#include "SharpenNoiseTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using Bytes = std::vector<std::uint8_t>;

// Every test starts from a new filter, whose kernel is the identity with scale 1 and offset 0,
// changes it through its setters, its presets or a kernel file, and checks the stored values or
// the rendered pixels. The expected side is worked out apart from the filter, by a plain
// double-precision loop and a hand-built byte layout, so a mistake in the filter is not repeated
// in the expectation. FilterOnPage puts the filter on a page where a test needs undo and change
// reports; settle() comes before those are read. Kernels are 25 weights in rows of five, with the
// centre at index 12.
std::vector<double> convolutionIdentity() {
    std::vector<double> w(25, 0.0);
    w[12] = 1;
    return w;
}

// 25 weights, the scale and the file offset as big-endian 16-bit integers.
Bytes kernelFileBytes(const std::vector<int>& weights, int scale, int offset) {
    Bytes out;
    const auto put = [&out](int v) {
        // Going through the signed 16-bit type gives two's complement: -999 becomes 0xFC19 and is
        // written as FC, then 19. Values must fit 16 bits; the largest used here is 10000.
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    };
    for (const int w : weights) {
        put(w);
    }
    // After the 50 bytes of weights the scale takes bytes 50 and 51 and the offset 52 and 53, 54
    // in all.
    put(scale);
    put(offset);
    return out;
}

std::vector<int> identityKernelFileWeights() {
    std::vector<int> w(25, 0);
    w[12] = 1;
    return w;
}

// Gives the error code of a refused load, and 0 when the load succeeds.
int kernelLoadFailure(qik::ConvolutionFilter& filter, const Bytes& bytes) {
    return failure([&] { filter.loadKernelFile(bytes); });
}

// The filter's operation in double precision: weight 5·i + j on the pixel (x + j − 2,
// y + i − 2) (y up), edge pixels repeated beyond the page, then clamped to 0…1; alpha kept.
Px directConvolutionAt(const std::vector<Px>& pixels, int w, int h, const std::vector<double>& weights, double scale,
                       double offset, int x, int y) {
    Px out{};
    for (int c = 0; c < 3; ++c) {
        // The offset is added once per channel and is not divided by the scale.
        double sum = offset;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                // Clamping the coordinate repeats the edge pixel: at x 0, columns j = 0, 1 and 2
                // all read pixel 0.
                const int sx = std::clamp(x + j - 2, 0, w - 1), sy = std::clamp(y + i - 2, 0, h - 1);
                sum += weights[static_cast<std::size_t>(5 * i + j)] / scale *
                       pixels[static_cast<std::size_t>(sy * w + sx)][static_cast<std::size_t>(c)];
            }
        }
        // Clamped once, after the whole sum, so negative and large terms can still cancel each
        // other. Colour is not limited to alpha here; that rule has its own test below.
        out[static_cast<std::size_t>(c)] = static_cast<float>(std::clamp(sum, 0.0, 1.0));
    }
    out[3] = pixels[static_cast<std::size_t>(y * w + x)][3];
    return out;
}

TEST(ConvolutionFilter, SettersClampTheKernelScaleAndOffsetAndRefuseAnotherLength) {
    const auto filter = qik::ConvolutionFilter::make();
    FilterOnPage on(filter);
    EXPECT_EQ(filter->weights(), convolutionIdentity());
    EXPECT_EQ(filter->scale(), 1);
    EXPECT_EQ(filter->offset(), 0);

    // One weight too few and one too many. Such a call is ignored as a whole: no change, no report
    // and no undo step.
    filter->setWeights(std::vector<double>(24, 1.0));
    filter->setWeights(std::vector<double>(26, 1.0));
    on.settle();
    EXPECT_EQ(filter->weights(), convolutionIdentity()) << "24 or 26 weights change nothing";
    EXPECT_TRUE(on.observer->calls.empty());
    EXPECT_FALSE(on.undo().canUndo());

    // With the right length, values out of range are limited to ±999 instead of being refused.
    auto weights = convolutionIdentity();
    weights[0] = 1200;
    weights[24] = -5000;
    filter->setWeights(weights);
    EXPECT_EQ(filter->weights()[0], 999);
    EXPECT_EQ(filter->weights()[24], -999);
    // The whole kernel is one change with one report, however many weights differ.
    EXPECT_EQ(on.observer->calls, (std::vector<std::string>{"did"}));
    on.settle();
    on.undo().undo();
    EXPECT_EQ(filter->weights(), convolutionIdentity()) << "undo gives the whole old kernel back";
    on.undo().redo();
    // Redo brings back the limited value that was stored, not the 1200 passed in.
    EXPECT_EQ(filter->weights()[0], 999);

    // The scale is held to 1 … 9999, so it can never be a zero divisor. The offset is kept in
    // colour units, where the file's limit of 9999 is 9999 / 255, about 39.2, so 50 is cut to
    // that.
    const struct {
        const char* key;
        double set, stored;
    } cases[] = {
        {"scale", 0, 1},
        {"scale", 12000, 9999},
        {"scale", 7, 7},
        {"offset", 50, 9999.0 / 255},
        {"offset", -50, -9999.0 / 255},
    };
    for (const auto& c : cases) {
        filter->setSettingValue(c.key, c.set);
        EXPECT_DOUBLE_EQ(*filter->settingValue(c.key), c.stored) << c.key << " " << c.set;
    }
}

TEST(ConvolutionFilter, PresetsApplyOnlyWellFormedEntries) {
    const auto filter = qik::ConvolutionFilter::make();
    const Dictionary written = filter->presetProperties(true);
    const auto* weights = written.find("Weights")->getIf<fnd::plist::Array>();
    ASSERT_TRUE(weights);
    EXPECT_EQ(weights->size(), 25u);
    EXPECT_TRUE(written.find("Scale")->getIf<std::int64_t>());

    // Each entry fails in its own way: a scale that is not whole, 26 weights, and text for the
    // offset. Each is skipped and the filter keeps its defaults.
    Dictionary bad;
    bad.set("Scale", 2.5);
    bad.set("Weights", fnd::plist::Array(26, fnd::plist::Value(1.0)));
    bad.set("Offset", "much");
    filter->setPresetProperties(bad);
    EXPECT_EQ(filter->scale(), 1);
    EXPECT_EQ(filter->weights(), convolutionIdentity());
    EXPECT_EQ(filter->offset(), 0);

    Dictionary good;
    good.set("Scale", std::int64_t{25});
    // Whole-number weights are taken as well as real ones; what counts is that there are exactly
    // 25 numbers.
    good.set("Weights", fnd::plist::Array(25, fnd::plist::Value(std::int64_t{1})));
    good.set("Offset", 0.25);
    filter->setPresetProperties(good);
    EXPECT_EQ(filter->scale(), 25);
    EXPECT_EQ(filter->weights(), std::vector<double>(25, 1.0));
    EXPECT_EQ(filter->offset(), 0.25);

    const auto copy = std::dynamic_pointer_cast<qik::ConvolutionFilter>(filter->copy());
    EXPECT_EQ(copy->weights(), filter->weights());
    EXPECT_EQ(copy->scale(), 25);
    const auto back = std::dynamic_pointer_cast<qik::ConvolutionFilter>(sharpenNoiseRoundTrip(*filter));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->weights(), convolutionIdentity()) << "the keyed form holds no kernel";
    EXPECT_EQ(back->scale(), 1);
}

TEST(ConvolutionFilter, PixelsMatchADirectComputationAtAndAwayFromThePageEdge) {
    constexpr int w = 8, h = 6;
    const std::vector<Px> pixels = variedPixels(w, h);
    std::vector<double> ramp(25);
    std::iota(ramp.begin(), ramp.end(), -6.0); // asymmetric, so a flipped kernel shows
    // Each kernel shows something different: the identity returns the input, 25 ones over scale 25
    // keep the overall level, the ramp exposes a mirrored or transposed kernel, and the last
    // pushes values into the upper clamp.
    const struct {
        std::vector<double> weights;
        std::int64_t scale;
        double offset;
    } cases[] = {
        {convolutionIdentity(), 1, 0},
        {std::vector<double>(25, 1.0), 25, 0}, // the 5 × 5 box average
        {ramp, 60, 0.1},
        {convolutionIdentity(), 1, 0.5}, // lightens by half, then clamped
    };
    for (const auto& k : cases) {
        const auto filter = qik::ConvolutionFilter::make();
        // The page has the image's size, so cropping the result to the page gives exactly the
        // pixels compared.
        FilterOnPage on(filter, {w, h});
        filter->setWeights(k.weights);
        filter->setScale(k.scale);
        filter->setOffset(k.offset);
        const ci::Image out = filter->apply(citest::floatImage(w, h, pixels), nullptr);
        EXPECT_EQ(out.extent(), (cg::Rect{0, 0, w, h})) << "cropped to the page";
        const auto px = renderRect(out, {0, 0, w, h});
        // Every pixel is compared. At 8 × 6 only x 2 … 5 and y 2 … 3 have a full neighbourhood
        // inside the page; all others test the repeated edge.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                expectPixelNear(px.at(x, y),
                                directConvolutionAt(pixels, w, h, k.weights, double(k.scale), k.offset, x, y), 1e-5f);
            }
        }
    }
}

TEST(ConvolutionFilter, AlphaIsKeptAndColourNeverPassesIt) {
    std::vector<Px> pixels(5 * 5, Px{0.4f, 0.2f, 0.1f, 0.5f});
    // The identity kernel reads only the pixel itself, so this transparent corner and the
    // half-transparent rest are tested independently.
    pixels[0] = {0, 0, 0, 0};
    const auto filter = qik::ConvolutionFilter::make();
    filter->setOffset(0.5);
    const auto px = renderRect(filter->filteredImage(citest::floatImage(5, 5, pixels)), {0, 0, 5, 5});
    EXPECT_EQ(px.at(0, 0)[3], 0) << "a transparent pixel stays transparent";
    EXPECT_EQ(px.at(0, 0)[0], 0);
    // 0.4 plus the offset 0.5 is 0.9, which is then held to the pixel's alpha of 0.5. At the
    // transparent corner 0 + 0.5 is held to 0 in the same way.
    const Px half = px.at(3, 3);
    EXPECT_FLOAT_EQ(half[3], 0.5f);
    EXPECT_FLOAT_EQ(half[0], 0.5f) << "premultiplied colour at most its alpha";
}

// ---- The kernel file

TEST(ConvolutionKernelFile, RefusesWrongLengthsAndValuesOutOfBoundsWithoutChangingTheFilter) {
    const auto base = kernelFileBytes(identityKernelFileWeights(), 1, 0);
    auto longer = base;
    longer.push_back(0);
    auto tooBigWeight = kernelFileBytes(identityKernelFileWeights(), 1, 0);
    // The first two bytes are weight 0 and bytes 48 and 49 are weight 24, so a value one past the
    // limit is tried at both ends of the kernel.
    tooBigWeight[0] = 0x03, tooBigWeight[1] = 0xE8; // 1000
    auto tooSmallWeight = kernelFileBytes(identityKernelFileWeights(), 1, 0);
    tooSmallWeight[48] = 0xFC, tooSmallWeight[49] = 0x18; // -1000
    const std::vector<Bytes> refused = {
        Bytes(base.begin(), base.end() - 1),
        longer,
        Bytes{},
        tooBigWeight,
        tooSmallWeight,
        kernelFileBytes(identityKernelFileWeights(), 0, 0),
        kernelFileBytes(identityKernelFileWeights(), -3, 0),
        kernelFileBytes(identityKernelFileWeights(), 10000, 0),
        kernelFileBytes(identityKernelFileWeights(), 1, 10000),
        kernelFileBytes(identityKernelFileWeights(), 1, -10000),
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        const auto filter = qik::ConvolutionFilter::make();
        // Set before the filter is on the page, so it leaves no undo step there. A scale other
        // than the default also shows whether a refused file reset anything.
        filter->setScale(3);
        FilterOnPage on(filter);
        EXPECT_EQ(kernelLoadFailure(*filter, refused[i]), 259) << i;
        on.settle();
        EXPECT_EQ(filter->weights(), convolutionIdentity()) << i;
        EXPECT_EQ(filter->scale(), 3) << i;
        EXPECT_FALSE(on.undo().canUndo()) << i;
    }
}

TEST(ConvolutionKernelFile, AcceptsTheBoundsAndSetsEachValueAsItsOwnStep) {
    auto weights = identityKernelFileWeights();
    // Weight 3 sits at bytes 6 and 7, checked below to confirm the layout the helper builds.
    weights[3] = -999; // FC 19
    const Bytes file = kernelFileBytes(weights, 9999, -9999);
    EXPECT_EQ(file[6], 0xFC);
    EXPECT_EQ(file[7], 0x19);
    const auto filter = qik::ConvolutionFilter::make();
    FilterOnPage on(filter);
    EXPECT_EQ(kernelLoadFailure(*filter, file), 0);
    EXPECT_EQ(filter->weights()[3], -999);
    EXPECT_EQ(filter->scale(), 9999);
    EXPECT_DOUBLE_EQ(filter->offset(), -9999.0 / 255);
    // One report each for the weights, the scale and the offset, as loading goes through three
    // separate changes.
    EXPECT_EQ(on.observer->calls, (std::vector<std::string>{"did", "did", "did"}));
}

TEST(ConvolutionKernelFile, WritesWholeNumbersTruncatedTowardZero) {
    const auto filter = qik::ConvolutionFilter::make();
    const Bytes identityBytes = filter->kernelFileData();
    // Asserted before single bytes are read, so a short result stops the test instead of being
    // indexed past its end.
    ASSERT_EQ(identityBytes.size(), 54u);
    EXPECT_EQ(identityBytes, kernelFileBytes(identityKernelFileWeights(), 1, 0));
    EXPECT_EQ(identityBytes[24], 0x00);
    EXPECT_EQ(identityBytes[25], 0x01);

    auto weights = convolutionIdentity();
    // Truncation gives 2 and -2, the latter as FF FE; rounding would give ±3, and flooring would
    // turn -2.7 into -3.
    weights[0] = 2.7;
    weights[1] = -2.7;
    filter->setWeights(weights);
    filter->setOffset(0.5);
    const Bytes written = filter->kernelFileData();
    EXPECT_EQ((std::array{written[0], written[1], written[2], written[3]}),
              (std::array<std::uint8_t, 4>{0, 2, 0xFF, 0xFE}));
    EXPECT_EQ(written[52], 0);
    // The offset is written in 255ths: 0.5 × 255 = 127.5, cut to 127.
    EXPECT_EQ(written[53], 127);
}

TEST(ConvolutionKernelFile, ReadingWhatWasWrittenGivesTheKernelBack) {
    const auto filter = qik::ConvolutionFilter::make();
    std::vector<double> weights(25);
    for (std::size_t i = 0; i < 25; ++i) {
        // Spreads whole numbers over the allowed range, from -999 at index 0 to 993 at index 24,
        // all different, so a swapped or dropped weight shows and nothing is lost to truncation.
        weights[i] = static_cast<double>(static_cast<int>(i * 83 % 1999) - 999);
    }
    filter->setWeights(weights);
    filter->setScale(1234);
    // A whole number of 255ths, the file's unit, so the offset too survives the trip unchanged.
    filter->setOffset(-77.0 / 255);
    const auto other = qik::ConvolutionFilter::make();
    other->loadKernelFile(filter->kernelFileData());
    EXPECT_EQ(other->weights(), weights);
    EXPECT_EQ(other->scale(), 1234);
    EXPECT_DOUBLE_EQ(other->offset(), -77.0 / 255);
}

TEST(ConvolutionKernelFile, TheFileNameCheckTakesTheExtensionInAnyCase) {
    EXPECT_TRUE(qik::ConvolutionFilter::isKernelFileName("Sharp.kernel"));
    EXPECT_TRUE(qik::ConvolutionFilter::isKernelFileName("/a/b/EDGE.KERNEL"));
    // A bare "kernel" has no extension, and the two names below have a longer and a shorter one:
    // the extension must match in full.
    EXPECT_FALSE(qik::ConvolutionFilter::isKernelFileName("kernel"));
    EXPECT_FALSE(qik::ConvolutionFilter::isKernelFileName("a.kernels"));
    EXPECT_FALSE(qik::ConvolutionFilter::isKernelFileName("a.kern"));
}

} // namespace
