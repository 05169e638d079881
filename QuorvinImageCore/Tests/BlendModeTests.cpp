/*
 * Checks blend modes from their identifiers up to rendered pixels. A single table of expected raw
 * values, names and keys drives the lookup, coding and filter tests, so these share one list of
 * modes. The pixel tests crop constant colours to patches, join them through blended, dissolved or
 * a filter object, render the result to float RGBA and compare it component by component. Filters
 * are set up by key before their output image is asked for, and several tests pin what happens
 * when an input is absent.
 */
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/CoreFilters/QICBlendModeFilters.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

using qic::BlendMode;

// The expected identity of one mode. Trailing spaces in key count: "mul " and "hue " are padded to
// four characters, and the lookup of "hue" without its space must fail.
struct Row {
    BlendMode mode;
    std::int64_t raw;
    const char* name;
    const char* key;
};

// Must hold one row for each entry of allBlendModes, as the table test compares the two sizes, so
// a new mode needs a row here. The last two rows have no filter, and the loops that make filters
// or blend skip them by mode.
const Row kTable[] = {
    {BlendMode::normal, 1, "Normal", "norm"},
    {BlendMode::dissolve, 2, "Dissolve", "diss"},
    {BlendMode::darken, 3, "Darken", "dark"},
    {BlendMode::multiply, 4, "Multiply", "mul "},
    {BlendMode::colorBurn, 5, "Color Burn", "idiv"},
    {BlendMode::linearBurn, 6, "Linear Burn", "lbrn"},
    {BlendMode::darkerColor, 7, "Darker Color", "dkCl"},
    {BlendMode::lighten, 8, "Lighten", "lite"},
    {BlendMode::screen, 9, "Screen", "scrn"},
    {BlendMode::colorDodge, 10, "Color Dodge", "div "},
    {BlendMode::linearDodge, 11, "Linear Dodge", "lddg"},
    {BlendMode::lighterColor, 12, "Lighter Color", "lgCl"},
    {BlendMode::overlay, 13, "Overlay", "over"},
    {BlendMode::softLight, 14, "Soft Light", "sLit"},
    {BlendMode::hardLight, 15, "Hard Light", "hLit"},
    {BlendMode::vividLight, 16, "Vivid Light", "vLit"},
    {BlendMode::linearLight, 17, "Linear Light", "lLit"},
    {BlendMode::pinLight, 18, "Pin Light", "pLit"},
    {BlendMode::hardMix, 19, "Hard Mix", "hMix"},
    {BlendMode::difference, 20, "Difference", "diff"},
    {BlendMode::exclusion, 21, "Exclusion", "smud"},
    {BlendMode::subtract, 22, "Subtract", "fsub"},
    {BlendMode::divide, 23, "Divide", "fdiv"},
    {BlendMode::hue, 24, "Hue", "hue "},
    {BlendMode::saturation, 25, "Saturation", "sat "},
    {BlendMode::color, 26, "Color", "colr"},
    {BlendMode::luminosity, 27, "Luminosity", "lum "},
    {BlendMode::passThrough, 1000, "Pass Through", "pass"},
    {BlendMode::replace, 1001, "Replace", "rplc"},
};

// Returns four floats per pixel, row after row. A row takes width × 16 bytes, four components of
// four bytes: a 4 × 1 rectangle gives 16 floats in one row of 64 bytes. The rectangle needs whole
// sizes, because the casts drop fractions. One context serves all calls.
std::vector<float> modeRender(const ci::Image& image, const cg::Rect& rect) {
    static const ci::Context context;
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    context.render(
        image, rect,
        ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    return pixels;
}

// A constant colour has no edges of its own; the crop gives the patch the extent that the union
// and edge checks depend on.
ci::Image blendModePatch(const ci::Color& c, const cg::Rect& r) { return ci::Image::constant(c).cropped(r); }

// The size check comes first so that indexing b stays in range. A failed ASSERT leaves only this
// helper, and the calling test goes on. A tolerance of 0 demands equal values.
void expectNear(const std::vector<float>& a, const std::vector<float>& b, float tolerance = 1e-5f) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(a[i], b[i], tolerance) << "at component " << i;
    }
}

