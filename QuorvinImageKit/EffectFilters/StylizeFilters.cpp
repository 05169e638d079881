/*
 * Turns the settings of four cell and screen filters into image recipes, and into presets and
 * back. Each constructor hands a parameter table to the base, and the accessors read the values by
 * position, so table order and accessor indices have to agree. make() constructs, sets the
 * defaults and then finishes creation; copy() starts from a fresh make() of the same class.
 * filteredImage() feeds the current settings to an image filter and gives the input back when no
 * image results.
 */
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"

#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"
#include "QuorvinImageKit/ImageOperations/PointillizeFilter.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace qik {

namespace {

constexpr std::string_view kCellOriginPresetKey = "Origin";
// The pattern travels in presets as a name under this key, so its table entry has no `presetKey`;
// HalftoneFilter's own preset methods write and read it.
constexpr std::string_view kHalftonePatternPresetKey = "Pattern";

// Whole pixels, yet Doubles in presets: rounded here (halves away from zero) before the
// bounds, rather than declared whole numbers.
void setPixellateScale(EditableSettings& filter, double value) {
    // Passing through setScale() gives values that arrive by key the same rounding as direct
    // calls: 10.5 becomes 11. The cast relies on this function being installed only in the table
    // of PixellateFilter, which CrystallizeFilter inherits.
    static_cast<PixellateFilter&>(filter).setScale(value);
}
void setPointillizeScale(EditableSettings& filter, double value) {
    static_cast<PointillizeFilter&>(filter).setScale(value);
}
void setHalftoneSize(EditableSettings& filter, double value) { static_cast<HalftoneFilter&>(filter).setSize(value); }
void setHalftoneAngle(EditableSettings& filter, double value) { static_cast<HalftoneFilter&>(filter).setAngle(value); }

// The origin of the cells or the screen: the kind's own to store, in page coordinates.
constexpr FilterParameter kCellOrigin{
    .key = CellOriginFilter::originKeyPath, .type = FilterParameter::Type::point, .title = "Origin"};

// scale() and setScale() use index 0, so the cell size has to stay first. `kCellOrigin` has no
// preset key: the point is written and read by CellOriginFilter.
constexpr std::array<FilterParameter, 2> kPixellateParameters{{
    {.key = PixellateFilter::scaleSetting,
     .minimum = 2,
     .maximum = 10000,
     .defaultValue = 10,
     .presetKey = "Scale",
     .sliderMinimum = 2,
     .sliderMaximum = 200,
     .movesReach = true,
     .title = "Cell Size",
     .set = setPixellateScale},
    kCellOrigin,
}};

// The first six entries are addressed by the numbers 0 to 5 in the accessors of PointillizeFilter.
// An entry inserted before them would make density(), index 4, read another setting; new ones
// belong after them unless the accessors change too.
constexpr std::array<FilterParameter, 7> kPointillizeParameters{{
    {.key = PointillizeFilter::scaleSetting,
     .minimum = 2,
     .maximum = 10000,
     .defaultValue = 10,
     .presetKey = "Scale",
     .sliderMinimum = 2,
     .sliderMaximum = 200,
     .movesReach = true,
     .title = "Cell Size",
     .set = setPointillizeScale},
    {.key = PointillizeFilter::scaleJitterSetting,
     .defaultValue = 0,
     .presetKey = "Scale Jitter",
     .movesReach = true,
     .title = "Size Jitter"},
    {.key = PointillizeFilter::hardnessSetting, .defaultValue = 1, .presetKey = "Hardness", .title = "Hardness"},
    {.key = PointillizeFilter::scatterSetting,
     .defaultValue = 1,
     .presetKey = "Scatter",
     .movesReach = true,
     .title = "Scatter"},
    {.key = PointillizeFilter::densitySetting,
     .type = FilterParameter::Type::integer,
     .minimum = 1,
     .maximum = 10,
     .defaultValue = 1,
     .presetKey = "Density",
     .title = "Density"},
    {.key = PointillizeFilter::colorJitterSetting,
     .defaultValue = 0.2,
     .presetKey = "Color Jitter",
     .title = "Color Jitter"},
    kCellOrigin,
}};

// The values of HalftoneFilter::Pattern.
constexpr std::array<SettingChoice, 4> kHalftonePatterns{
    {{0, "Color Halftone"}, {1, "Dots"}, {2, "Lines"}, {3, "Circles"}}};

// Indices 0, 1 and 2 are pattern, size and angle; setAngle() also stores to 2 directly. The choice
// numbers have to equal the Pattern values, because pattern() casts the stored number straight to
// the enum.
constexpr std::array<FilterParameter, 4> kHalftoneParameters{{
    {.key = HalftoneFilter::patternSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 3,
     .defaultValue = 0,
     .title = "Pattern",
     .choices = kHalftonePatterns},
    {.key = HalftoneFilter::sizeSetting,
     .minimum = 3,
     .maximum = 10000,
     .defaultValue = 10,
     .presetKey = "Scale",
     .sliderMinimum = 3,
     .sliderMaximum = 200,
     .movesReach = true,
     .title = "Size",
     .set = setHalftoneSize},
    {.key = HalftoneFilter::angleSetting,
     .minimum = 0,
     .maximum = 359,
     .defaultValue = 0,
     .presetKey = "Angle",
     .title = "Angle",
     .set = setHalftoneAngle},
    kCellOrigin,
}};

} // namespace

