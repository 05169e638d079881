// The size dialogs' arithmetic without widgets: proportions, resampling, units at a
// resolution, relative canvas sizes and their bounds, the all-pages rule, and page-size
// presets read and written (numbers that cannot be read keep what the dialog had).
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"
#include "QuorvinImageKit/Page/PageSizePresets.hpp"

#include <QLocale>

#include <gtest/gtest.h>

namespace corvalo::test {
namespace {

// Named apart: the start window has an ImageSizeUnit of its own in this namespace.
using PageSizeUnit = qik::ImageSizeUnit;
using Dictionary = fnd::plist::Dictionary;
using SizeQuality = ImageSizeModel::Quality;

// Number text is read and written by the default locale, so the fixture fixes it to C: with a
// decimal comma, "14.22" below would not match. The default is process-wide, hence the reset to
// the system's locale afterwards. The aliases below share this one class and only give the tests
// separate suite names.
class CLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

using ImageSizeArithmetic = CLocale;
using CanvasSizeArithmetic = CLocale;
using PageSizePresetText = CLocale;

TEST_F(ImageSizeArithmetic, ProportionsFollowThePageAndPercentagesAreOfItsSides) {
    ImageSizeModel model({1024, 768}, 72);
    model.enterWidth(500);
    // The height follows the page's own ratio: 500 × 768 / 1024 = 375.
    EXPECT_EQ(model.newImageSize(), (qic::IntegralSize{500, 375}));
    model.setSizeUnit(PageSizeUnit::percent);
    // Percentages are passed as fractions, and of the page's sides, not of the size just entered:
    // half of 1024 is 512, where half of the 500 above would be 250.
    model.enterWidth(0.5);
    EXPECT_EQ(model.newImageSize(), (qic::IntegralSize{512, 384}));
    EXPECT_DOUBLE_EQ(model.shownHeight(), 0.5);
    // A tenth of a pixel is still one pixel.
    model.enterWidth(0.0001);
    EXPECT_EQ(model.newImageSize().width, 1);
    // Beyond the limit the side is the limit.
    model.setSizeUnit(PageSizeUnit::inches);
    // So many inches times 72 fit no integer type, so the limit has to apply while the value is
    // still a double.
    model.enterWidth(1e300);
    EXPECT_EQ(model.newImageSize().width, 32767);

    // Turning proportions on takes the height from the width, then the width from it.
    ImageSizeModel thin({1000, 333}, 72);
    thin.setResizingProportionally(false);
    thin.enterWidth(10);
    EXPECT_EQ(thin.newImageSize(), (qic::IntegralSize{10, 333}));
    thin.setResizingProportionally(true);
    // Width 10 gives 3.33, so height 3; going back, 3 × 1000 / 333 is 9.009, so width 9. Rounding
    // in both directions is why the 10 that was typed does not survive.
    EXPECT_EQ(thin.newImageSize(), (qic::IntegralSize{9, 3}));
}

TEST_F(ImageSizeArithmetic, WithoutResamplingLengthsSetTheResolution) {
    ImageSizeModel model({1024, 768}, 72);
    model.setResampling(false);
    // Without resampling the pixel count is fixed, so a size can only be a printed length. The
    // model leaves pixels by itself, and the attempt to go back is refused with false, leaving the
    // unit as it was.
    EXPECT_EQ(model.sizeUnit(), PageSizeUnit::inches);
    EXPECT_TRUE(model.isResizingProportionally());
    EXPECT_FALSE(model.setSizeUnit(PageSizeUnit::pixels));
    EXPECT_EQ(numberFieldText(model.shownWidth(), model.sizeFieldRule(true)), "14.22");

    // The page is 720 pixels wide, 10 inches at 72. Typing 5 inches packs the same pixels into
    // half the length: 720 / 5 = 144, and 50 percent means the same. 25.4 cm is again 10 inches,
    // so 72 stays. The tiny length would need 720 billion pixels per inch and stops at the 30000
    // bound.
    const struct Case {
        PageSizeUnit unit;
        double typed;
        double resolution;
    } cases[] = {{PageSizeUnit::inches, 5, 144},
                 {PageSizeUnit::percent, 0.5, 144},
                 {PageSizeUnit::centimeters, 25.4, 72},
                 {PageSizeUnit::inches, 1e-9, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new model for each row, since an entered width changes the resolution that the next
        // row would start from.
        ImageSizeModel wide({720, 360}, 72);
        wide.setResampling(false);
        wide.setSizeUnit(c.unit);
        wide.enterWidth(c.typed);
        EXPECT_NEAR(wide.newResolution(), c.resolution, 1e-9);
        EXPECT_EQ(wide.newImageSize(), (qic::IntegralSize{720, 360}));
    }

    // Pixels per centimetre show and take the value divided and multiplied by 2.54.
    ImageSizeModel print({1024, 768}, 72);
    print.setResolutionUnit(qik::ResolutionUnit::pixelsPerCentimeter);
    EXPECT_NEAR(print.shownResolution(), 28.3465, 1e-4);
    print.enterResolution(100);
    EXPECT_NEAR(print.newResolution(), 254, 1e-9);
    // This model still resamples and its size is in pixels, so a new resolution leaves the pixel
    // count alone.
    EXPECT_EQ(print.newImageSize(), (qic::IntegralSize{1024, 768}));
}

TEST_F(ImageSizeArithmetic, AutomaticInterpolationGrowsSmoothAndShrinksSharp) {
    ImageSizeModel model({1024, 768}, 72);
    // Proportions are off so that only the width grows: 2000 × 768 already counts as growing
    // although the height is unchanged.
    model.setResizingProportionally(false);
    model.enterWidth(2000);
    // The -1 asks for the automatic choice; the second argument is the size of the page being
    // resized, which need not be the size the model was made with.
    EXPECT_EQ(model.quality(-1, {1024, 768}), SizeQuality::bicubicSmooth);
    model.enterWidth(1024);
    // An unchanged size is not growth, so it falls on the sharp side.
    EXPECT_EQ(model.quality(-1, {1024, 768}), SizeQuality::bicubicSharp);
    model.enterWidth(500);
    model.enterHeight(300);
    EXPECT_EQ(model.quality(-1, {1024, 768}), SizeQuality::bicubicSharp);
    // Chosen per page: the same size grows a smaller page.
    EXPECT_EQ(model.quality(-1, {400, 200}), SizeQuality::bicubicSmooth);
    // Any other number here names a fixed choice, whatever the sizes; one that matches no choice
    // yields nullopt instead of falling back to the automatic one.
    EXPECT_EQ(model.quality(6, {1024, 768}), SizeQuality::lanczos);
    EXPECT_EQ(model.quality(9, {1024, 768}), std::nullopt);
}

TEST_F(ImageSizeArithmetic, PresetsTurnResamplingOnAndProportionsOff) {
    ImageSizeModel model({1024, 768}, 72);
    // Resampling is switched off first so that the preset has something to turn back on.
    model.setResampling(false);
    ASSERT_TRUE(
        model.applyPresetSettings(Dictionary{{"Width", "10 cm"}, {"Height", "5 cm"}, {"Resolution", "300 px/in"}}));
    EXPECT_TRUE(model.isResampling());
    EXPECT_FALSE(model.isResizingProportionally());
    EXPECT_EQ(model.sizeUnit(), PageSizeUnit::centimeters);
    // Both sides are rounded up: 10 / 2.54 × 300 = 1181.1 becomes 1182, and 590.55 becomes 591.
    // The canvas presets below turn the same 10 cm into 1181.
    EXPECT_EQ(model.newImageSize(), (qic::IntegralSize{1182, 591}));
    EXPECT_DOUBLE_EQ(model.newResolution(), 300);

    // What it writes: pixels as whole numbers, the rest as the shortest text that reads back.
    ImageSizeModel fresh({1024, 768}, 72);
    const Dictionary pixels = fresh.presetSettings();
    EXPECT_EQ(*pixels.find("Width")->getIf<std::string>(), "1024 px");
    EXPECT_EQ(*pixels.find("Resolution")->getIf<std::string>(), "72.0 px/in");
    fresh.setSizeUnit(PageSizeUnit::inches);
    EXPECT_EQ(*fresh.presetSettings().find("Width")->getIf<std::string>(), "14.222222222222221 in");
    fresh.setSizeUnit(PageSizeUnit::percent);
    EXPECT_EQ(fresh.presetSettings().find("Width"), nullptr);
    // Such a preset holds no size: taking it over is refused.
    EXPECT_FALSE(fresh.applyPresetSettings(fresh.presetSettings()));
}

TEST_F(CanvasSizeArithmetic, RelativeSizesAndTheirBounds) {
    CanvasSizeModel model({1024, 768}, 72);
    // The rule is read again after each change of mode because its bounds depend on it. A relative
    // entry is a change to the side, so its minimum is negative to let the canvas shrink.
    const NumberFieldRule absolute = model.sizeFieldRule(true);
    EXPECT_EQ(absolute.minimum, 1);
    EXPECT_EQ(absolute.maximum, 32767);
    model.setResizingRelatively(true);
    const NumberFieldRule relative = model.sizeFieldRule(true);
    EXPECT_EQ(relative.minimum, -511);
    EXPECT_EQ(relative.maximum, 15871);
    model.enterWidth(100);
    // The 100 is added to 1024, and the height stays, as a canvas keeps no proportions here.
    // Switching the mode afterwards changes only how the width is shown, not the size itself.
    EXPECT_EQ(model.newImageSize(), (qic::IntegralSize{1124, 768}));
    EXPECT_DOUBLE_EQ(model.shownWidth(), 100);
    model.setResizingRelatively(false);
    EXPECT_DOUBLE_EQ(model.shownWidth(), 1124);

    // Lengths are whole numbers at the page's resolution.
    CanvasSizeModel inches({1024, 768}, 72);
    inches.setSizeUnit(PageSizeUnit::inches);
    EXPECT_EQ(numberFieldText(inches.shownWidth(), inches.sizeFieldRule(true)), "14");
}

TEST_F(CanvasSizeArithmetic, PresetsRoundToTheNearestPixel) {
    // 0.4 pixels would round to 0 and is raised to 1. "800 px" is the final size even in relative
    // mode, not 800 more. A number without a unit, as in "768", counts as pixels.
    const struct Case {
        const char* width;
        const char* height;
        bool relative;
        double resolution;
        qic::IntegralSize size;
    } cases[] = {
        {"0.4 px", "600 px", false, 72, {1, 600}},
        {"800 px", "600 px", true, 72, {800, 600}},
        {"10 cm", "768", false, 300, {1181, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CanvasSizeModel model({1024, 768}, c.resolution);
        model.setResizingRelatively(c.relative);
        ASSERT_TRUE(model.applyPresetSettings(Dictionary{{"Width", c.width}, {"Height", c.height}}));
        EXPECT_EQ(model.newImageSize(), c.size);
    }
    // In relative mode the fields show the change from the page's size.
    CanvasSizeModel relative({1024, 768}, 72);
    relative.setResizingRelatively(true);
    ASSERT_TRUE(relative.applyPresetSettings(Dictionary{{"Width", "800 px"}, {"Height", "600 px"}}));
    // 800 - 1024 = -224 and 600 - 768 = -168.
    EXPECT_DOUBLE_EQ(relative.shownWidth(), -224);
    EXPECT_DOUBLE_EQ(relative.shownHeight(), -168);
}

TEST_F(PageSizePresetText, UnreadableNumbersKeepTheCurrentValue) {
    // Number and unit are judged separately: an unknown unit counts as pixels and keeps its
    // number, while an unreadable number gives way to the current 1024 but keeps its unit. Without
    // any suffix the unit is nullopt. 1e400 is beyond a double's range and counts as unreadable.
    const struct Case {
        const char* width;
        std::optional<PageSizeUnit> unit;
        double widthPixels;
    } cases[] = {
        {"800", std::nullopt, 800},
        {"800 px", PageSizeUnit::pixels, 800},
        {"800 furlongs", PageSizeUnit::pixels, 800},
        {"2 in", PageSizeUnit::inches, 144},
        {"nan cm", PageSizeUnit::centimeters, 1024},
        {"inf in", PageSizeUnit::inches, 1024},
        {"1e400 px", PageSizeUnit::pixels, 1024},
        // A leading space leaves an empty number; the word after it is taken for a suffix.
        {" 800", PageSizeUnit::pixels, 1024},
        {"800x px", PageSizeUnit::pixels, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto preset =
            qik::readPageSizePreset(Dictionary{{"Width", c.width}, {"Height", "1 px"}}, 1024, 768, 72, true);
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->sizeUnit, c.unit);
        EXPECT_DOUBLE_EQ(preset->widthPixels, c.widthPixels);
    }
    // A resolution that cannot be read stays as it was, in either unit.
    for (const char* resolution : {"nan px/in", "nan px/cm", "inf px/cm"}) {
        SCOPED_TRACE(resolution);
        const auto preset = qik::readPageSizePreset(
            Dictionary{{"Width", "1 in"}, {"Height", "1 in"}, {"Resolution", resolution}}, 1, 1, 72, true);
        ASSERT_TRUE(preset);
        // The 72 is already per inch, so the fallback must not be converted for "px/cm", which
        // would make it 182.88. The inch widths depend on it too: 1 in × 72 = 72 pixels, not NaN.
        EXPECT_DOUBLE_EQ(*preset->resolution, 72);
        EXPECT_DOUBLE_EQ(preset->widthPixels, 72);
    }
    // Both sides are required, and as text: a missing height or one stored as a number refuses the
    // whole preset.
    EXPECT_FALSE(qik::readPageSizePreset(Dictionary{{"Width", "800 px"}}, 1, 1, 72, true));
    EXPECT_FALSE(qik::readPageSizePreset(Dictionary{{"Width", "800 px"}, {"Height", 600.0}}, 1, 1, 72, true));
}

TEST(PageDialogAllPagesRule, SizeChangesAndFormatChanges) {
    // File types in the first list leave a size change free to stay on one page; those in the
    // second do the same for a format change. "psd" is only in the first, so its three-page row
    // has a free size but a forced format.
    const std::vector<std::string> multi = {"native", "tiff", "psd", "heic"};
    const std::vector<std::string> mixed = {"native", "tiff"};
    // With several pages and a listed type, the user's choice decides; "jpeg" is unlisted, so its
    // size change goes to all pages even when not chosen. A single page never goes to all, even
    // when chosen. Without a file type nothing is forced.
    const struct Case {
        AllPagesFacts facts;
        bool chosen;
        bool sizeGoesToAll;
        bool sizeFree;
        bool formatForced;
    } cases[] = {
        {{1, "jpeg", true}, true, false, false, false},        {{2, "jpeg", true}, false, true, false, true},
        {{2, "native", true}, false, false, true, false},      {{2, "native", true}, true, true, true, false},
        {{3, "psd", true}, false, false, true, true},          {{3, "psd", false}, false, false, true, false},
        {{3, std::nullopt, false}, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facts.fileType.value_or("none") + " " + std::to_string(c.facts.pageCount));
        EXPECT_EQ(sizeChangeGoesToAllPages(c.chosen, c.facts, multi), c.sizeGoesToAll);
        EXPECT_EQ(sizeChangeAllPagesIsFree(c.facts, multi), c.sizeFree);
        EXPECT_EQ(pageFormatChangeIsForcedOnAllPages(c.facts, mixed), c.formatForced);
    }
}

TEST_F(PageSizePresetText, NumberFieldsTakeWhatTheirRuleAdmits) {
    const NumberFieldRule pixels{.minimum = 1, .maximum = 32767, .decimals = 0};
    const NumberFieldRule relative{.minimum = -511, .maximum = 15871, .decimals = 0};
    const NumberFieldRule percent{.minimum = 0.0001, .decimals = 2, .percent = true};
    // Intermediate means more typing could still make the text valid: empty, "0" below the minimum
    // of 1, or a lone "-" where negative numbers are allowed. "40000" and "-600" are already past
    // a bound and further digits only lead further away. "0.01" percent is exactly the minimum of
    // 0.0001; "0.001" has more than two decimals.
    const struct Case {
        const NumberFieldRule* rule;
        const char* text;
        std::optional<double> value;
        QValidator::State state;
    } cases[] = {
        {&pixels, "500", 500, QValidator::Acceptable},
        {&pixels, "", std::nullopt, QValidator::Intermediate},
        {&pixels, "0", std::nullopt, QValidator::Intermediate},
        {&pixels, "40000", std::nullopt, QValidator::Invalid},
        {&pixels, "1.5", std::nullopt, QValidator::Invalid},
        {&pixels, "abc", std::nullopt, QValidator::Invalid},
        {&pixels, "-", std::nullopt, QValidator::Invalid},
        {&relative, "-", std::nullopt, QValidator::Intermediate},
        {&relative, "-3", -3, QValidator::Acceptable},
        {&relative, "-600", std::nullopt, QValidator::Invalid},
        {&percent, "50%", 0.5, QValidator::Acceptable},
        {&percent, "0.01", 0.0001, QValidator::Acceptable},
        {&percent, "0.001", std::nullopt, QValidator::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NumberFieldValidator validator(*c.rule, nullptr);
        // validate() takes both arguments by non-const reference, so they have to be variables.
        QString text = c.text;
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.state);
        const auto value = numberFieldValue(c.text, *c.rule);
        // In these rows a value exists exactly when the state is Acceptable. The ASSERT also
        // guards the dereference of c.value below.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_NEAR(*value, *c.value, 1e-12);
        }
    }
    EXPECT_EQ(numberFieldText(0.5, percent), "50%");
    EXPECT_EQ(currentSizeText({1024, 768}, 72), QString::fromUtf8("1024 × 768 Pixels, 72 Pixels/Inch"));
}

} // namespace
} // namespace corvalo::test