TEST(BlendMode, TableOfRawValuesNamesAndKeys) {
    ASSERT_EQ(qic::allBlendModes.size(), std::size(kTable));
    std::set<std::string_view> keys;
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qic::rawValue(row.mode), row.raw);
        // Each identifier is checked in both directions, so a mode that writes one value and reads
        // another fails here.
        EXPECT_EQ(qic::blendMode(row.raw), row.mode);
        EXPECT_EQ(qic::name(row.mode), row.name);
        EXPECT_EQ(qic::psdKey(row.mode), row.key);
        EXPECT_EQ(qic::psdKey(row.mode).size(), 4u);
        EXPECT_EQ(qic::blendModeNamed(row.name), row.mode);
        EXPECT_EQ(qic::blendModeForPSDKey(row.key), row.mode);
        // No string table is registered in tests: the name stands.
        EXPECT_EQ(qic::localizedName(row.mode), row.name);
        keys.insert(qic::psdKey(row.mode));
    }
    // A set drops duplicates, so two modes sharing a key would leave it smaller than the table.
    EXPECT_EQ(keys.size(), std::size(kTable));
}

TEST(BlendMode, UnknownRawValuesNamesAndKeysGiveNone) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinImageCore:BlendMode");
    // The values sit just outside the two used ranges: 0 and 28 around 1 to 27, 999 and 1002
    // around 1000 and 1001, with a negative one besides.
    for (const std::int64_t raw : {0, 28, 999, 1002, -1}) {
        EXPECT_FALSE(qic::blendMode(raw)) << raw;
    }

    // Drops whatever the raw value lookups may have logged, since the text is compared as a whole
    // below.
    captured.clear();
    EXPECT_FALSE(qic::blendModeForPSDKey("hue"));
    EXPECT_EQ(captured.text(), "Unsupported blend mode name hue.\n");
    EXPECT_EQ(qic::blendModeForPSDKey("hue "), BlendMode::hue);

    captured.clear();
    // Names match by case: "Normal" is found, "normal" is not. Unlike the message for a key, this
    // one does not repeat the text looked up.
    EXPECT_FALSE(qic::blendModeNamed("normal"));
    EXPECT_EQ(captured.text(), "Unsupported blend mode name.\n");
}

TEST(BlendMode, KeyedFormIsTheName) {
    const fnd::PropertyListEncoder encoder;
    const fnd::PropertyListDecoder decoder;
    for (const Row& row : kTable) {
        const fnd::plist::Value stored = encoder.encodeValue(row.mode);
        EXPECT_EQ(stored, fnd::plist::Value(std::string(row.name)));
        EXPECT_EQ(decoder.decodeValue<BlendMode>(stored), row.mode);
    }
    // Near misses: a trailing space, a wrong case, no text at all, and a PSD key where a name
    // belongs.
    for (const char* bad : {"Overlay ", "overlay", "", "norm"}) {
        try {
            (void)decoder.decodeValue<BlendMode>(fnd::plist::Value(std::string(bad)));
            // Reached only if decoding did not throw. The catch is written out because the error's
            // code is checked as well as its type.
            ADD_FAILURE() << "decoded " << bad;
        } catch (const fnd::CocoaError& e) {
            EXPECT_EQ(e.rawCode(), 259);
        }
    }
    // The number 4 is multiply's raw value, yet it is refused: the stored form must be a string,
    // and a wrong type raises a different exception from an unknown name.
    EXPECT_THROW((void)decoder.decodeValue<BlendMode>(fnd::plist::Value(std::int64_t(4))), fnd::DecodingError);
}

TEST(BlendModeDeathTest, PassThroughAndReplaceHaveNoFilter) {
    // The statement runs in a child process, so its abort does not end the test run. The pattern
    // is a regular expression, hence the escaped full stop.
    EXPECT_DEATH((void)qic::filter(BlendMode::passThrough), "Cannot create filter for blend mode Pass Through\\.");
    EXPECT_DEATH((void)qic::filter(BlendMode::replace), "Cannot create filter for blend mode Replace\\.");
}

TEST(BlendMode, EveryOtherModeHasANewFilterPerCall) {
    for (const Row& row : kTable) {
        if (row.mode == BlendMode::passThrough || row.mode == BlendMode::replace) {
            continue;
        }
        const auto a = qic::filter(row.mode), b = qic::filter(row.mode);
        // Stops the test on a null filter, because a is dereferenced below.
        ASSERT_TRUE(a && b) << row.name;
        EXPECT_NE(a, b);
        // A fresh filter has no images set yet, so it has no output.
        EXPECT_FALSE(a->outputImage()) << row.name;
    }
    // The filter for dissolve is plain source over; the scattered pixels come from qic::dissolved,
    // which the opacity test below renders.
    EXPECT_EQ(qic::filter(BlendMode::dissolve)->name(), "CISourceOverCompositing");
    EXPECT_EQ(qic::filter(BlendMode::vividLight)->name(), "QICVividLightBlendMode");
}

