/*
 * Checks the tone filters at four levels: parameters, pixels, keyed form and PSD blocks. The
 * AttachedFilter fixture puts a filter on a page through an adjustment layer so that setters
 * register undo steps, which steps() counts; tests that need no undo make a bare filter. Pixel
 * checks send a flat colour through the filter and read one pixel, often against a formula worked
 * out in the test. Keyed forms are decoded through the adjustment kind table where the kind is
 * listed there, and PSD bodies are given as bytes or parsed back with a scanner or descriptor.
 */
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ShadowsHighlightsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using Bytes = std::vector<std::uint8_t>;
using Key = qio::PSDUnifiedStringValue;

// Taken from the error itself, so the tests compare codes without repeating a number.
const int kToneNewerVersion = static_cast<int>(qik::ImageKitError(qik::ImageKitErrorKind::newerFilterVersion).code());

// Wraps one body as the key-to-bytes map that readTaggedPSDData takes, so a test can feed
// hand-made or cut bytes.
qik::TaggedPSDBlocks blocks(std::string_view key, Bytes body) {
    return {{qio::PSDFourCharCode::literal(key), std::move(body)}};
}

// A filter decoded from a keyed form by its "Type", as documents do.
std::pair<int, std::shared_ptr<qik::Filter>> toneDecoded(const Dictionary& form) {
    // An adapter for the property list decoder, which calls a static decode on the type asked for.
    // It reads "Type" first and hands the same decoder to the kind found, so that kind can read
    // its own keys from the same container.
    struct Decoded {
        std::shared_ptr<qik::Filter> filter;
        static Decoded decode(const fnd::Decoder& decoder) {
            const auto type = decoder.container().decode<std::string>("Type");
            const auto* kind = qik::adjustmentKindNamed(type);
            // A kind may be listed without a decode function, so both the entry and its function
            // are tested before the call.
            if (!kind || !kind->decode) {
                throw std::runtime_error("no such kind");
            }
            return {kind->decode(decoder)};
        }
    };
    std::shared_ptr<qik::Filter> filter;
    // The filter is assigned only once decoding has returned, so after a failure it is still null.
    // Callers should look at the code before they dereference the filter.
    const int code = failure([&] { filter = fnd::PropertyListDecoder{}.decodeValue<Decoded>(Value(form)).filter; });
    return {code, filter};
}

Value toneEncoded(const qik::Filter& filter) { return fnd::PropertyListEncoder{}.encodeValue(filter); }

// Calls filteredImage directly, without the alpha handling that apply adds. The colour is flat, so
// one inner pixel of the 4 by 4 image stands for the result.
Px toneThrough(const qik::Filter& filter, ci::Color color) {
    return pixel(filter.filteredImage(solid(color, {0, 0, 4, 4})), 1, 1);
}

// Records the change reports in their order.
class RecordingObserver final : public qik::FilterChangeObserver {
public:
    void filterWillChange(qik::Filter&) override { events.push_back("will"); }
    void filterDidChange(qik::Filter&) override { events.push_back("did"); }
    std::vector<std::string> events;
};