// The origin shared by the cell and screen filters.

fnd::plist::Dictionary CellOriginFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    addParameterPresets(properties);
    // Written whatever `includingDefaults` says, since the point is not one of the entries with a
    // preset key.
    properties.set(std::string(kCellOriginPresetKey), RadialBlurFilter::pointString(origin()));
    return properties;
}

void CellOriginFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    applyParameterPresets(properties);
    // A preset that yields no point skips this step, so setOrigin() is not called with a made-up
    // position.
    if (const auto point = RadialBlurFilter::presetPoint(properties, kCellOriginPresetKey)) {
        setOrigin(*point);
    }
}

// Pixellate and Crystallize.

PixellateFilter::PixellateFilter() : CellOriginFilter(Recentring::never, kPixellateParameters) {}

std::shared_ptr<PixellateFilter> PixellateFilter::make() {
    // The constructor is protected, so std::make_shared could not reach it; a member may call
    // `new` itself.
    auto filter = std::shared_ptr<PixellateFilter>(new PixellateFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<Filter> PixellateFilter::copy() const { return copiedWithPoint(make()); }

ci::Image PixellateFilter::filteredImage(const ci::Image& input) const {
    auto pixellate = ci::Filter::named("CIPixellate");
    pixellate->setValue(ci::kInputImageKey, input);
    pixellate->setValue("inputScale", scale());
    pixellate->setValue(ci::kInputCenterKey, ci::Vector::fromPoint(origin()));
    // Without an output the picture stays as it was instead of vanishing.
    return pixellate->outputImage().value_or(input);
}

std::shared_ptr<CrystallizeFilter> CrystallizeFilter::make() {
    auto filter = std::shared_ptr<CrystallizeFilter>(new CrystallizeFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// Overridden although the base has the same body: the inherited version would call
// PixellateFilter::make() and turn a copied crystal filter into a square one.
std::shared_ptr<Filter> CrystallizeFilter::copy() const { return copiedWithPoint(make()); }

ci::Image CrystallizeFilter::filteredImage(const ci::Image& input) const {
    auto crystallize = crystallizeFilter();
    crystallize->setValue(ci::kInputImageKey, input);
    crystallize->setValue(kInputScaleKey, scale());
    crystallize->setValue(ci::kInputCenterKey, ci::Vector::fromPoint(origin()));
    return crystallize->outputImage().value_or(input);
}

// Pointillize.

PointillizeFilter::PointillizeFilter() : CellOriginFilter(Recentring::never, kPointillizeParameters) {}

std::shared_ptr<PointillizeFilter> PointillizeFilter::make() {
    auto filter = std::shared_ptr<PointillizeFilter>(new PointillizeFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<Filter> PointillizeFilter::copy() const { return copiedWithPoint(make()); }

ci::Image PointillizeFilter::filteredImage(const ci::Image& input) const {
    auto dots = pointillizeFilter();
    dots->setValue(ci::kInputImageKey, input);
    dots->setValue(kInputScaleKey, scale());
    dots->setValue(kInputHardnessKey, hardness());
    dots->setValue(kInputSizeJitterKey, scaleJitter());
    dots->setValue(kInputScatterKey, scatter());
    dots->setValue(kInputColorNoiseKey, colorJitter());
    // Passed as an int: density() cuts the stored double to a whole number, which its integer
    // entry in the table calls for.
    dots->setValue(kInputDensityKey, density());
    dots->setValue(ci::kInputCenterKey, ci::Vector::fromPoint(origin()));
    return dots->outputImage().value_or(input);
}

// Halftone.

HalftoneFilter::HalftoneFilter() : CellOriginFilter(Recentring::onAnotherPage, kHalftoneParameters) {}

std::shared_ptr<HalftoneFilter> HalftoneFilter::make() {
    auto filter = std::shared_ptr<HalftoneFilter>(new HalftoneFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// These are preset texts, not pane titles: pattern 0 is titled "Color Halftone" but named "CMYK".
// Changing one would stop patternNamed() from recognising presets that hold the old text.
std::string_view HalftoneFilter::patternName(Pattern pattern) {
    switch (pattern) {
    case Pattern::cmyk:
        return "CMYK";
    case Pattern::dots:
        return "Dots";
    case Pattern::lines:
        return "Lines";
    case Pattern::circles:
        return "Circles";
    }
    // Reached only by a number outside the enum, which the cast in pattern() would let through; it
    // is then treated as CMYK, as in screenFilterName().
    return "CMYK";
}

// Searches by way of patternName(), so the two directions cannot drift apart. The match is exact:
// "Lines" gives Pattern::lines, "lines" gives nothing. A new pattern has to join this list as well
// as the switches.
std::optional<HalftoneFilter::Pattern> HalftoneFilter::patternNamed(std::string_view name) {
    for (const Pattern p : {Pattern::cmyk, Pattern::dots, Pattern::lines, Pattern::circles}) {
        if (name == patternName(p)) {
            return p;
        }
    }
    return std::nullopt;
}

std::string_view HalftoneFilter::screenFilterName(Pattern pattern) {
    switch (pattern) {
    case Pattern::cmyk:
        return "CICMYKHalftone";
    case Pattern::dots:
        return "CIDotScreen";
    case Pattern::lines:
        return "CILineScreen";
    case Pattern::circles:
        return "CICircularScreen";
    }
    return "CICMYKHalftone";
}

void HalftoneFilter::setAngle(double angle) {
    // NaN compares false with everything, so it would slip through the clamp and the equality test
    // below and be stored.
    if (std::isnan(angle)) {
        return;
    }
    const double previous = this->angle();
    // Limits, does not wrap: 360 becomes 359 and -10 becomes 0.
    const double clamped = std::clamp(angle, 0.0, 359.0);
    if (clamped == previous) {
        return;
    }
    // Stored whole; the change is the clamped value's, so 10.4 at 10 is a step that keeps 10.
    storeParameterValue(2, std::round(clamped));
    // Undo goes through setAngle() again, so it registers its own opposite step and tells the
    // observer as well. The closure holds just the old number and is handed the filter, so it
    // keeps no filter alive.
    registerSettingUndo([previous](Filter& f) { static_cast<HalftoneFilter&>(f).setAngle(previous); });
    // Told after the value is stored, so an observer that reads angle() gets the new one.
    if (const auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

std::shared_ptr<Filter> HalftoneFilter::copy() const { return copiedWithPoint(make()); }

ci::Image HalftoneFilter::filteredImage(const ci::Image& input) const {
    auto screen = ci::Filter::named(screenFilterName(pattern()));
    screen->setValue(ci::kInputImageKey, input);
    screen->setValue("inputWidth", size());
    // CICircularScreen has no angle input, so the key must not be set for circles.
    if (pattern() != Pattern::circles) {
        // Degrees to radians with the sign flipped: 90 becomes about -1.57.
        screen->setValue("inputAngle", -angle() * std::numbers::pi / 180);
    }
    // Fixed, not a setting.
    screen->setValue("inputSharpness", 1.0);
    screen->setValue(ci::kInputCenterKey, ci::Vector::fromPoint(origin()));
    return screen->outputImage().value_or(input);
}

fnd::plist::Dictionary HalftoneFilter::presetProperties(bool includingDefaults) const {
    // Repeats the steps of CellOriginFilter with the pattern name added; a change to how that
    // class writes its presets has to be made here too.
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    properties.set(std::string(kHalftonePatternPresetKey), std::string(patternName(pattern())));
    addParameterPresets(properties);
    properties.set(std::string(kCellOriginPresetKey), RadialBlurFilter::pointString(origin()));
    return properties;
}

void HalftoneFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    CellOriginFilter::setPresetProperties(properties);
    // A missing key, a value that is not text or an unknown name each skip setPattern(), while the
    // other settings of the preset have already been applied.
    if (const auto* value = properties.find(kHalftonePatternPresetKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto p = patternNamed(*text)) {
                setPattern(*p);
            }
        }
    }
}

} // namespace qik