TEST(BlendMode, FilterWithAMissingInputGivesNothing) {
    qic::QICHardMixBlendMode f;
    f.setValue(ci::kInputImageKey, ci::Image::white());
    EXPECT_FALSE(f.outputImage());
    qic::QICDissolveBlendMode d;
    EXPECT_EQ(d.number(qic::inputOpacityKey), 1.0);
    d.setValue(ci::kInputImageKey, ci::Image::white());
    d.setValue(ci::kInputBackgroundImageKey, ci::Image::black());
    // An empty value takes the place of the default 1.0. Both images are set by now, so the absent
    // opacity alone must suppress the output.
    d.setValue(qic::inputOpacityKey, std::any());
    EXPECT_FALSE(d.outputImage());
}

TEST(BlendMode, ExtentIsTheUnionWithTheMissingSideTransparent) {
    const ci::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // The background reaches from 50 to 150 on both axes, so the union is 150 × 150. The overlap
    // is not sampled, as its colour depends on the mode. Opacity 1 lets dissolve join the loop,
    // since it then shows the whole top.
    const ci::Image top = blendModePatch(red, {0, 0, 100, 100}), below = blendModePatch(blue, {50, 50, 100, 100});
    for (const Row& row : kTable) {
        if (row.mode == BlendMode::passThrough || row.mode == BlendMode::replace) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const ci::Image out = qic::blended(top, below, row.mode, 1);
        EXPECT_EQ(out.extent(), cg::Rect(0, 0, 150, 150));
        // Only the top at (10, 10), only the background at (140, 140).
        expectNear(modeRender(out, {10, 10, 1, 1}), {1, 0, 0, 1});
        expectNear(modeRender(out, {140, 140, 1, 1}), {0, 0, 1, 1});
    }
}

// Normal blends join by source over without a filter object: the graph of the mode's filter,
// so the same extent, bits (values past alpha included) and pixels counted per node.
TEST(BlendMode, NormalIsItsFiltersGraph) {
    const ci::Image odd = ci::Image::constant({1.5, -0.25, 0.5, 0.5}).cropped({2, 1, 6, 5});
    const ci::Image soft = ci::Image::constant({0.2, 0.1, 0.3, 0.4}).cropped({0, 0, 5, 4});
    struct Case {
        const char* name;
        ci::Image top, below;
        double opacity;
    };
    const Case cases[] = {
        {"overlapping", odd, soft, 1},
        {"at half opacity", odd, soft, 0.5},
        {"over clear", soft, ci::Image::clear(), 1},
        {"over nothing", odd, ci::Image::empty(), 0.75},
    };
    const ci::Context context;
    // Covers x from −2 to 10 and y from −2 to 8, which leaves a margin around both patches, so
    // stray pixels outside the extents would show too.
    const cg::Rect around(-2, -2, 12, 10);
    const auto render = [&](const ci::Image& image, ci::RenderStatistics& counts) {
        std::vector<float> pixels(12 * 10 * 4);
        context.render(image, around, ci::RenderDestination::memory(pixels.data(), 12, 10, 12 * 16, ci::Format::RGBAf),
                       {}, &counts);
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ci::Image blended = qic::blended(c.top, c.below, BlendMode::normal, c.opacity);
        const auto f = qic::filter(BlendMode::normal);
        // The top goes in unchanged at full opacity and through applying below it. An additional
        // opacity step at 1 could alter the pixel count compared at the end.
        f->setValue(ci::kInputImageKey, c.opacity >= 1 ? c.top : qic::applying(c.top, c.opacity));
        f->setValue(ci::kInputBackgroundImageKey, c.below);
        const ci::Image filtered = f->outputImage().value_or(ci::Image::empty());
        EXPECT_EQ(blended.extent(), filtered.extent());
        ci::RenderStatistics blendedCounts, filteredCounts;
        const std::vector<float> a = render(blended, blendedCounts), b = render(filtered, filteredCounts);
        // Compares bits, so even 0 against −0 counts as a difference, which a tolerance would let
        // pass.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
        EXPECT_EQ(blendedCounts.pixels, filteredCounts.pixels);
    }
}