// A filter attached to a page through an adjustment layer, so its setters register undo.
template <typename F>
class AttachedFilter : public ::testing::Test {
protected:
    // Making and adding the layer may leave undo steps of their own; settling last lets a test
    // count from zero. A derived fixture that replaces the filter has to do so before calling
    // this.
    void SetUp() override {
        layer = qik::AdjustmentLayer::make(filter);
        page->rootLayer()->addLayer(layer);
        settle();
    }
    // The loop cycle comes first so that changes still being grouped reach the stack before it is
    // emptied.
    void settle() {
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Ends the current loop cycle and then counts. Tests also call it between two setters for that
    // effect alone, so that the changes become separate steps.
    std::size_t steps() {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->undoCount();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<F> filter = F::make();
    std::shared_ptr<qik::AdjustmentLayer> layer;
};

// ---- Exposure & Gamma

class ExposureGammaTest : public AttachedFilter<qik::ExposureGammaFilter> {
protected:
    static void clearPreferences() {
        fnd::UserDefaults::standard().removeObject("com.quorvin-it.QuorvinImageKit.Exposure & Gamma");
    }
    // The member initialiser has already made a filter, possibly from target colours left in the
    // preferences. So the preferences are cleared, a new filter is made from the built-in colours,
    // and only then does the base attach it to the page.
    void SetUp() override {
        clearPreferences();
        filter = qik::ExposureGammaFilter::make();
        AttachedFilter::SetUp();
    }
    // Tests here write to the standard user defaults, which outlive the fixture; clearing them
    // keeps later tests on the built-in colours.
    void TearDown() override { clearPreferences(); }
};

TEST_F(ExposureGammaTest, OutputFollowsTheFormula) {
    // Only the linearising pair runs: the input comes back to rounding.
    expectPixelNear(toneThrough(*filter, {0.2, 0.5, 0.9, 1}), {0.2f, 0.5f, 0.9f, 1}, 1e-5f);
    // The reference runs per channel: linearise, multiply by 2 to the exposure, add the offset, go
    // back through the inverse curve, then raise to 1/gamma. With exposure 1 the linear value is
    // doubled before 0.05 is added.
    const auto expected = [](double in, double exposure, double offset, double gamma) {
        const double linear = qic::applyingCustomGamma<double>(in, 0.018, 2.2, qic::GammaDirection::forward);
        const double out = qic::applyingCustomGamma<double>(linear * std::exp2(exposure) + offset, 0.018, 2.2,
                                                            qic::GammaDirection::inverse);
        return static_cast<float>(std::pow(out, 1 / gamma));
    };
    filter->setExposure(1);
    filter->setOffset(0.05);
    filter->setGamma(2);
    const Px out = toneThrough(*filter, {0.2, 0.4, 0.1, 1});
    EXPECT_NEAR(out[0], expected(0.2, 1, 0.05, 2), 1e-4);
    EXPECT_NEAR(out[1], expected(0.4, 1, 0.05, 2), 1e-4);
    EXPECT_NEAR(out[2], expected(0.1, 1, 0.05, 2), 1e-4);
    // Exposure, offset and gamma act on the colours only; alpha passes unchanged.
    EXPECT_FLOAT_EQ(out[3], 1);
}

// Each setter is driven past one end of its range: 25 stops at 20, 0 at 0.01 and −3 at −0.5. The
// steps() calls in between keep the three changes as three undo steps.
TEST_F(ExposureGammaTest, SettersClampAndUndo) {
    filter->setExposure(25);
    EXPECT_EQ(filter->exposure(), 20);
    steps();
    filter->setGamma(0);
    EXPECT_EQ(filter->gamma(), 0.01);
    steps();
    filter->setOffset(-3);
    EXPECT_EQ(filter->offset(), -0.5);
    EXPECT_EQ(steps(), 3u);
    filter->setGamma(0.01);
    // NaN is ignored. A clamp made of plain comparisons could let it through, since every ordered
    // comparison with NaN is false.
    filter->setGamma(std::nan(""));
    EXPECT_EQ(steps(), 3u) << "an unchanged value records nothing";
    // One undo takes back the offset alone, the last of the three steps, and redo brings back the
    // clamped −0.5 rather than the −3 that was asked for.
    page->undoManager()->undo();
    EXPECT_EQ(filter->offset(), 0);
    page->undoManager()->redo();
    EXPECT_EQ(filter->offset(), -0.5);
    EXPECT_DOUBLE_EQ(qik::negatingLog10(0.01), 2);
    EXPECT_DOUBLE_EQ(qik::negatingLog10(1), 0);
    EXPECT_NEAR(qik::inverseNegatingLog10(qik::negatingLog10(9.99)), 9.99, 1e-12);
}

TEST_F(ExposureGammaTest, KeyedFormWritesOnlyWhatDiffers) {
    // At default values just the type and version are written. The offset is left at 0 further
    // down and so has to come back from its absence.
    EXPECT_EQ(toneEncoded(*filter), Value(Dictionary{{"Type", "Exposure & Gamma"}, {"Version", 1}}));
    filter->setExposure(1.5);
    filter->setGamma(2);
    const auto [code, read] = toneDecoded(*toneEncoded(*filter).getIf<Dictionary>());
    ASSERT_EQ(code, 0);
    const auto& back = dynamic_cast<qik::ExposureGammaFilter&>(*read);
    EXPECT_EQ(back.exposure(), 1.5);
    EXPECT_EQ(back.offset(), 0);
    EXPECT_EQ(back.gamma(), 2);

    // A form without a version is accepted and gives the defaults, while version 2 is refused with
    // the newer-version error.
    const auto bare = toneDecoded({{"Type", "Exposure & Gamma"}});
    ASSERT_EQ(bare.first, 0);
    const auto& plain = dynamic_cast<qik::ExposureGammaFilter&>(*bare.second);
    EXPECT_EQ(std::tuple(plain.exposure(), plain.offset(), plain.gamma()), std::tuple(0.0, 0.0, 1.0));
    EXPECT_EQ(toneDecoded({{"Type", "Exposure & Gamma"}, {"Version", 2}}).first, kToneNewerVersion);
    // The setter would pull 10 back to 9.99, but decoding fails instead, so a bad document isn't
    // silently altered. NaN is refused in the same way.
    EXPECT_NE(toneDecoded({{"Type", "Exposure & Gamma"}, {"Gamma", 10.0}}).first, 0) << "refused, not clamped";
    EXPECT_NE(toneDecoded({{"Type", "Exposure & Gamma"}, {"Exposure", std::nan("")}}).first, 0);
}

TEST_F(ExposureGammaTest, ExposureBlock) {
    filter->setExposure(1.5);
    filter->setOffset(-0.1);
    filter->setGamma(2.0);
    const auto written = filter->taggedPSDData();
    ASSERT_EQ(written.size(), 1u);
    const Bytes& body = written.at(qio::PSDFourCharCode::literal("expA"));
    // Two bytes of version and three 4-byte floats make 14; the scans below follow that order:
    // exposure, offset, gamma.
    ASSERT_EQ(body.size(), 14u);
    qio::PSDScanner scanner(body);
    EXPECT_EQ(scanner.scanInt16(), 1);
    EXPECT_EQ(scanner.scanFloat32(), 1.5);
    // The block stores single precision, so −0.1 comes back as the nearest float widened to
    // double. That is why the offset is compared with a tolerance below, while 1.5 and 2 are exact
    // in binary.
    EXPECT_EQ(scanner.scanFloat32(), static_cast<double>(-0.1f));
    EXPECT_EQ(scanner.scanFloat32(), 2.0);

    auto read = qik::ExposureGammaFilter::make();
    read->readTaggedPSDData(written);
    EXPECT_EQ(read->exposure(), 1.5);
    EXPECT_NEAR(read->offset(), -0.1, 1e-7);
    EXPECT_EQ(read->gamma(), 2);

    Bytes newer = body;
    // The version is a big-endian 16-bit number, so its low byte is the second one.
    newer[1] = 2;
    EXPECT_EQ(failure([&] { qik::ExposureGammaFilter::make()->readTaggedPSDData(blocks("expA", newer)); }),
              psd(qio::PSDErrorCode::readUnsupportedContentVersion));
    // Cut inside the offset: the exposure is already set.
    auto partial = qik::ExposureGammaFilter::make();
    // Eight bytes cover the version, the whole exposure and two of the offset's four bytes.
    // Reading sets parameters as it goes and takes nothing back on failure, so exposure is 1.5 and
    // the offset still its default.
    EXPECT_EQ(failure([&] { partial->readTaggedPSDData(blocks("expA", Bytes(body.begin(), body.begin() + 8))); }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
    EXPECT_EQ(partial->exposure(), 1.5);
    EXPECT_EQ(partial->offset(), 0);
    // A map without the filter's key is no error, so a reader can be called on any layer's blocks.
    EXPECT_EQ(failure([&] { partial->readTaggedPSDData({}); }), 0);
}

TEST_F(ExposureGammaTest, EyedroppersSolveTheirParameter) {
    using qik::ToneColorTarget;
    const qic::PixelRGBA32 black{0, 0, 0, 1};
    filter->setColorTarget(ToneColorTarget::gray);
    // No finite gamma lifts black to a grey, so the solution runs to the upper end of the range,
    // 9.99.
    filter->applySample(black);
    EXPECT_EQ(filter->gamma(), 9.99);

    filter->setGamma(1);
    filter->setColorTarget(ToneColorTarget::white);
    filter->applySample(black);
    // With offset 0 a black sample stays 0 under any exposure factor, so there is no exposure that
    // makes it white and the old value is kept.
    EXPECT_EQ(filter->exposure(), 0) << "undefined: nothing changes";
    // A mid grey sample brought onto white: the output maps it to 1.
    filter->applySample({0.5f, 0.3f, 0.2f, 1});
    // The check uses 0.5, the sample's red and largest channel; the mean of the three would be
    // about 0.33 and would give another exposure.
    EXPECT_NEAR(toneThrough(*filter, {0.5, 0.5, 0.5, 1})[0], 1, 1e-4);

    filter->setColorTarget(ToneColorTarget::black);
    filter->applySample({1, 1, 1, 1});
    EXPECT_EQ(filter->offset(), -0.5) << "clamped";
    // Exposure goes back to 0 so that the factor is 1. The offset needed is then just minus the
    // linearised 0.2 and the clamp seen above doesn't come into play.
    filter->setExposure(0);
    filter->applySample({0.2f, 0.1f, 0.1f, 1});
    EXPECT_NEAR(toneThrough(*filter, {0.2, 0.2, 0.2, 1})[0], 0, 1e-4);

    const double offset = filter->offset();
    filter->setColorTarget(ToneColorTarget::none);
    filter->applySample({0.9f, 0.9f, 0.9f, 1});
    EXPECT_EQ(filter->offset(), offset);
}

// A pointer at a fixed page point.
class PagePointer final : public qik::FilterCanvasEvent {
public:
    // Reports the same place whatever is asked, is never near a handle and never snaps, so the
    // tests depend only on the page point.
    explicit PagePointer(cg::Point p) : m_point(p) {}
    cg::Point locationInPage() const override { return m_point; }
    bool isNearPointer(cg::Point) const override { return false; }
    Snap snapToPageGuides(cg::Point, const cg::Rect&) const override { return {}; }

private:
    cg::Point m_point;
};

TEST_F(ExposureGammaTest, CanvasClicksSampleTheLastInput) {
    int beeps = 0;
    // The handler is global and holds a reference to the local counter, so it must be removed
    // before the test returns. The checks in between are all EXPECTs, which don't leave the
    // function early.
    qik::setSystemBeepHandler([&] { ++beeps; });
    filter->setColorTarget(qik::ToneColorTarget::gray);
    EXPECT_FALSE(filter->mouseDown(PagePointer({1, 1})));
    EXPECT_EQ(beeps, 1) << "nothing rendered yet";
    // A black input makes a successful sample visible: with the grey target it sends gamma from 1
    // to 9.99, as in the eyedropper test.
    filter->setLastInputImage(solid({0, 0, 0, 1}, {0, 0, 20, 20}));
    filter->mouseDown(PagePointer({-1, 3}));
    EXPECT_EQ(filter->gamma(), 1) << "outside the page";
    // Dragging samples just as a click does. The count of beeps stays at one, so the click outside
    // the page was ignored silently.
    filter->mouseDragged(PagePointer({2.5, 3.5}), std::nullopt);
    EXPECT_EQ(filter->gamma(), 9.99);
    EXPECT_EQ(beeps, 1);
    qik::setSystemBeepHandler({});
}

TEST_F(ExposureGammaTest, TargetColoursAreSharedPreferences) {
    qik::ToneTargetColors colors = filter->targetColors();
    colors.black = {0.1f, 0.1f, 0.1f, 1};
    // Setting the colours writes them to the user defaults at once. The whole set is stored, so
    // the grey point is there although only black was changed.
    filter->setTargetColors(colors);
    const auto stored = fnd::UserDefaults::standard().dictionary("com.quorvin-it.QuorvinImageKit.Exposure & Gamma");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->find("Gray Point"));
    // A filter reads the shared colours when it is made, so this one starts with the changed
    // black.
    const auto later = qik::ExposureGammaFilter::make();
    EXPECT_EQ(later->targetColors().black, colors.black);
    // Reset goes back to the built-in targets and writes them.
    later->reset();
    EXPECT_EQ(later->targetColors(), qik::ToneTargetColors{});
    EXPECT_EQ(qik::ExposureGammaFilter::make()->targetColors(), qik::ToneTargetColors{});
}

// ---- Brightness & Contrast

using BrightnessContrastTest = AttachedFilter<qik::BrightnessContrastFilter>;

// The two modes have different ranges: brightness reaches 1.5 in the non-linear mode but 100/255,
// about 0.39, in the linear one, and contrast starts at −0.5 or at −1. So each value is valid only
// together with its mode.
TEST_F(BrightnessContrastTest, ModesBoundsAndUndo) {
    EXPECT_FALSE(filter->isLinear());
    EXPECT_EQ(
        std::tuple(filter->brightnessMin(), filter->brightnessMax(), filter->contrastMin(), filter->contrastMax()),
        std::tuple(-1.5, 1.5, -0.5, 1.0));
    const ci::Image input = solid({0.3, 0.6, 0.2, 1}, {0, 0, 4, 4});
    EXPECT_EQ(filter->filteredImage(input), input) << "the very input";
    filter->setBrightness(2);
    EXPECT_EQ(filter->brightness(), 1.5);
    filter->setContrast(-0.8);
    EXPECT_EQ(filter->contrast(), -0.5);
    // Drops the steps so far, so that undoing everything later stops at 1.5 and −0.5 and not at
    // the defaults.
    settle();

    // Changing the mode sets both values to 0 and switches the bounds, so values have to be set
    // after the mode.
    filter->setLinear(true);
    EXPECT_EQ(std::tuple(filter->brightness(), filter->contrast()), std::tuple(0.0, 0.0));
    EXPECT_EQ(filter->brightnessMax(), 100.0 / 255);
    EXPECT_EQ(filter->contrastMin(), -1);
    filter->setBrightness(2);
    EXPECT_EQ(filter->brightness(), 100.0 / 255);
    filter->setContrast(-0.8);
    EXPECT_EQ(filter->contrast(), -0.8);
    page->undoManager()->runLoopCycle();
    // Undo has to restore the mode, its bounds and the values together: 1.5 doesn't fit the linear
    // maximum and would be cut if it came back under that.
    while (page->undoManager()->canUndo()) {
        page->undoManager()->undo();
    }
    EXPECT_FALSE(filter->isLinear());
    EXPECT_EQ(std::tuple(filter->brightness(), filter->contrast()), std::tuple(1.5, -0.5));
    EXPECT_EQ(filter->brightnessMax(), 1.5);
    filter->setLinear(false);
    EXPECT_EQ(filter->brightness(), 1.5) << "the same mode changes nothing";
}

TEST(BrightnessContrast, LinearFactorAndNonLinearCurve) {
    // The factor fits 1 / (1 − c) for positive contrast, so 0.5 gives 2. At 1.0 that quotient has
    // no value and the factor is 255; −1 gives 0, which flattens everything to one grey.
    EXPECT_EQ(qik::BrightnessContrastFilter::contrastFactor(0.5), 2);
    EXPECT_EQ(qik::BrightnessContrastFilter::contrastFactor(1.0), 255);
    EXPECT_EQ(qik::BrightnessContrastFilter::contrastFactor(-1.0), 0);
    EXPECT_EQ(qik::BrightnessContrastFilter::contrastFactor(0), 1);
    const auto curve = qik::BrightnessContrastFilter::contrastCurve(1.0);
    ASSERT_EQ(curve.grayControlPoints().size(), 4u);
    EXPECT_DOUBLE_EQ(curve.grayControlPoints()[1].y, 0.15);
    EXPECT_DOUBLE_EQ(curve.grayControlPoints()[2].y, 0.85);
    // Entry 64 of the map stands for 64/255, about 0.25, and should land near the second control
    // point's 0.15.
    EXPECT_NEAR(curve.grayMap()[64], 0.15, 0.01);

    auto filter = qik::BrightnessContrastFilter::make();
    filter->setContrast(1.0);
    const Px steep = toneThrough(*filter, {0.25, 0.5, 0.75, 1});
    EXPECT_NEAR(steep[0], 0.15, 0.01);
    EXPECT_NEAR(steep[1], 0.5, 0.01);
    EXPECT_NEAR(steep[2], 0.85, 0.01);
    // Brightness lifts the darks most and keeps the ends.
    filter->setContrast(0);
    filter->setBrightness(1);
    const Px bright = toneThrough(*filter, {0, 0.25, 1, 1});
    EXPECT_NEAR(bright[0], 0, 1e-6);
    EXPECT_GT(bright[1], 0.33);
    EXPECT_NEAR(bright[2], 1, 1e-5);

    // The mode is set first because changing it would zero the two values.
    filter->setLinear(true);
    filter->setBrightness(0.1);
    filter->setContrast(0.5);
    // Brightness is added before the contrast factor of 2 spreads values around 0.5: (0.3 + 0.1 −
    // 0.5) × 2 + 0.5 = 0.3 and (0.6 + 0.1 − 0.5) × 2 + 0.5 = 0.9. Adding it afterwards would give
    // 0.2 for the first.
    expectPixelNear(toneThrough(*filter, {0.3, 0.5, 0.6, 1}), {0.3f, 0.7f, 0.9f, 1}, 1e-4f);
}

TEST(BrightnessContrast, KeyedFormAndPresets) {
    auto filter = qik::BrightnessContrastFilter::make();
    filter->setLinear(true);
    // −0.8 is allowed only in the linear mode, so decoding must know the mode before it checks the
    // contrast. The same value without the "Linear" key is refused below.
    filter->setContrast(-0.8);
    const auto [code, read] = toneDecoded(*toneEncoded(*filter).getIf<Dictionary>());
    ASSERT_EQ(code, 0);
    const auto& back = dynamic_cast<qik::BrightnessContrastFilter&>(*read);
    EXPECT_TRUE(back.isLinear());
    EXPECT_EQ(back.contrast(), -0.8);
    EXPECT_EQ(back.contrastMin(), -1);
    EXPECT_EQ(toneDecoded({{"Type", "Brightness & Contrast"}, {"Version", 2}}).first, kToneNewerVersion);
    EXPECT_NE(toneDecoded({{"Type", "Brightness & Contrast"}, {"Contrast", -0.8}}).first, 0)
        << "beyond the non-linear bounds";
    const auto plain = toneDecoded({{"Type", "Brightness & Contrast"}});
    ASSERT_EQ(plain.first, 0);
    EXPECT_FALSE(dynamic_cast<qik::BrightnessContrastFilter&>(*plain.second).isLinear());

    auto preset = qik::BrightnessContrastFilter::make();
    // The mode has to be applied before the values whatever the order of keys: applied last it
    // would reset both to 0, and −0.8 would already have been cut to −0.5.
    preset->setPresetProperties(
        {{"Type", "Brightness & Contrast"}, {"Linear", true}, {"Brightness", 0.2}, {"Contrast", -0.8}});
    EXPECT_TRUE(preset->isLinear());
    EXPECT_EQ(std::tuple(preset->brightness(), preset->contrast()), std::tuple(0.2, -0.8));
}

// Parses a "CgEd" body so that the checks can ask for values by key and not depend on the byte
// layout.
qio::PSDDescriptor toneDescriptorOf(const Bytes& body) {
    qio::PSDScanner scanner(body);
    qio::PSDDescriptor descriptor;
    descriptor.read(scanner, false);
    return descriptor;
}

TEST(BrightnessContrast, PSDBlocks) {
    auto legacy = qik::BrightnessContrastFilter::make();
    // Big-endian signed words: 0x0064 is 100 and gives brightness 100/255, 0xFF9C is −100 and
    // gives contrast −100/100. This block alone makes the filter linear.
    legacy->readTaggedPSDData(blocks("brit", {0x00, 0x64, 0xFF, 0x9C, 0x00, 0x7F, 0x00}));
    EXPECT_TRUE(legacy->isLinear());
    EXPECT_EQ(legacy->brightness(), 100.0 / 255);
    EXPECT_EQ(legacy->contrast(), -1.0);
    EXPECT_EQ(legacy->taggedPSDData().size(), 1u) << "a linear filter writes \"brit\" only";

    auto filter = qik::BrightnessContrastFilter::make();
    filter->setBrightness(1.5);
    filter->setContrast(-0.5);
    const auto written = filter->taggedPSDData();
    const Bytes& brit = written.at(qio::PSDFourCharCode::literal("brit"));
    // Here 1.5 × 255 = 382.5 is written as 382, or 0x017E, and −0.5 × 100 = −50 as 0xFFCE. The
    // descriptor below holds the same brightness in hundredths, as 150.
    EXPECT_EQ(brit, (Bytes{0x01, 0x7E, 0xFF, 0xCE, 0x00, 0x7F, 0x00}));
    const auto descriptor = toneDescriptorOf(written.at(qio::PSDFourCharCode::literal("CgEd")));
    EXPECT_EQ(*descriptor.get<std::int32_t>(Key::fourCharCode("Vrsn")), 1);
    EXPECT_EQ(*descriptor.get<bool>(Key::string("useLegacy")), false);
    EXPECT_EQ(*descriptor.get<std::int32_t>(Key::fourCharCode("Brgh")), 150);
    EXPECT_EQ(*descriptor.get<std::int32_t>(Key::fourCharCode("Cntr")), -50);
    EXPECT_EQ(*descriptor.get<std::int32_t>(Key::string("means")), 127);

    auto back = qik::BrightnessContrastFilter::make();
    // Both blocks are present. "brit" by itself would switch the filter to linear and give
    // 382/255, so the expected result shows that the descriptor decides.
    back->readTaggedPSDData(written);
    EXPECT_FALSE(back->isLinear());
    EXPECT_EQ(std::tuple(back->brightness(), back->contrast()), std::tuple(1.5, -0.5));

    // A value read from a block writes the same integer back.
    qio::PSDDescriptor cntr;
    cntr.set(Key::fourCharCode("Vrsn"), std::int32_t{1});
    cntr.set(Key::fourCharCode("Cntr"), std::int32_t{29});
    // 29 is a telling value: 0.29 × 100 is slightly below 29 in double arithmetic, so cutting off
    // the fraction on writing would turn it into 28.
    auto read29 = qik::BrightnessContrastFilter::make();
    read29->readTaggedPSDData(blocks("CgEd", cntr.data()));
    EXPECT_EQ(*toneDescriptorOf(read29->taggedPSDData().at(qio::PSDFourCharCode::literal("CgEd")))
                   .get<std::int32_t>(Key::fourCharCode("Cntr")),
              29);

    qio::PSDDescriptor useLegacy;
    useLegacy.set(Key::fourCharCode("Vrsn"), std::int32_t{1});
    useLegacy.set(Key::string("useLegacy"), true);
    // With useLegacy set, brightness is on the 255 scale again, so 51 becomes 0.2, while contrast
    // stays in hundredths.
    useLegacy.set(Key::fourCharCode("Brgh"), std::int32_t{51});
    useLegacy.set(Key::fourCharCode("Cntr"), std::int32_t{40});
    auto linear = qik::BrightnessContrastFilter::make();
    linear->readTaggedPSDData(blocks("CgEd", useLegacy.data()));
    EXPECT_TRUE(linear->isLinear());
    EXPECT_DOUBLE_EQ(linear->brightness(), 0.2);
    EXPECT_DOUBLE_EQ(linear->contrast(), 0.4);

    qio::PSDDescriptor unversioned;
    unversioned.set(Key::fourCharCode("Vrsn"), std::int32_t{2});
    EXPECT_EQ(
        failure([&] { qik::BrightnessContrastFilter::make()->readTaggedPSDData(blocks("CgEd", unversioned.data())); }),
        psd(qio::PSDErrorCode::readUnsupportedContentVersion));
    EXPECT_EQ(failure([&] {
                  // Three bytes hold the brightness word and half of the contrast word.
                  qik::BrightnessContrastFilter::make()->readTaggedPSDData(blocks("brit", {0, 1, 0}));
              }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
}

// ---- Shadows & Highlights

// A page of a few pixels: its renders of the largest radius set here (a mask blurred by 2500
// pixels) go on behind the next tests, one tile each instead of every worker's.
class ShadowsHighlightsTest : public AttachedFilter<qik::ShadowsHighlightsFilter> {
protected:
    void SetUp() override {
        // The size is set before the base settles, so it can't show up in the undo counts.
        page->setSize({8, 8});
        AttachedFilter::SetUp();
    }
};

TEST_F(ShadowsHighlightsTest, DefaultsClampingAndReports) {
    EXPECT_EQ(std::tuple(filter->shadowsAmount(), filter->shadowsRange(), filter->shadowsRadius()),
              std::tuple(0.3, 0.5, 30.0));
    EXPECT_EQ(std::tuple(filter->highlightsAmount(), filter->highlightsRange(), filter->highlightsRadius()),
              std::tuple(0.0, 0.5, 30.0));
    const auto observer = std::make_shared<RecordingObserver>();
    filter->setChangeObserver(observer);
    filter->setShadowsRadius(3000);
    EXPECT_EQ(filter->shadowsRadius(), 2500);
    EXPECT_EQ(observer->events, (std::vector<std::string>{"will", "did"}));
    // The clamped value is already there, so neither an undo step nor a report follows.
    filter->setShadowsRadius(2500);
    EXPECT_EQ(observer->events.size(), 2u);
    filter->setHighlightsAmount(-1);
    EXPECT_EQ(filter->highlightsAmount(), 0);
    steps();
    filter->setShadowsRange(0);
    EXPECT_EQ(filter->shadowsRange(), 0.01);
    // The later change adds a "did" but no second "will", so an observer can't count on the two
    // coming in pairs.
    EXPECT_EQ(observer->events, (std::vector<std::string>{"will", "did", "did"}));
    EXPECT_EQ(steps(), 2u);
    // The recorder took the layer's place as observer; this gives the place back to the layer.
    filter->setChangeObserver(layer);

    // A preset of one key changes one parameter.
    filter->setPresetProperties({{"Type", "Shadows & Highlights"}, {"Highlights Amount", 0.5}});
    EXPECT_EQ(filter->highlightsAmount(), 0.5);
    EXPECT_EQ(filter->shadowsRange(), 0.01);
    // The keyed form holds the base's keys alone.
    EXPECT_EQ(toneEncoded(*filter), Value(Dictionary{{"Type", "Shadows & Highlights"}}));
    // This kind isn't in the adjustment table, so toneDecoded would refuse it; the adapter calls
    // the filter's own decode.
    struct Decoded {
        std::shared_ptr<qik::ShadowsHighlightsFilter> filter;
        static Decoded decode(const fnd::Decoder& decoder) { return {qik::ShadowsHighlightsFilter::decode(decoder)}; }
    };
    const auto back = fnd::PropertyListDecoder{}.decodeValue<Decoded>(toneEncoded(*filter)).filter;
    // None of the parameters is in the keyed form, so the radius of 2500 and the amount of 0.5
    // come back as the defaults.
    EXPECT_EQ(back->shadowsRadius(), 30);
    EXPECT_EQ(back->highlightsAmount(), 0);
}

TEST(ShadowsHighlights, CurvesAndMasks) {
    // The control point's height fits 0.25 + 0.5 × amount, giving 0.4 and 0.75. The highlight
    // curve mirrors it, falling to 0.25 at full amount.
    EXPECT_DOUBLE_EQ(qik::ShadowsHighlightsFilter::shadowsCurve(0.3).grayControlPoints()[1].y, 0.4);
    EXPECT_DOUBLE_EQ(qik::ShadowsHighlightsFilter::shadowsCurve(1).grayControlPoints()[1].y, 0.75);
    EXPECT_DOUBLE_EQ(qik::ShadowsHighlightsFilter::highlightsCurve(1).grayControlPoints()[1].y, 0.25);
    struct Case {
        double luminosity, range, shadows, highlights;
    };
    // The shadow mask fits 1 − L / range cut at 0: 0.2 with range 0.5 gives 0.6, and 0.8 gives 0.
    // The highlight mask does the same with 1 − L, so with range 1 the two add up to 1, as 0.7 and
    // 0.3 do.
    for (const Case c :
         {Case{0.2, 0.5, 0.6, 0}, Case{0.8, 0.5, 0, 0.6}, Case{0.5, 0.5, 0, 0}, Case{0.3, 1, 0.7, 0.3}}) {
        const float l = static_cast<float>(c.luminosity);
        const ci::Image grey = solid({l, l, l, 1}, {0, 0, 4, 4});
        EXPECT_NEAR(pixel(qik::ShadowsHighlightsFilter::shadowsMask(grey, c.range, 0), 1, 1)[0], c.shadows, 1e-5);
        EXPECT_NEAR(pixel(qik::ShadowsHighlightsFilter::highlightsMask(grey, c.range, 0), 1, 1)[0], c.highlights, 1e-5);
    }
    // Radius 0 leaves a hard edge; a radius softens it.
    const ci::Image edge = solid({1, 1, 1, 1}, {0, 0, 10, 4}).compositedOver(solid({0, 0, 0, 1}, {0, 0, 20, 4}));
    // Pixel 9 is the last white one. Unblurred it is no shadow at all; with radius 3 the black
    // neighbours raise its mask.
    EXPECT_NEAR(pixel(qik::ShadowsHighlightsFilter::shadowsMask(edge, 0.5, 0), 9, 1)[0], 0, 1e-6);
    EXPECT_GT(pixel(qik::ShadowsHighlightsFilter::shadowsMask(edge, 0.5, 3), 9, 1)[0], 0.1);
}

TEST(ShadowsHighlights, OutputBlendsTheCurvedSides) {
    auto filter = qik::ShadowsHighlightsFilter::make();
    filter->setShadowsAmount(0);
    expectPixelNear(toneThrough(*filter, {0.2, 0.7, 0.5, 1}), {0.2f, 0.7f, 0.5f, 1}, 1e-5f);
    // A dark flat image: the mask is 1 − 2L everywhere, so out = S·M + B·(1 − M).
    filter->setShadowsAmount(1);
    // Without blur the mask depends only on the pixel itself, so the expected value can be worked
    // out by hand.
    filter->setShadowsRadius(0);
    const auto lifted = qik::ShadowsHighlightsFilter::shadowsCurve(1).grayMap();
    // The weights add up to 1, so l is 0.2 and the mask m is 0.6. Entry 51 is 0.2 × 255, the place
    // of the input in the curve's map.
    const double l = 0.3 * 0.2 + 0.59 * 0.2 + 0.11 * 0.2;
    const double m = 1 - 2 * l;
    const double expected = lifted[51] * m + 0.2 * (1 - m);
    EXPECT_NEAR(toneThrough(*filter, {0.2, 0.2, 0.2, 1})[0], expected, 0.01);
    // Both sides over a bright image: the highlight side curves the input, not the lifted one.
    filter->setShadowsRange(1);
    filter->setHighlightsAmount(1);
    filter->setHighlightsRange(1);
    filter->setHighlightsRadius(0);
    const double v = 0.8;
    const double s = qik::ShadowsHighlightsFilter::shadowsCurve(1).grayMap()[204];
    const double h = qik::ShadowsHighlightsFilter::highlightsCurve(1).grayMap()[204];
    // With range 1 the shadow mask is 1 − 0.8 = 0.2 and the highlight mask 0.8. The last product
    // is the input v times the inverse shadow mask, which happens to be v as well. The highlight
    // curve is then blended over this result, but h is looked up at the input's own entry, 204.
    const double afterShadows = s * (1 - v) + v * v;
    EXPECT_NEAR(toneThrough(*filter, {0.8, 0.8, 0.8, 1})[0], h * v + afterShadows * (1 - v), 0.01);
}

// ---- Threshold, Posterize, Invert

using ThresholdTest = AttachedFilter<qik::ThresholdFilter>;

TEST_F(ThresholdTest, LevelBlockAndKeyedForm) {
    // The default 0.5 × 255 = 127.5 is written as 127, or 0x7F, in the low byte of a big-endian
    // word.
    EXPECT_EQ(filter->taggedPSDData().at(qio::PSDFourCharCode::literal("thrs")), (Bytes{0x00, 0x7F, 0x00, 0x00}));
    filter->setThreshold(1.5);
    EXPECT_EQ(filter->threshold(), 1);
    steps();
    EXPECT_EQ(filter->taggedPSDData().at(qio::PSDFourCharCode::literal("thrs")), (Bytes{0x00, 0xFF, 0x00, 0x00}));
    filter->setThreshold(-0.2);
    EXPECT_EQ(filter->threshold(), 0);
    EXPECT_EQ(steps(), 2u);
    filter->setThreshold(0);
    EXPECT_EQ(steps(), 2u);

    struct Case {
        Bytes body;
        double level;
        int error;
    };
    // The level is a signed word: 0x012C is 300 and stops at 1, 0xFF00 is −256 and stops at 0. The
    // two-byte body fails, yet its level 64 has already been set when the end is reached.
    const Case cases[] = {
        {{0x00, 0x80, 0x00, 0x00}, 128.0 / 255, 0},
        {{0x01, 0x2C, 0x00, 0x00}, 1, 0},
        {{0xFF, 0x00, 0x00, 0x00}, 0, 0},
        {{0x00, 0x40}, 64.0 / 255, psd(qio::PSDErrorCode::readUnexpectedEndOfFile)},
    };
    for (const Case& c : cases) {
        auto read = qik::ThresholdFilter::make();
        EXPECT_EQ(failure([&] { read->readTaggedPSDData(blocks("thrs", c.body)); }), c.error);
        EXPECT_DOUBLE_EQ(read->threshold(), c.level);
    }
    // A level read from a block writes the same byte back.
    auto round = qik::ThresholdFilter::make();
    round->readTaggedPSDData(blocks("thrs", {0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(round->taggedPSDData().at(qio::PSDFourCharCode::literal("thrs"))[1], 0x80);

    EXPECT_EQ(toneDecoded({{"Type", "Threshold"}, {"Version", 2}}).first, kToneNewerVersion);
    const auto plain = toneDecoded({{"Type", "Threshold"}});
    EXPECT_EQ(dynamic_cast<qik::ThresholdFilter&>(*plain.second).threshold(), 0.5);
    // 0.3 × 255 = 76.5 isn't a whole level, so the copy and the keyed form have to carry the
    // number itself and not its PSD byte.
    filter->setThreshold(0.3);
    EXPECT_EQ(dynamic_cast<qik::ThresholdFilter&>(*filter->copy()).threshold(), 0.3);
    const auto back = toneDecoded(*toneEncoded(*filter).getIf<Dictionary>());
    EXPECT_EQ(dynamic_cast<qik::ThresholdFilter&>(*back.second).threshold(), 0.3);
    // Black below the level, white at and above it.
    filter->setThreshold(0.5);
    EXPECT_EQ(toneThrough(*filter, {0.45, 0.45, 0.45, 1})[0], 0);
    EXPECT_EQ(toneThrough(*filter, {0.55, 0.55, 0.55, 1})[0], 1);
}

using PosterizeTest = AttachedFilter<qik::PosterizeFilter>;

TEST_F(PosterizeTest, LevelsBlockAndKeyedForm) {
    EXPECT_FALSE(filter->hasPresets());
    EXPECT_FALSE(filter->hasResetButton());
    EXPECT_EQ(filter->taggedPSDData().at(qio::PSDFourCharCode::literal("post")), (Bytes{0x00, 0x04, 0x00, 0x00}));
    // At least two levels are kept, as one would leave no step between black and white; 300 stops
    // at 255.
    filter->setLevels(1);
    EXPECT_EQ(filter->levels(), 2);
    steps();
    filter->setLevels(300);
    EXPECT_EQ(filter->levels(), 255);
    EXPECT_EQ(steps(), 2u);
    filter->setLevels(255);
    EXPECT_EQ(steps(), 2u);
    filter->setPresetProperties({{"Type", "Posterize"}, {"Levels", 6}});
    EXPECT_EQ(filter->levels(), 6);
    EXPECT_EQ(steps(), 3u);
    filter->setPresetProperties({{"Type", "Posterize"}, {"Levels", 6.5}});
    EXPECT_EQ(filter->levels(), 6) << "not an integer: skipped";

    struct Case {
        Bytes body;
        std::int64_t levels;
    };
    // Again a signed word, cut to 2 to 255: 1 becomes 2, 0x012C (300) becomes 255, and 0xFFF0,
    // which is −16, becomes 2.
    for (const Case& c : {Case{{0x00, 0x08, 0x00, 0x00}, 8}, Case{{0x00, 0x01, 0x00, 0x00}, 2},
                          Case{{0x01, 0x2C, 0x00, 0x00}, 255}, Case{{0xFF, 0xF0, 0x00, 0x00}, 2}}) {
        auto read = qik::PosterizeFilter::make();
        read->readTaggedPSDData(blocks("post", c.body));
        EXPECT_EQ(read->levels(), c.levels);
    }
    // Unlike the exposure filter, decoding here pulls a value outside the range back into it: 0
    // levels become 2. A missing key gives 4.
    EXPECT_EQ(dynamic_cast<qik::PosterizeFilter&>(*toneDecoded({{"Type", "Posterize"}, {"Levels", 0}}).second).levels(),
              2);
    EXPECT_EQ(dynamic_cast<qik::PosterizeFilter&>(*toneDecoded({{"Type", "Posterize"}}).second).levels(), 4);
    EXPECT_EQ(toneDecoded({{"Type", "Posterize"}, {"Version", 2}}).first, kToneNewerVersion);

    filter->setLevels(4);
    // With four levels the step is the whole part of 4v, divided by 3: 0.1 gives 0, 0.3 gives 1/3
    // and 0.9 gives 3/3.
    expectPixelNear(toneThrough(*filter, {0.1, 0.3, 0.9, 1}), {0, 1.0f / 3, 1, 1}, 1e-6f);
    // The kernel itself doesn't clamp as the setter does: asked for one level it returns no image.
    EXPECT_FALSE(qik::qik_posterized(solid({0, 0, 0, 1}, {0, 0, 1, 1}), 1));
}

TEST(Invert, EmptyBlockAndTwiceBack) {
    auto filter = qik::InvertFilter::make();
    EXPECT_FALSE(filter->hasOptionsDialog());
    const auto written = filter->taggedPSDData();
    ASSERT_EQ(written.size(), 1u);
    // The filter has no parameters, so the key's presence with an empty body says everything. Its
    // keyed form likewise holds just the type, without a version.
    EXPECT_TRUE(written.at(qio::PSDFourCharCode::literal("nvrt")).empty());
    EXPECT_EQ(failure([&] { filter->readTaggedPSDData(written); }), 0);
    EXPECT_EQ(failure([&] { filter->readTaggedPSDData({}); }), 0);
    EXPECT_EQ(toneEncoded(*filter), Value(Dictionary{{"Type", "Invert"}}));
    EXPECT_TRUE(dynamic_cast<qik::InvertFilter*>(toneDecoded({{"Type", "Invert"}}).second.get()));

    // Through the whole application, alpha removed and multiplied back.
    auto page = qik::Page::make();
    filter->setPage(page);
    const ci::Image input = solid({0.2, 0.6, 1, 0.5}, {0, 0, 4, 4});
    // In premultiplied terms the input is 0.1, 0.3, 0.5 under alpha 0.5, and the inverse should be
    // 0.4, 0.2, 0 under the same alpha.
    const Px in = pixel(input, 1, 1);
    // Once: each colour becomes its complement under the same alpha (a - c premultiplied), so
    // a filter that passed the image through, or inverted alpha too, fails here.
    const ci::Image once = filter->apply(input, nullptr);
    expectPixelNear(pixel(once, 1, 1), {in[3] - in[0], in[3] - in[1], in[3] - in[2], in[3]}, 1e-5f);
    const ci::Image twice = filter->apply(once, nullptr);
    expectPixelNear(pixel(twice, 1, 1), in, 1e-5f);
}

TEST(ToneKinds, AdjustmentLayersMakeEveryKind) {
    for (const std::string_view name :
         {"Exposure & Gamma", "Brightness & Contrast", "Threshold", "Posterize", "Invert"}) {
        const auto* kind = qik::adjustmentKindNamed(name);
        // A table entry may lack a make function, so both are asserted before the call. The name
        // is compared as well, because documents find a kind again by the name its filter reports.
        ASSERT_TRUE(kind && kind->make) << name;
        EXPECT_EQ(kind->make()->name(), name);
    }
    EXPECT_FALSE(qik::adjustmentKindNamed("Shadows & Highlights")) << "applied destructively only";
}

} // namespace
