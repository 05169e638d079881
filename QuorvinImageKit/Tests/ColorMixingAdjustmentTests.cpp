// Photo Filter, Black & White, Channel Mixer and Gradient Map: their images, setters, keyed
// forms, presets and PSD blocks, and their travel through documents and PSD files.
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace qiktest;
using fnd::plist::Array;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::BlackWhiteFilter;
using qik::ChannelMixerFilter;
using qik::GradientMapFilter;
using qik::PhotoFilter;
using Bytes = std::vector<std::uint8_t>;
using Mix = ChannelMixerFilter::ChannelData;
using MixChannel = ChannelMixerFilter::Channel;
using Hue = BlackWhiteFilter::HueRange;

// Code that colorMixingDecodeForm gives for a keyed form whose Version is above the 1 these
// filters write. The tests reach it with Version 2, while a form with Version 0 or with no Version
// at all decodes.
constexpr int kColorMixingNewerVersion = 107;
// Code that failure() gives when a photo filter block holds a Lab or XYZ colour and no page was
// passed to convert it with.
constexpr int kColorSpaceConversion = 200;

// The decoder wants a type whose static decode returns that type, but a filter's decode returns a
// shared pointer. This wrapper bridges the two, and it serves adjustment layers as well as
// filters.
template <typename F>
struct ColorMixingDecoded {
    std::shared_ptr<F> filter;
    static ColorMixingDecoded decode(const fnd::Decoder& decoder) { return {F::decode(decoder)}; }
};

// The decoding's failure as failure() numbers it, the tool kit's range errors as
// toolKit(code).
int toolKit(qtk::QuorvinToolKitErrorCode code) { return 2000 + static_cast<int>(code); }

// Gives code 0 with the filter, or a failure code with a null pointer, since out is assigned only
// once decoding has returned. A test therefore has to assert that the code is 0 before it uses the
// pointer.
template <typename F>
std::pair<int, std::shared_ptr<F>> colorMixingDecodeForm(Dictionary form) {
    std::shared_ptr<F> out;
    int code = 0;
    // The order of the two handlers matters: the tool kit's error is caught by its own type so
    // that its code can be read, and the rest falls through to the general numbering.
    try {
        out = fnd::PropertyListDecoder{}.decodeValue<ColorMixingDecoded<F>>(Value(form)).filter;
    } catch (const qtk::QuorvinToolKitError& e) {
        code = toolKit(e.code());
    } catch (...) {
        // failure() numbers what its callable throws, so the caught exception is captured and
        // thrown again inside one. It then gets the same number as an exception thrown straight
        // from the code under test.
        const std::exception_ptr thrown = std::current_exception();
        code = failure([&] { std::rethrow_exception(thrown); });
    }
    return {code, out};
}

// Encodes into a property list value, which can be compared as a whole: a missing key fails the
// comparison just as a surplus one does.
Value colorMixingAdjustmentEncoded(const qik::Filter& f) { return fnd::PropertyListEncoder{}.encodeValue(f); }

// Runs the filter over a uniform 4 × 4 image and samples a pixel away from the edge, so one colour
// in gives one colour out.
Px colorMixingThrough(const qik::Filter& f, ci::Color color) {
    return pixel(f.filteredImage(solid(color, {0, 0, 4, 4})), 1, 1);
}