TEST(BlendMode, OpacityScalesTheTopExceptForDissolve) {
    const ci::Color grey{0.5, 0.5, 0.5, 1}, tan{0.8, 0.6, 0.4, 1};
    const cg::Rect r{0, 0, 64, 64};
    const ci::Image top = blendModePatch(tan, r), below = blendModePatch(grey, r);

    // Multiply at 0.3 is multiply of the top with 0.3 alpha.
    const auto scaled = modeRender(qic::blended(top, below, BlendMode::multiply, 0.3), {0, 0, 1, 1});
    const float m[3] = {0.8f * 0.5f, 0.6f * 0.5f, 0.4f * 0.5f};
    for (int c = 0; c < 3; ++c) {
        // For red, multiply gives 0.8 × 0.5 = 0.4, and 0.3 × 0.4 + 0.7 × 0.5 = 0.47.
        EXPECT_NEAR(scaled[static_cast<std::size_t>(c)], 0.3f * m[c] + 0.7f * 0.5f, 1e-5f);
    }
    // Opacity 1 and above use the top unchanged.
    expectNear(modeRender(qic::blended(top, below, BlendMode::normal, 1.5), r), modeRender(top, r));

    // Dissolve at 0.3: the pixels shown are the top at full strength, about 30 % of them.
    const auto dissolved = modeRender(qic::blended(top, below, BlendMode::dissolve, 0.3), r);
    expectNear(dissolved, modeRender(qic::dissolved(top, below, 0.3), r), 0);
    int shown = 0;
    for (std::size_t i = 0; i < dissolved.size(); i += 4) {
        // Exact comparison is meant: a pixel mixed from both layers matches neither colour and
        // fails the assertion below. Red and green are enough to tell the layers apart.
        const bool isTop = dissolved[i] == 0.8f && dissolved[i + 1] == 0.6f && dissolved[i + 3] == 1;
        const bool isBelow = dissolved[i] == 0.5f && dissolved[i + 1] == 0.5f && dissolved[i + 3] == 1;
        ASSERT_TRUE(isTop || isBelow) << i;
        shown += isTop ? 1 : 0;
    }
    // Of 4096 pixels about 1229 should show the top; the tolerance allows some 123 either way.
    EXPECT_NEAR(shown / (64.0 * 64.0), 0.3, 0.03);
    // Opacity 1 shows the whole top, 0 none of it.
    expectNear(modeRender(qic::dissolved(top, below, 1), r), modeRender(top, r), 0);
    expectNear(modeRender(qic::dissolved(top, below, 0), r), modeRender(below, r), 0);
    // The same every render.
    expectNear(dissolved, modeRender(qic::dissolved(top, below, 0.3), r), 0);
}

TEST(BlendMode, ColorIsLuminosityWithTheImagesExchanged) {
    const cg::Rect r{0, 0, 4, 1};
    // The patches cover x from 0 to 4 and from 2 to 6, so the six pixels rendered include a alone,
    // both together and b alone, all with partial alpha.
    const ci::Image a = blendModePatch({0.9, 0.2, 0.1, 0.8}, r), b = blendModePatch({0.2, 0.4, 0.7, 0.6}, {2, 0, 4, 1});
    qic::QICColorBlendMode color;
    color.setValue(ci::kInputImageKey, a);
    color.setValue(ci::kInputBackgroundImageKey, b);
    qic::QICLuminosityBlendMode luminosity;
    luminosity.setValue(ci::kInputImageKey, b);
    luminosity.setValue(ci::kInputBackgroundImageKey, a);
    const cg::Rect all{0, 0, 6, 1};
    expectNear(modeRender(*color.outputImage(), all), modeRender(*luminosity.outputImage(), all));
}

TEST(BlendMode, ConstructorsMakeNewFiltersUnderAnyName) {
    const qic::QICVividLightBlendModeGenerator generator;
    // The name passed in does not choose the filter: each generator makes its own kind, and each
    // call a separate object.
    const auto a = generator.filterWithName(""), b = generator.filterWithName("CIWhatever");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name(), "QICVividLightBlendMode");
    EXPECT_EQ(qic::QICColorBlendModeGenerator().filterWithName("x")->name(), "QICColorBlendMode");
}

} // namespace