// A filter in an adjustment layer of a page, with a clean undo stack and a change counter.
template <typename F>
struct MixingAdjustmentOnPage {
    // Counts only the notifications sent after a change, so one assignment that takes effect adds
    // exactly 1.
    struct Observer final : qik::FilterChangeObserver {
        int changes = 0;
        void filterWillChange(qik::Filter&) override {}
        void filterDidChange(qik::Filter&) override { ++changes; }
    };
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<F> filter = F::make();
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    // The filter joins the page before the stack is emptied, so whatever adding the layer
    // registered is gone when a test starts. The cycle is run first to close the group still open
    // for this event, and the observer comes after addLayer, so its count starts with the test's
    // own changes.
    MixingAdjustmentOnPage() {
        page->rootLayer()->addLayer(qik::AdjustmentLayer::make(filter));
        filter->setChangeObserver(observer);
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Ends the current event before handing out the manager, so the changes made since the last
    // call are closed into one step. Calling it between two assignments splits them into two
    // steps; leaving it out keeps them in one.
    fnd::UndoManager& undo() {
        page->undoManager()->runLoopCycle();
        return *page->undoManager();
    }
};

// Reads the whole block as signed 16-bit values, so a stored 65535 would show up as -1. An odd
// last byte is left unread.
std::vector<std::int64_t> int16s(const Bytes& bytes) {
    qio::PSDScanner scanner(bytes);
    std::vector<std::int64_t> values;
    while (scanner.bytesRemaining() >= 2) {
        values.push_back(scanner.scanInt16());
    }
    return values;
}

// 16-bit fields, signed or not: each value's low 16 bits.
Bytes int16Block(const std::vector<std::int64_t>& values) {
    qio::PSDWriter w;
    for (const auto v : values) {
        // The mask turns a negative value into its two's complement field: -6000 becomes 59536,
        // while 65535 stays as it is.
        w.appendUInt16(v & 0xFFFF);
    }
    return w.takeData();
}

// ---- Photo Filter

TEST(PhotoFilterTest, TintsByDensityWithinTheInput) {
    auto f = PhotoFilter::make();
    f->setDensity(0.5);
    // The opacity of the tint is not the density itself: half the density gives about 0.375, so
    // the expected colours below are computed from tintOpacity() and not from 0.5.
    EXPECT_NEAR(f->tintOpacity(), 0.3752, 1e-4);
    // Grey 0.8 through the default colour: each channel × (1 − o + o × colour).
    const double o = f->tintOpacity();
    // With o near 0.3752, red is 0.8 × (0.6248 + 0.3752 × 0.87), about 0.761. Green comes to about
    // 0.668, and blue, where the default colour is 0, to about 0.500.
    expectPixelNear(colorMixingThrough(*f, {0.8, 0.8, 0.8, 1}),
                    {static_cast<float>(0.8 * (1 - o + o * 0.87)), static_cast<float>(0.8 * (1 - o + o * 0.56)),
                     static_cast<float>(0.8 * (1 - o)), 1},
                    1e-4f);
    f->setDensity(0);
    expectPixelNear(colorMixingThrough(*f, {0.3, 0.6, 0.9, 1}), {0.3f, 0.6f, 0.9f, 1}, 1e-5f);
    // The colour image is unbounded; the tint is not, and keeps the input's alpha.
    f->setDensity(1);
    // The input is half transparent and lies off the origin, so a result that took the tint's
    // extent or its full alpha would show. The sample at (3, 4) is inside the input.
    const ci::Image input = solid({0.5, 0.5, 0.5, 0.5}, {2, 3, 5, 7});
    EXPECT_EQ(f->filteredImage(input).extent(), input.extent());
    EXPECT_NEAR(pixel(f->filteredImage(input), 3, 4)[3], 0.5f, 1e-5f);
    // Preserving luminosity keeps a grey's level under a strong tint.
    f->setPreservingLuminosity(true);
    // Density is still 1 here. The weights 0.3, 0.59 and 0.11 add up to 1, so a grey of 0.5 has a
    // weighted level of 0.5, and the tint may shift the channels but not that sum. Red above blue
    // shows that the tint was applied at all.
    const Px kept = colorMixingThrough(*f, {0.5, 0.5, 0.5, 1});
    EXPECT_NEAR(0.3f * kept[0] + 0.59f * kept[1] + 0.11f * kept[2], 0.5f, 0.02f);
    EXPECT_GT(kept[0], kept[2]);
}

TEST(PhotoFilterTest, SettersPresetsAndKeyedForm) {
    MixingAdjustmentOnPage<PhotoFilter> s;
    auto& f = *s.filter;
    // A new filter already holds this colour and the density 0.25, so neither call is a change: no
    // notification goes out and no undo step is made.
    f.setColor(PhotoFilter::defaultColor());
    f.setDensity(0.25);
    EXPECT_EQ(s.observer->changes, 0);
    EXPECT_EQ(s.undo().undoCount(), 0u);
    f.setColor({0.1f, 0.2f, 0.3f, 1});
    EXPECT_EQ(s.undo().undoCount(), 1u);
    s.undo().undo();
    EXPECT_EQ(f.color(), PhotoFilter::defaultColor());
    s.undo().redo();
    EXPECT_EQ(f.color(), (qic::PixelRGBA32{0.1f, 0.2f, 0.3f, 1}));
    // The assignment, its undo and its redo each notify once, which makes 3. The two calls with
    // equal values at the start added nothing.
    EXPECT_EQ(s.observer->changes, 3);

    // A new filter writes all its keys.
    EXPECT_EQ(colorMixingAdjustmentEncoded(*PhotoFilter::make()),
              Value(Dictionary{{"Type", "Photo Filter"},
                               {"Version", 1},
                               {"Color", Array{Value(0.87f), Value(0.56f), Value(0.0f)}},
                               {"Density", 0.25},
                               {"Is Preserving Luminosity", false}}));
    EXPECT_EQ(colorMixingDecodeForm<PhotoFilter>({{"Type", "Photo Filter"}, {"Version", 2}}).first,
              kColorMixingNewerVersion);
    // A form without Version decodes, and a key that is absent, here Color, leaves the default in
    // place.
    const auto read = colorMixingDecodeForm<PhotoFilter>({{"Type", "Photo Filter"}, {"Density", 0.75}});
    ASSERT_EQ(read.first, 0);
    EXPECT_EQ(read.second->density(), 0.75);
    EXPECT_EQ(read.second->color(), PhotoFilter::defaultColor());

    struct Case {
        const char* name;
        Dictionary preset;
        qic::PixelRGBA32 color;
        double density;
    };
    // Taken before the loop, since the first case expects an unreadable colour to leave this one
    // standing.
    const qic::PixelRGBA32 current = f.color();
    // The cases share one filter and run in order, so each expected state builds on the one
    // before. The 0.6 set by the first case is what the later ones must still find after a
    // missing, non-finite or textual density. Text is accepted for the colour but not for the
    // density.
    const std::vector<Case> cases{
        {"bad colour, density still applies", {{"Color", "red"}, {"Density", 0.6}}, current, 0.6},
        {"colour text", {{"Color", "0.5 0.25 0 1"}}, {0.5f, 0.25f, 0, 1}, 0.6},
        {"non-finite density", {{"Density", std::nan("")}}, {0.5f, 0.25f, 0, 1}, 0.6},
        {"density as text", {{"Density", "0.1"}}, {0.5f, 0.25f, 0, 1}, 0.6},
    };
    for (const Case& c : cases) {
        f.setPresetProperties(c.preset);
        EXPECT_EQ(f.color(), c.color) << c.name;
        EXPECT_EQ(f.density(), c.density) << c.name;
    }
}

// The default block has 20 bytes: version 2, colour space 0, four 16-bit components, a 32-bit
// density in percent, the luminosity flag and three zero bytes. Components drop their fraction:
// 0.87 × 65535 is 57015.45 and gives 0xDEB7, and 0.56 × 65535 is 36699.6 and gives 0x8F5B, not
// 0x8F5C.
TEST(PhotoFilterTest, PhflBlock) {
    // The default block, byte for byte.
    EXPECT_EQ(PhotoFilter::make()->photoFilterData(),
              (Bytes{0x00, 0x02, 0x00, 0x00, 0xDE, 0xB7, 0x8F, 0x5B, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00}));

    auto page = qik::Page::make();
    struct Case {
        const char* name;
        std::vector<std::int64_t> head; // version, then the colour fields, as 16-bit values
        // Whether the reader is given a page. RGB reads without one; Lab and XYZ need it for the
        // conversion.
        bool withPage;
        int failure;
    };
    // A version 2 head has a colour space and four 16-bit components. A version 3 head has no
    // space field, only three 32-bit values, each written here as a high and a low half, so the
    // pair 0, 20000 is 20000.
    const std::vector<Case> cases{
        {"RGB", {2, 0, 65535, 0, 0, 0}, false, 0},
        {"Lab, negative a", {2, 7, 5000, -6000, 0, 0}, true, 0},
        {"version 1", {1, 0, 65535, 0, 0, 0}, true, psd(qio::PSDErrorCode::readUnsupportedContentVersion)},
        {"space 2", {2, 2, 65535, 0, 0, 0}, true, psd(qio::PSDErrorCode::readUnsupportedContentVersion)},
        {"Lab without page", {2, 7, 5000, 0, 0, 0}, false, kColorSpaceConversion},
        // X, Y, Z as three 32-bit values.
        {"XYZ without page", {3, 0, 30000, 0, 30000, 0, 30000}, false, kColorSpaceConversion},
        {"XYZ", {3, 0, 20000, 0, 21000, 0, 18000}, true, 0},
    };
    for (const Case& c : cases) {
        qio::PSDWriter w;
        w.appendData(int16Block(c.head));
        // Density is stored in percent, so 40 must read as 0.4. The byte after it is the
        // luminosity flag.
        w.appendInt32(40);
        w.appendUInt8(1);
        auto f = PhotoFilter::make();
        const int code = failure([&] { f->readPhotoFilterData(w.takeData(), c.withPage ? page.get() : nullptr); });
        EXPECT_EQ(code, c.failure) << c.name;
        if (c.failure != 0) {
            // These failures come up while the version or the colour is being read, before the
            // filter has been given anything, so it keeps its default colour and density.
            EXPECT_EQ(f->color(), PhotoFilter::defaultColor()) << c.name;
            EXPECT_EQ(f->density(), 0.25) << c.name;
            continue;
        }
        EXPECT_EQ(f->density(), 0.4) << c.name;
        EXPECT_TRUE(f->isPreservingLuminosity()) << c.name;
        EXPECT_EQ(f->color().alpha(), 1.0f) << c.name;
        if (std::string_view(c.name) == "RGB") {
            EXPECT_EQ(f->color(), (qic::PixelRGBA32{1, 0, 0, 1}));
        } else if (std::string_view(c.name) == "Lab, negative a") {
            // A negative a is the green side of Lab. Read as unsigned, -6000 would become 59536
            // and push the colour towards red.
            EXPECT_GT(f->color().green(), f->color().red());
        }
    }
    // Short data: the colour came before the end.
    auto f = PhotoFilter::make();
    // The block ends right after the four components, where the density should start. The reader
    // throws, yet the green it had already set stays, so a throw does not mean that the filter is
    // unchanged.
    EXPECT_EQ(failure([&] {
                  f->readPhotoFilterData(int16Block({2, 0, 0, 65535, 0, 0}), nullptr);
              }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
    EXPECT_EQ(f->color(), (qic::PixelRGBA32{0, 1, 0, 1}));

    // The writer clamps components and refuses what it cannot store; a read value comes
    // back unchanged.
    f->setColor({1.5f, -0.5f, 0.29f, 1});
    // In double arithmetic 0.29 × 100 is slightly below 29, so simply cutting off the fraction
    // would store 28 and the density would come back as 0.28.
    f->setDensity(0.29);
    const Bytes clamped = f->photoFilterData();
    auto back = PhotoFilter::make();
    back->readPhotoFilterData(clamped, nullptr);
    EXPECT_EQ(back->color().red(), 1.0f);
    EXPECT_EQ(back->color().green(), 0.0f);
    EXPECT_EQ(back->density(), 0.29);
    // Writing the read filter again must give the same bytes, so repeated saving cannot walk a
    // component down by one unit at a time.
    EXPECT_EQ(back->photoFilterData(), clamped);
    // setDensity keeps the NaN, unlike setPresetProperties, which ignores one, so it is the writer
    // that refuses it.
    f->setDensity(std::nan(""));
    EXPECT_EQ(failure([&] { static_cast<void>(f->photoFilterData()); }), psd(qio::PSDErrorCode::writeParameterError));
    // In percent this is 1e14, far beyond a 32-bit field. The writer reports it and does not wrap
    // or clamp it.
    f->setDensity(1e12);
    EXPECT_EQ(failure([&] { static_cast<void>(f->photoFilterData()); }), psd(qio::PSDErrorCode::writeParameterError));
    // The import hands the page over; without a block nothing changes.
    qik::PageContainerCodingContext context;
    // Reading by tag takes the page from the context. The Lab colour below depends on it, since
    // without a page the conversion fails.
    context.page = page;
    auto lab = PhotoFilter::make();
    lab->readTaggedPSDData({}, &context);
    EXPECT_EQ(lab->color(), PhotoFilter::defaultColor());
    qio::PSDWriter labBlock;
    labBlock.appendData(int16Block({2, 7, 5000, 0, 0, 0}));
    labBlock.appendInt32(25);
    labBlock.appendUInt8(0);
    lab->readTaggedPSDData({{qio::PSDFourCharCode::literal("phfl"), labBlock.takeData()}}, &context);
    // Lab with a and b both 0 is neutral, so red and blue must come out nearly equal. The default
    // colour, 0.87 against 0, would fail this.
    EXPECT_NEAR(lab->color().red(), lab->color().blue(), 0.02f);
}

// ---- Black & White

TEST(BlackWhiteTest, ConversionIsGreyAndFactorsLightenTheirRange) {
    auto f = BlackWhiteFilter::make();
    struct Case {
        ci::Color color;
        float gray;
    };
    // Pure colours of a range take its factor; greys keep their level.
    const std::vector<Case> cases{{{1, 0, 0, 1}, 0.4f},       {{1, 1, 0, 1}, 0.6f},  {{0, 1, 0, 1}, 0.4f},
                                  {{0, 1, 1, 1}, 0.6f},       {{0, 0, 1, 1}, 0.2f},  {{1, 0, 1, 1}, 0.8f},
                                  {{0.3, 0.3, 0.3, 1}, 0.3f}, {{1, 0.5, 0, 1}, 0.5f}};
    for (const Case& c : cases) {
        expectPixelNear(colorMixingThrough(*f, c.color), {c.gray, c.gray, c.gray, 1}, 1e-5f);
    }
    const Px before = colorMixingThrough(*f, {0.9, 0.3, 0.2, 1});
    // The sampled colour leans to red without being pure, so the test asks for three equal
    // channels and a clear rise, not for an exact level.
    f->setFactor(Hue::red, 1.2);
    const Px after = colorMixingThrough(*f, {0.9, 0.3, 0.2, 1});
    EXPECT_EQ(after[0], after[1]);
    EXPECT_EQ(after[1], after[2]);
    EXPECT_GT(after[0], before[0] + 0.3f);
    // Clamped into 0...1 afterwards, alpha kept.
    f->setFactor(Hue::red, 3);
    // With the factor at its upper limit of 3, pure red would map to 3. The result is cut to 1 in
    // each channel and alpha stays 1.
    expectPixelNear(colorMixingThrough(*f, {1, 0, 0, 1}), {1, 1, 1, 1}, 1e-5f);
    // The grey is that of the straight colour, its coverage kept: a half-covered red of 0.5
    // becomes a half-covered grey of 0.2.
    f->setFactor(Hue::red, 0.4);
    // Sampled pixels are premultiplied: straight red 0.5 × factor 0.4 gives grey 0.2, and 0.2 ×
    // alpha 0.5 gives the expected 0.1. Converting the premultiplied red of 0.25 and multiplying
    // by alpha again would give 0.05.
    expectPixelNear(pixel(f->filteredImage(solid({0.5, 0, 0, 0.5}, {0, 0, 4, 4})), 1, 1), {0.1f, 0.1f, 0.1f, 0.5f},
                    1e-5f);
    // Toning colours the grey and stays within the grey's extent.
    f->setToning(true);
    // An orange tone over a neutral grey must order the channels as the tone does, red above green
    // above blue. Without toning all three would be equal.
    f->setColorTone({1, 0.5, 0, 1});
    const ci::Image input = solid({0.5, 0.5, 0.5, 1}, {1, 1, 3, 3});
    EXPECT_EQ(f->filteredImage(input).extent(), input.extent());
    const Px toned = pixel(f->filteredImage(input), 2, 2);
    EXPECT_GT(toned[0], toned[1]);
    EXPECT_GT(toned[1], toned[2]);
}

TEST(BlackWhiteTest, SettersKeyedFormAndPresets) {
    MixingAdjustmentOnPage<BlackWhiteFilter> s;
    auto& f = *s.filter;
    struct Assign {
        double value;
        double stored;
    };
    // Factors are held within -2 to 3, and a NaN is ignored. The last row relies on the one before
    // it: the stored 0.5 is what the NaN must leave alone.
    for (const Assign& a : std::vector<Assign>{{5, 3}, {-7, -2}, {0.5, 0.5}, {std::nan(""), 0.5}}) {
        f.setFactor(Hue::red, a.value);
        EXPECT_EQ(f.factor(Hue::red), a.stored) << a.value;
    }
    const int changes = s.observer->changes;
    f.setFactor(Hue::red, 0.5);
    EXPECT_EQ(s.observer->changes, changes);
    // One event, one step: undo goes back to before the first assignment.
    EXPECT_EQ(s.undo().undoCount(), 1u);
    s.undo().undo();
    EXPECT_EQ(f.factor(Hue::red), 0.4);
    s.undo().redo();
    EXPECT_EQ(f.factor(Hue::red), 0.5);
    // The tone is stored opaque whatever alpha comes in, here 0.5.
    f.setColorTone({0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_EQ(f.colorTone(), (qic::PixelRGBA32{0.2f, 0.3f, 0.4f, 1}));

    // Previewing: no undo, still reported.
    f.setPreviewing(true);
    // Asking for the manager here also closes the step of the colour tone set above. Without that,
    // the step would be counted only in the later check and look as if the preview had made it.
    const std::size_t steps = s.undo().undoCount();
    f.setFactor(Hue::blue, 1);
    EXPECT_EQ(s.undo().undoCount(), steps);
    EXPECT_GT(s.observer->changes, changes);
    f.setPreviewing(false);

    // Toning off: neither "Is Toning" nor "Color Tone"; on: both.
    auto fresh = BlackWhiteFilter::make();
    EXPECT_EQ(colorMixingAdjustmentEncoded(*fresh), Value(Dictionary{{"Type", "Black & White"},
                                                                     {"Version", 1},
                                                                     {"Red", 0.4},
                                                                     {"Green", 0.4},
                                                                     {"Blue", 0.2},
                                                                     {"Cyan", 0.6},
                                                                     {"Magenta", 0.8},
                                                                     {"Yellow", 0.6}}));
    fresh->setToning(true);
    // Turning toning on brings in both keys even though the tone still has its default value.
    const Dictionary toned = *colorMixingAdjustmentEncoded(*fresh).getIf<Dictionary>();
    EXPECT_TRUE(toned.find("Is Toning") && toned.find("Color Tone"));
    const auto back = colorMixingDecodeForm<BlackWhiteFilter>(toned);
    ASSERT_EQ(back.first, 0);
    EXPECT_TRUE(back.second->isToning());
    EXPECT_EQ(colorMixingDecodeForm<BlackWhiteFilter>({{"Type", "Black & White"}, {"Version", 2}}).first,
              kColorMixingNewerVersion);
    // Only a Version above 1 is refused; 0 decodes like 1.
    EXPECT_EQ(colorMixingDecodeForm<BlackWhiteFilter>({{"Type", "Black & White"}, {"Version", 0}}).first, 0);
    // Decoding is stricter than the setter: a factor of 3.5 fails with a range error here, while
    // setFactor and presets cut it to 3.
    EXPECT_EQ(colorMixingDecodeForm<BlackWhiteFilter>({{"Type", "Black & White"}, {"Red", 3.5}}).first,
              toolKit(qtk::QuorvinToolKitErrorCode::decodedValueOutOfRange));

    struct Case {
        const char* name;
        Dictionary preset;
        double red;
        qic::PixelRGBA32 tone;
    };
    // As in the photo filter's table, the cases build on each other. Red is 0.5 until 9.0 is
    // clamped to 3, and that 3 must then survive the NaN. The tone read from text in the first
    // case stays to the end, past the single word that cannot be parsed.
    const std::vector<Case> cases{
        {"tone text",
         {{"Color Tone", "0.100000 0.200000 0.300000 1.000000"}},
         f.factor(Hue::red),
         {0.1f, 0.2f, 0.3f, 1}},
        {"one word", {{"Color Tone", "sepia"}}, f.factor(Hue::red), {0.1f, 0.2f, 0.3f, 1}},
        {"red as text", {{"Red", "0.9"}}, f.factor(Hue::red), {0.1f, 0.2f, 0.3f, 1}},
        {"red clamped", {{"Red", 9.0}}, 3, {0.1f, 0.2f, 0.3f, 1}},
        {"non-finite red", {{"Red", std::nan("")}}, 3, {0.1f, 0.2f, 0.3f, 1}},
    };
    for (const Case& c : cases) {
        f.setPresetProperties(c.preset);
        EXPECT_EQ(f.factor(Hue::red), c.red) << c.name;
        EXPECT_EQ(f.colorTone(), c.tone) << c.name;
    }
}

TEST(BlackWhiteTest, BlwhBlock) {
    // Keys of this kind have four characters, so shorter ones are padded with spaces, as in "Rd
    // ". A key without its padding would not match.
    const auto code = [](std::string_view key) { return qio::PSDUnifiedStringValue::fourCharCode(key); };
    const auto descriptorOf = [](const Bytes& bytes) {
        qio::PSDScanner scanner(bytes);
        qio::PSDDescriptor d;
        d.read(scanner, false);
        return d;
    };
    auto f = BlackWhiteFilter::make();
    const qio::PSDDescriptor written = descriptorOf(f->blackWhiteData());
    std::vector<std::int32_t> factors;
    // Factors are written as whole percent, so 0.4 is 40. The list is in the order red, green,
    // blue, cyan, magenta, yellow, which the expected numbers follow.
    for (const auto* key : {"Rd  ", "Grn ", "Bl  ", "Cyn ", "Mgnt", "Yllw"}) {
        ASSERT_TRUE(written.get<std::int32_t>(code(key))) << key;
        factors.push_back(*written.get<std::int32_t>(code(key)));
    }
    EXPECT_EQ(factors, (std::vector<std::int32_t>{40, 40, 20, 60, 80, 60}));
    EXPECT_EQ(written.properties()[0].first, code("Rd  "));
    // Unlike the keyed form, the block always states whether toning is on, and it carries the tone
    // colour even when toning is off.
    EXPECT_FALSE(*written.get<bool>(qio::PSDUnifiedStringValue::string("useTint")));
    EXPECT_TRUE(written.get<std::shared_ptr<qio::PSDDescriptor>>(qio::PSDUnifiedStringValue::string("tintColor")));
    f->setFactor(Hue::red, 0.29);
    // As with the photo filter's density, 0.29 must give 29, although the product in double falls
    // just short of it.
    EXPECT_EQ(*descriptorOf(f->blackWhiteData()).get<std::int32_t>(code("Rd  ")), 29);

    // Builds a descriptor in which red, the toning flag and the tone can vary. Green is 50 and the
    // remaining factors are 10, so mixing up keys would not give the red a case expects.
    const auto block = [&](std::int32_t red, std::optional<bool> useTint, bool withTint, bool dropGreen) {
        qio::PSDDescriptor d;
        d.set(code("Rd  "), red);
        if (!dropGreen) {
            d.set(code("Grn "), std::int32_t{50});
        }
        for (const auto* key : {"Bl  ", "Cyn ", "Mgnt", "Yllw"}) {
            d.set(code(key), std::int32_t{10});
        }
        // An absent flag is a case of its own, apart from a flag that says false, hence the
        // optional.
        if (useTint) {
            d.set(qio::PSDUnifiedStringValue::string("useTint"), *useTint);
        }
        if (withTint) {
            d.set(qio::PSDUnifiedStringValue::string("tintColor"), qio::colorPSDDescriptor({0.2f, 0.4f, 0.6f}));
        }
        d.set(qio::PSDUnifiedStringValue::string("bwPresetKind"), std::int32_t{5});
        return d.data();
    };
    struct Case {
        const char* name;
        Bytes data;
        int failure;
        double red;
        bool toning;
        bool toneRead;
    };
    // Percent values are clamped after scaling: 400 becomes 4 and then 3, while -50 is kept as
    // -0.5. A tone colour is read only when useTint is true. A missing tone fails after the
    // factors and the flag were set, so 0.3 and toning stay; a missing factor fails before any
    // factor is applied, so red stays 0.4 and not 0.3.
    const std::vector<Case> cases{
        {"Rd 400", block(400, true, true, false), 0, 3, true, true},
        {"no useTint", block(-50, std::nullopt, true, false), 0, -0.5, false, false},
        {"tint off", block(30, false, false, false), 0, 0.3, false, false},
        {"tint on, no colour", block(30, true, false, false), psd(qio::PSDErrorCode::readCorruptFile), 0.3, true,
         false},
        {"missing factor", block(30, true, true, true), psd(qio::PSDErrorCode::readCorruptFile), 0.4, false, false},
    };
    for (const Case& c : cases) {
        auto g = BlackWhiteFilter::make();
        g->setToning(true);
        g->setToning(false);
        EXPECT_EQ(failure([&] { g->readBlackWhiteData(c.data); }), c.failure) << c.name;
        EXPECT_EQ(g->factor(Hue::red), c.red) << c.name;
        EXPECT_EQ(g->isToning(), c.toning) << c.name;
        // Both sides are truth values: the tone must equal the default exactly when the case says
        // that no tone was read.
        EXPECT_EQ(g->colorTone() == BlackWhiteFilter::defaultColorTone(), !c.toneRead) << c.name;
    }
    auto untouched = BlackWhiteFilter::make();
    // No block for the filter's key means no change, checked by comparing the written bytes with
    // those of a new filter.
    untouched->readTaggedPSDData({});
    EXPECT_EQ(untouched->blackWhiteData(), BlackWhiteFilter::make()->blackWhiteData());
}

// ---- Channel Mixer

TEST(ChannelMixerTest, MixesChannelsAndMonochrome) {
    auto f = ChannelMixerFilter::make();
    const ci::Image input = solid({0.2, 0.5, 0.9, 1}, {0, 0, 4, 4});
    expectPixelNear(pixel(f->filteredImage(input), 1, 1), {0.2f, 0.5f, 0.9f, 1}, 1e-5f);
    // A mix holds the weights of red, green and blue and then a constant. This gives 1 × 0.2 + 0.5
    // = 0.7 for red and leaves the other two channels alone.
    f->setData(MixChannel::red, {1, 0, 0, 0.5});
    expectPixelNear(pixel(f->filteredImage(input), 1, 1), {0.7f, 0.5f, 0.9f, 1}, 1e-5f);
    f->setMonochrome(true);
    // The default grey mix is 0.4, 0.4, 0.2, so the level is 0.08 + 0.2 + 0.18 = 0.46. A constant
    // of 0.5 lifts it to 0.96, still below 1, so no clamping hides the sum.
    const float gray = 0.4f * 0.2f + 0.4f * 0.5f + 0.2f * 0.9f;
    expectPixelNear(pixel(f->filteredImage(input), 1, 1), {gray, gray, gray, 1}, 1e-5f);
    f->setData(MixChannel::monochrome, {0.4, 0.4, 0.2, 0.5});
    expectPixelNear(pixel(f->filteredImage(input), 1, 1), {gray + 0.5f, gray + 0.5f, gray + 0.5f, 1}, 1e-5f);
    // The colour mixes wait unchanged while monochrome is on.
    EXPECT_EQ(f->data(MixChannel::red), (Mix{1, 0, 0, 0.5}));
}

TEST(ChannelMixerTest, SettersKeyedFormAndPresets) {
    MixingAdjustmentOnPage<ChannelMixerFilter> s;
    auto& f = *s.filter;
    // Assigning the mix a channel already has is no change, so the observer stays at 0.
    f.setData(MixChannel::red, ChannelMixerFilter::defaultData(MixChannel::red));
    EXPECT_EQ(s.observer->changes, 0);
    f.setData(MixChannel::green, {0, 1, 0, 0.25});
    EXPECT_EQ(s.undo().undoCount(), 1u);
    s.undo().undo();
    EXPECT_EQ(f.data(MixChannel::green), ChannelMixerFilter::defaultData(MixChannel::green));

    // Mixes that hold their defaults are left out of the form, so a new filter writes only its
    // type, version and monochrome flag.
    EXPECT_EQ(colorMixingAdjustmentEncoded(*ChannelMixerFilter::make()),
              Value(Dictionary{{"Type", "Channel Mixer"}, {"Version", 1}, {"Is Monochrome", false}}));
    // A custom grey mix is kept with monochrome off; monochrome writes it whatever it holds.
    auto gray = ChannelMixerFilter::make();
    gray->setData(MixChannel::monochrome, {0.3, 0.3, 0.3, 0});
    const auto back =
        colorMixingDecodeForm<ChannelMixerFilter>(*colorMixingAdjustmentEncoded(*gray).getIf<Dictionary>());
    ASSERT_EQ(back.first, 0);
    EXPECT_EQ(back.second->data(MixChannel::monochrome), (Mix{0.3, 0.3, 0.3, 0}));
    auto mono = ChannelMixerFilter::make();
    mono->setMonochrome(true);
    EXPECT_TRUE(colorMixingAdjustmentEncoded(*mono).getIf<Dictionary>()->find("Gray"));

    struct Case {
        const char* name;
        Dictionary form;
        int failure;
        Mix red;
    };
    // A channel's dictionary replaces the whole mix: with only Green given, the other weights
    // become 0, not the defaults. A form without Red at all keeps the default {1, 0, 0, 0}. The
    // empty mixes of the failing rows are not compared.
    const std::vector<Case> cases{
        {"red holds only green", {{"Red", Dictionary{{"Green", 0.5}}}}, 0, {0, 0.5, 0, 0}},
        {"constant 2.5",
         {{"Red", Dictionary{{"Constant", 2.5}}}},
         toolKit(qtk::QuorvinToolKitErrorCode::decodedValueOutOfRange),
         {}},
        {"version 2", {{"Version", 2}}, kColorMixingNewerVersion, {}},
        {"no version", {}, 0, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Dictionary form = c.form;
        form.set("Type", "Channel Mixer");
        const auto read = colorMixingDecodeForm<ChannelMixerFilter>(form);
        EXPECT_EQ(read.first, c.failure) << c.name;
        if (c.failure == 0) {
            EXPECT_EQ(read.second->data(MixChannel::red), c.red) << c.name;
        }
    }

    struct PresetCase {
        const char* name;
        Value red;
        Mix expected;
    };
    // A preset gives a mix as a list of at least four numbers, each held within -2 to 2. A shorter
    // list or another type changes nothing. A non-finite entry keeps its old value while the
    // others apply, so the last row still has the 0.5 of the first.
    const std::vector<PresetCase> presets{
        {"clamped, extra ignored", Array{0.5, 3.0, -3.0, 0.0, 9.0}, {0.5, 2, -2, 0}},
        {"three numbers", Array{0.1, 0.1, 0.1}, {0.5, 2, -2, 0}},
        {"not a list", Value("0.1"), {0.5, 2, -2, 0}},
        {"non-finite field", Array{std::nan(""), 0.0, 0.0, 0.25}, {0.5, 0, 0, 0.25}},
    };
    for (const PresetCase& c : presets) {
        f.setPresetProperties({{"Red", c.red}});
        EXPECT_EQ(f.data(MixChannel::red), c.expected) << c.name;
    }
    // Presets that carry only a colour mix leave the monochrome switch as it was.
    EXPECT_FALSE(f.isMonochrome());
}

TEST(ChannelMixerTest, MixrBlock) {
    // The block is 22 values: the version, the monochrome flag and four records of five. Each
    // record holds three weights, a fourth that is written as 0, and the constant, all in percent.
    // With colour mixing the last record is all zeros.
    EXPECT_EQ(int16s(ChannelMixerFilter::make()->channelMixerData()),
              (std::vector<std::int64_t>{1, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0}));
    auto mono = ChannelMixerFilter::make();
    mono->setMonochrome(true);
    // In monochrome mode the grey mix fills all four records, and the colour mixes do not appear
    // in the block.
    std::vector<std::int64_t> expected{1, 1};
    for (int i = 0; i < 4; ++i) {
        expected.insert(expected.end(), {40, 40, 20, 0, 0});
    }
    EXPECT_EQ(int16s(mono->channelMixerData()), expected);
    auto written = ChannelMixerFilter::make();
    // Percent values are cut towards zero, so 1.999 gives 199 and -0.555 gives -55, while 0.29
    // still gives 29. The constant 5 comes out as 200, the upper limit of 2.
    written->setData(MixChannel::red, {1.999, -0.555, 0.29, 5});
    EXPECT_EQ(int16s(written->channelMixerData()),
              (std::vector<std::int64_t>{1, 0, 199, -55, 29, 0, 200, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0}));
    // A single NaN weight makes the whole write fail, even with the other channels in order.
    written->setData(MixChannel::blue, {0, std::nan(""), 1, 0});
    EXPECT_EQ(failure([&] { static_cast<void>(written->channelMixerData()); }),
              psd(qio::PSDErrorCode::writeParameterError));

    struct Case {
        const char* name;
        std::vector<std::int64_t> values;
        int failure;
        bool monochrome;
        Mix red, green, blue, gray;
    };
    const Mix r0{1, 0, 0, 0}, g0{0, 1, 0, 0}, b0{0, 0, 1, 0}, m0{0.4, 0.4, 0.2, 0};
    // In monochrome the first record is both the red mix and the grey mix, and the sevens in the
    // fourth are ignored. Version 2 stops the read before the flag is applied. The 24 bytes hold
    // two full records: flag, red and green are kept when the data runs out, but grey still has
    // its default, so it is copied only after the records have been read.
    const std::vector<Case> cases{
        {"monochrome record 1",
         {1, 1, 40, 40, 20, 0, 10, 0, 90, 0, 0, 0, 0, 0, 80, 0, 0, 7, 7, 7, 7, 7},
         0,
         true,
         {0.4, 0.4, 0.2, 0.1},
         {0, 0.9, 0, 0},
         {0, 0, 0.8, 0},
         {0.4, 0.4, 0.2, 0.1}},
        {"clamped, fourth weight ignored",
         {1, 0, 250, -300, 0, 99, 0, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0},
         0,
         false,
         {2, -2, 0, 0},
         g0,
         b0,
         m0},
        {"version 2",
         {2, 1, 40, 40, 20, 0, 10},
         psd(qio::PSDErrorCode::readUnsupportedContentVersion),
         false,
         r0,
         g0,
         b0,
         m0},
        {"24 bytes",
         {1, 1, 10, 20, 30, 0, 40, 50, 60, 70, 0, 80},
         psd(qio::PSDErrorCode::readUnexpectedEndOfFile),
         true,
         {0.1, 0.2, 0.3, 0.4},
         {0.5, 0.6, 0.7, 0.8},
         b0,
         m0},
    };
    for (const Case& c : cases) {
        auto f = ChannelMixerFilter::make();
        EXPECT_EQ(failure([&] {
                      // Goes in through the tagged data, so the key "mixr" is tested together with
                      // the block's layout.
                      f->readTaggedPSDData({{qio::PSDFourCharCode::literal("mixr"), int16Block(c.values)}});
                  }),
                  c.failure)
            << c.name;
        EXPECT_EQ(f->isMonochrome(), c.monochrome) << c.name;
        EXPECT_EQ(f->data(MixChannel::red), c.red) << c.name;
        EXPECT_EQ(f->data(MixChannel::green), c.green) << c.name;
        EXPECT_EQ(f->data(MixChannel::blue), c.blue) << c.name;
        EXPECT_EQ(f->data(MixChannel::monochrome), c.gray) << c.name;
    }
}

// ---- Gradient Map

Bytes grdm(std::int64_t version, std::int64_t mode, bool reversed, std::int64_t expansion = 2, std::int64_t length = 32,
           std::int64_t interpolation = 4096) {
    qio::PSDWriter w;
    w.appendInt16(version);
    w.appendUInt8(reversed ? 1 : 0);
    w.appendUInt8(0);
    w.appendUnicodeString("Custom", qio::PSDZeroTerminator::added, 0);
    w.appendInt16(2);
    // Locations run from 0 to 4096, so the second stop is at 1. The components are fractions of
    // 65535, and the 50 written after each location is a midpoint in percent, read as 0.5.
    for (const auto& [location, c1, c2, c3] :
         std::vector<std::array<std::int64_t, 4>>{{0, 65535, 0, 32768}, {4096, 0, 0, 65535}}) {
        w.appendInt32(location);
        w.appendInt32(50);
        w.appendInt16(7); // another colour space: taken as RGB all the same
        w.appendUInt16(c1);
        w.appendUInt16(c2);
        w.appendUInt16(c3);
        w.appendUInt16(0);
        w.appendInt16(0);
    }
    w.appendInt16(2);
    for (const std::int64_t location : {0, 4096}) {
        w.appendInt32(location);
        w.appendInt32(50);
        // Opacity is on a scale of 255, so 51 is exactly 0.2. The two ends differ, which lets the
        // reversed case tell them apart.
        w.appendInt16(location == 0 ? 255 : 51);
    }
    // The reader takes the interpolation, the length and the mode only as far as the expansion and
    // length allow, so the order of these four fields decides which of them a case can reach.
    w.appendInt16(expansion);
    w.appendInt16(interpolation);
    w.appendInt16(length);
    w.appendInt16(mode);
    // Seed, transparency, vector colour, roughness, colour model, the two colours, the end.
    w.appendInt32(0);
    w.appendInt16(0);
    w.appendInt16(0);
    w.appendInt32(2048);
    w.appendInt16(3);
    for (int i = 0; i < 8; ++i) {
        w.appendUInt16(i < 4 ? 0 : 32767);
    }
    w.appendInt16(0);
    return w.takeData();
}

TEST(GradientMapTest, MapsTonesAndKeepsItsGradient) {
    MixingAdjustmentOnPage<GradientMapFilter> s;
    auto& f = *s.filter;
    // A new filter maps black to black and white to white, so its gradient runs from black to
    // white.
    expectPixelNear(colorMixingThrough(f, {0, 0, 0, 1}), {0, 0, 0, 1}, 1e-5f);
    expectPixelNear(colorMixingThrough(f, {1, 1, 1, 1}), {1, 1, 1, 1}, 1e-5f);
    auto redToBlue = *qic::ColorGradient::make({qic::ColorStop({1, 0, 0, 1}, 0), qic::ColorStop({0, 0, 1, 1}, 1)},
                                               {qic::OpacityStop(1, 0), qic::OpacityStop(1, 1)});
    f.setGradient(redToBlue);
    // The repeated assignment is deliberate: an equal gradient must add neither a notification nor
    // an undo step.
    f.setGradient(redToBlue);
    EXPECT_EQ(s.undo().undoCount(), 1u);
    EXPECT_EQ(s.observer->changes, 1);
    expectPixelNear(colorMixingThrough(f, {0, 0, 0, 1}), {1, 0, 0, 1}, 1e-5f);
    expectPixelNear(colorMixingThrough(f, {1, 1, 1, 1}), {0, 0, 1, 1}, 1e-5f);
    s.undo().undo();
    EXPECT_EQ(f.gradient(), qic::ColorGradient());

    // A form without a Gradient key decodes to the default gradient.
    const auto read = colorMixingDecodeForm<GradientMapFilter>({{"Type", "Gradient Map"}});
    ASSERT_EQ(read.first, 0);
    EXPECT_EQ(read.second->gradient(), qic::ColorGradient());
    EXPECT_EQ(colorMixingDecodeForm<GradientMapFilter>({{"Type", "Gradient Map"}, {"Version", 2}}).first,
              kColorMixingNewerVersion);
    auto saved = GradientMapFilter::make();
    saved->setGradient(redToBlue);
    const auto back =
        colorMixingDecodeForm<GradientMapFilter>(*colorMixingAdjustmentEncoded(*saved).getIf<Dictionary>());
    ASSERT_EQ(back.first, 0);
    EXPECT_EQ(back.second->gradient(), redToBlue);

    // The undo above brought back the default gradient, so these lines show first that a value of
    // the wrong type changes nothing and then that a full preset does replace it.
    f.setPresetProperties({{"Gradient", "not a dictionary"}});
    EXPECT_EQ(f.gradient(), qic::ColorGradient());
    f.setPresetProperties(saved->presetProperties(true));
    EXPECT_EQ(f.gradient(), redToBlue);
}

TEST(GradientMapTest, GrdmBlock) {
    // The default block: header, name "Gradient" with its zero unit, stops, the fixed tail.
    const Bytes data = GradientMapFilter::make()->gradientMapData();
    qio::PSDScanner scanner(data);
    EXPECT_EQ(scanner.scanInt16(), 1);
    EXPECT_EQ(scanner.scanUInt8(), 0);
    EXPECT_EQ(scanner.scanUInt8(), 0);
    // The string's length field counts the terminating zero, so the scanned name has nine units,
    // the last of them zero.
    EXPECT_EQ(scanner.scanUnicodeString(), std::string("Gradient") + '\0');
    EXPECT_EQ(scanner.scanInt16(), 2);
    for (const std::int64_t location : {0, 4096}) {
        EXPECT_EQ(scanner.scanInt32(), location);
        EXPECT_EQ(scanner.scanInt32(), 50);
        EXPECT_EQ(scanner.scanInt16(), 0);
        // The default stops are black at 0 and white at 4096. White has 65535 in three components,
        // and the fourth is 0 in both stops.
        const std::int64_t level = location == 0 ? 0 : 65535;
        for (const std::int64_t component : {level, level, level, std::int64_t{0}}) {
            EXPECT_EQ(scanner.scanUInt16(), component);
        }
        EXPECT_EQ(scanner.scanInt16(), 0);
    }
    EXPECT_EQ(scanner.scanInt16(), 2);
    for (const std::int64_t location : {0, 4096}) {
        EXPECT_EQ(scanner.scanInt32(), location);
        EXPECT_EQ(scanner.scanInt32(), 50);
        EXPECT_EQ(scanner.scanInt16(), 255);
    }
    std::vector<std::int64_t> tail;
    // Widths in bytes of the 18 fields after the stops, in the order grdm() writes them. The zero
    // in second place is the interpolation of a straight gradient.
    for (const int width : {2, 2, 2, 2, 4, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}) {
        tail.push_back(width == 4 ? scanner.scanInt32() : scanner.scanInt16());
    }
    EXPECT_EQ(tail,
              (std::vector<std::int64_t>{2, 0, 32, 0, 0, 0, 0, 2048, 3, 0, 0, 0, 0, 32767, 32767, 32767, 32767, 0}));
    EXPECT_EQ(scanner.bytesRemaining(), 0);

    struct Case {
        const char* name;
        Bytes data;
        int failure;
        bool stopsRead;
    };
    Bytes negative = grdm(1, 0, false);
    // The colour stop count sits after version, flags and the name (4 + 7 × 2 bytes).
    negative[4 + 4 + 14] = 0xFF, negative[4 + 4 + 14 + 1] = 0xFF;
    Bytes longName = grdm(1, 0, false);
    // Changes the low byte of the 32-bit name length from 7 to 127 units. That is 254 bytes of
    // text, twice the size of the whole 126-byte block.
    longName[7] = 0x7F;
    // The noise case throws only after the stops were taken, so they stay in the filter. The next
    // two rows use the same mode but do not throw, which shows that an expansion other than 2 or a
    // length other than 32 ends the read before the mode is looked at.
    const std::vector<Case> cases{
        {"stops", grdm(1, 0, false), 0, true},
        {"version 2", grdm(2, 0, false), psd(qio::PSDErrorCode::readUnsupportedContentVersion), false},
        {"noise", grdm(1, 1, false), psd(qio::PSDErrorCode::readUnsupportedContentType), true},
        {"expansion 3 ends quietly", grdm(1, 1, false, 3), 0, true},
        {"length 31 ends quietly", grdm(1, 1, false, 2, 31), 0, true},
        {"negative count", negative, psd(qio::PSDErrorCode::readCorruptFile), false},
        {"name longer than the block", longName, psd(qio::PSDErrorCode::readCorruptFile), false},
    };
    for (const Case& c : cases) {
        MixingAdjustmentOnPage<GradientMapFilter> s;
        // The block is read by a filter on a page, so the undo check below covers the reading too,
        // even where it ends in a throw.
        EXPECT_EQ(failure([&] { s.filter->readGradientMapData(c.data); }), c.failure) << c.name;
        const auto& g = s.filter->gradient();
        if (!c.stopsRead) {
            EXPECT_EQ(g, qic::ColorGradient()) << c.name;
            continue;
        }
        // The block's stops replace the default ends, in one step.
        EXPECT_EQ(s.undo().undoCount(), 1u) << c.name;
        ASSERT_EQ(g.colorStops().size(), 2u) << c.name;
        EXPECT_EQ(g.colorStops()[0].color(), (qic::PixelRGBA32{1, 0, static_cast<float>(32768.0 / 65535), 1}))
            << c.name;
        EXPECT_EQ(g.colorStops()[1].location(), 1) << c.name;
        EXPECT_EQ(g.colorStops()[1].midPoint(), 0.5) << c.name;
        EXPECT_EQ(g.opacityStops()[1].opacity(), 0.2) << c.name;
    }
    auto reversed = GradientMapFilter::make();
    // The reversed flag is resolved while reading: the stops themselves swap ends, opacities
    // included, so blue and 0.2 come first.
    reversed->readGradientMapData(grdm(1, 0, true));
    EXPECT_EQ(reversed->gradient().colorStops()[0].color(), (qic::PixelRGBA32{0, 0, 1, 1}));
    EXPECT_EQ(reversed->gradient().opacityStops()[0].opacity(), 0.2);
    // What was read is written back as it was.
    auto again = GradientMapFilter::make();
    // If the stops were turned round once more on this trip, the second block would differ from
    // the first.
    again->readGradientMapData(reversed->gradientMapData());
    EXPECT_EQ(again->gradientMapData(), reversed->gradientMapData());
}

// The interpolation field is the gradient's smoothness: drawn here as other editors draw it,
// and written back as read (a gradient made here is straight, and says so).
TEST(GradientMapTest, InterpolationIsTheGradientsSmoothness) {
    // The stored value is divided by 4096 and held within 0 to 1, so 2048 gives 0.5, -5 gives 0
    // and 5000 gives 1. Since the clamped value is written back, only stored values inside the
    // range return as they came.
    const struct {
        std::int64_t stored;
        double smoothness;
        std::int64_t written;
    } cases[] = {{4096, 1, 4096}, {2048, 0.5, 2048}, {1, 1.0 / 4096, 1}, {0, 0, 0}, {-5, 0, 0}, {5000, 1, 4096}};
    for (const auto& c : cases) {
        MixingAdjustmentOnPage<GradientMapFilter> s;
        s.filter->readGradientMapData(grdm(1, 0, false, 2, 32, c.stored));
        EXPECT_EQ(s.filter->gradient().smoothness(), c.smoothness) << c.stored;
        // Stops and smoothness come from different parts of the block but must arrive as one undo
        // step.
        EXPECT_EQ(s.undo().undoCount(), 1u) << c.stored;
        const Bytes back = s.filter->gradientMapData();
        auto again = GradientMapFilter::make();
        again->readGradientMapData(back);
        EXPECT_EQ(again->gradient(), s.filter->gradient()) << c.stored;
        EXPECT_EQ(again->gradientMapData(), back) << c.stored;
    }
    // The smoothness reaches the map the kernel applies.
    MixingAdjustmentOnPage<GradientMapFilter> straight, smooth;
    straight.filter->readGradientMapData(grdm(1, 0, false, 2, 32, 0));
    smooth.filter->readGradientMapData(grdm(1, 0, false, 2, 32, 4096));
    EXPECT_NE(straight.filter->gradient().mappingData(), smooth.filter->gradient().mappingData());
    // Another expansion ends the block before the smoothness: the stops stay straight.
    MixingAdjustmentOnPage<GradientMapFilter> other;
    // The block does say 4096, but with an expansion of 3 the reader stops before that field.
    other.filter->readGradientMapData(grdm(1, 0, false, 3, 32, 4096));
    EXPECT_EQ(other.filter->gradient().smoothness(), 0);
}

// ---- documents

// A page with a pixel layer under one adjustment layer of each kind.
struct FourLayers {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<PhotoFilter> photo = PhotoFilter::make();
    std::shared_ptr<BlackWhiteFilter> bw = BlackWhiteFilter::make();
    std::shared_ptr<ChannelMixerFilter> mixer = ChannelMixerFilter::make();
    std::shared_ptr<GradientMapFilter> map = GradientMapFilter::make();

    FourLayers() {
        page->setSize({8, 8});
        // The pixel layer is added first and so lies under the adjustments, which need something
        // below them to change.
        pixelLayer(page, {0.8, 0.3, 0.2, 1}, {0, 0, 8, 8});
        photo->setColor({0.2f, 0.4f, 0.9f, 1});
        photo->setDensity(0.6);
        bw->setFactor(Hue::red, 1.1);
        bw->setToning(true);
        bw->setColorTone({1, 0.5f, 0, 1});
        mixer->setData(MixChannel::red, {0.5, -0.25, 1.5, 0.1});
        map->setGradient(
            *qic::ColorGradient::make({qic::ColorStop({0.2f, 0, 0.4f, 1}, 0), qic::ColorStop({1, 0.8f, 0, 1}, 1)},
                                      {qic::OpacityStop(1, 0), qic::OpacityStop(0.6, 1, 0.3)}));
        for (const auto& f : filters()) {
            page->rootLayer()->addLayer(qik::AdjustmentLayer::make(f));
        }
    }
    // The order is part of the contract: the layers are added in it, and the PSD test matches the
    // layers it reads back against this list by position.
    [[nodiscard]] std::vector<std::shared_ptr<qik::Filter>> filters() const { return {photo, bw, mixer, map}; }
};

TEST(ColorMixingLayersTest, TravelThroughKeyedFormsAndPSDFiles) {
    const FourLayers four;
    const auto& page = four.page;
    const auto filters = four.filters();
    const auto& original = *page->rootLayer();
    for (std::int64_t i = 0; i < original.layerCount(); ++i) {
        const auto layer = std::dynamic_pointer_cast<qik::AdjustmentLayer>(original.layer(i));
        // Skips the pixel layer, which has no filter to compare.
        if (!layer) {
            continue;
        }
        const auto f = layer->adjustmentFilter();
        const Value form = fnd::PropertyListEncoder{}.encodeValue(*layer);
        const auto back = fnd::PropertyListDecoder{}.decodeValue<ColorMixingDecoded<qik::AdjustmentLayer>>(form).filter;
        ASSERT_TRUE(back);
        // The filters are known only by their base type here, so they are compared through their
        // encoded forms.
        EXPECT_EQ(colorMixingAdjustmentEncoded(*back->adjustmentFilter()), colorMixingAdjustmentEncoded(*f));
    }
    const auto pages = qik::readPSDPages(qik::psdData({page}, false));
    ASSERT_EQ(pages.size(), 1u);
    const auto& root = *pages[0]->rootLayer();
    std::size_t found = 0;
    for (std::int64_t i = 0; i < root.layerCount(); ++i) {
        const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(i));
        if (!adjustment) {
            continue;
        }
        const auto f = adjustment->adjustmentFilter();
        // Stops the test before filters[found] could be read past its end if the file came back
        // with more adjustment layers than were written.
        ASSERT_LT(found, filters.size());
        const auto* representable = dynamic_cast<const qik::RepresentableByTaggedPSDData*>(f.get());
        ASSERT_TRUE(representable) << f->name();
        EXPECT_EQ(f->name(), filters[found]->name());
        // Compares the written blocks and not the filters' values, because the integer fields drop
        // fractions that the original filters still hold. The blocks of both sides went through
        // the same reduction.
        EXPECT_EQ(representable->taggedPSDData(),
                  dynamic_cast<const qik::RepresentableByTaggedPSDData&>(*filters[found]).taggedPSDData());
        ++found;
    }
    // Without this count, a file that lost its last adjustment layers would still pass the loop.
    EXPECT_EQ(found, filters.size());
    // Compares the drawn pages as well, allowing two steps of 255 per channel for the rounding in
    // the file.
    expectPixelNear(pixel(composite(*pages[0]), 4, 4), pixel(composite(*page), 4, 4), 2.0f / 255);
}

// psd-tools, an independent reader, parses the four blocks our export writes to the values
// the filters hold.
TEST(ColorMixingLayersTest, AnIndependentReaderParsesTheBlocks) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "no " << python;
    }
    const FourLayers four;
    const auto bytes = qik::psdData({four.page}, false);
    // The process id keeps test runs going on at the same time from writing to the same file.
    const auto path =
        std::filesystem::temp_directory_path() / ("qv-psd-adjustments-" + std::to_string(::getpid()) + ".psd");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the command below opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Error output is discarded, so the comparison sees only what the script prints to its
    // standard output.
    const std::string command = python.string() + " " + QV_SOURCE_DIR +
                                "/QuorvinImageKit/Tests/psd_adjustment_peer.py " + path.string() + " 2>/dev/null";
    std::string output;
    // If the command cannot be started, the output stays empty and the test is skipped further
    // down.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        pclose(pipe);
    }
    // Removed before the skip and the comparison, so the file does not stay behind whichever way
    // the test ends.
    std::filesystem::remove(path);
    if (output.empty()) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    // The numbers follow from FourLayers: colour 0.2, 0.4, 0.9 times 65535 is 13107, 26214 and
    // 58981 with the fraction dropped, and density 0.6 is 60. Red 1.1 is 110, and the tone's 0.5
    // is 127.50 on a scale of 255. In the map, opacity 0.6 is 153 and its midpoint 0.3 is 30.
    EXPECT_EQ(output, "phfl 2 0 13107 26214 58981 60 0\n"
                      "blwh 110 40 20 60 80 60 1 255.00 127.50 0.00\n"
                      "mixr 1 0 50 -25 150 0 10 30\n"
                      // The map's gradient is straight: interpolation 0.
                      "grdm 1 0 Gradient 0/50/13107/0/26214 4096/50/65535/52428/0 0/50/255 4096/30/153 2 0 32 0 "
                      "2048 3 32767\n");
}

} // namespace
