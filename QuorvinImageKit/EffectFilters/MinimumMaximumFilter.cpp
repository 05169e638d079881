/*
 * Runs a minimum or maximum operation with a radius over a disc or a box, and offers it through
 * two filter classes. Both take their settings from three-entry tables in the order radius, type,
 * shape, and share the helpers that put type and shape into presets as words. The second class
 * sends its setters through changeParameter(), which announces, clamps, stores and registers the
 * undo in that order.
 */
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"

#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qik {

namespace {

// The type and shape entries of both tables leave presetKey unset, because these two are saved as
// words under the keys here and not as numbers.
constexpr std::string_view kRankTypePresetKey = "Type";
constexpr std::string_view kRankShapePresetKey = "Shape";

// The values the setters store: Minimum 0, Maximum 1; Disc 0, Box 1.
constexpr std::array<SettingChoice, 2> kRankTypeChoices{{{0, "Minimum"}, {1, "Maximum"}}};
constexpr std::array<SettingChoice, 2> kRankShapeChoices{{{0, "Disc"}, {1, "Box"}}};

constexpr std::array<FilterParameter, 3> kMinimumMaximumParameters{{
    {.key = MinimumMaximumFilter::radiusSetting,
     .minimum = 0,
     .maximum = 100,
     .defaultValue = 3,
     .presetKey = "Radius",
     .sliderMinimum = 0,
     .sliderMaximum = 25,
     .movesReach = true,
     .title = "Radius"},
    {.key = MinimumMaximumFilter::typeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0,
     .title = "Type",
     .choices = kRankTypeChoices},
    {.key = MinimumMaximumFilter::shapeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 1,
     .movesReach = true,
     .title = "Shape",
     .choices = kRankShapeChoices},
}};

// The cast is unchecked, so these three functions belong only in the table of
// NewMinimumMaximumFilter.
void setGraphRankRadius(EditableSettings& filter, double value) {
    static_cast<NewMinimumMaximumFilter&>(filter).setRadius(value);
}
// Splits the number at one half: 0.5 gives maximum, 0.49 gives minimum. NaN fails the comparison
// and gives minimum too, so changeParameter() never sees it from here.
void setGraphRankType(EditableSettings& filter, double value) {
    static_cast<NewMinimumMaximumFilter&>(filter).setType(value >= 0.5 ? NewMinimumMaximumFilter::Subtype::maximum
                                                                       : NewMinimumMaximumFilter::Subtype::minimum);
}
void setGraphRankShape(EditableSettings& filter, double value) {
    static_cast<NewMinimumMaximumFilter&>(filter).setShape(value >= 0.5 ? NewMinimumMaximumFilter::Shape::box
                                                                        : NewMinimumMaximumFilter::Shape::disc);
}

// Each entry names a set function, so a value arriving through the table still takes the class's
// own setter and with it changeParameter(). The order must match the indices 0, 1 and 2 used by
// those setters.
constexpr std::array<FilterParameter, 3> kGraphMinimumMaximumParameters{{
    {.key = NewMinimumMaximumFilter::radiusSetting,
     .minimum = 0,
     .maximum = 100,
     .defaultValue = 3,
     .presetKey = "Radius",
     .title = "Radius",
     .set = setGraphRankRadius},
    {.key = NewMinimumMaximumFilter::typeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0,
     .title = "Type",
     .set = setGraphRankType,
     .choices = kRankTypeChoices},
    {.key = NewMinimumMaximumFilter::shapeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 1,
     .title = "Shape",
     .set = setGraphRankShape,
     .choices = kRankShapeChoices},
}};

// "Type" (taking the base's name's place) and "Shape" as texts after the declared entries.
void addRankPresets(fnd::plist::Dictionary& properties, MinimumMaximumFilter::Subtype type,
                    MinimumMaximumFilter::Shape shape) {
    // Both words are written even when they equal the defaults; includingDefaults has no say here.
    properties.set(std::string(kRankTypePresetKey), std::string(MinimumMaximumFilter::subtypeName(type)));
    properties.set(std::string(kRankShapePresetKey), std::string(MinimumMaximumFilter::shapeName(shape)));
}

// A template because the two filter classes have separate setters. A missing key, a value that is
// no text or an unknown word leaves that setting as it was, and the other one is still tried.
template <typename F>
void applyRankPresets(F& filter, const fnd::plist::Dictionary& properties) {
    if (const auto* value = properties.find(kRankTypePresetKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto type = MinimumMaximumFilter::subtypeNamed(*text)) {
                filter.setType(*type);
            }
        }
    }
    if (const auto* value = properties.find(kRankShapePresetKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto shape = MinimumMaximumFilter::shapeNamed(*text)) {
                filter.setShape(*shape);
            }
        }
    }
}

} // namespace

// These words are stored in presets, so they stay unlocalized and must match subtypeNamed()
// exactly, case included. Changing one would make existing presets lose their type.
std::string_view MinimumMaximumFilter::subtypeName(Subtype subtype) {
    return subtype == Subtype::maximum ? "Maximum" : "Minimum";
}

std::optional<MinimumMaximumFilter::Subtype> MinimumMaximumFilter::subtypeNamed(std::string_view name) {
    if (name == "Minimum") {
        return Subtype::minimum;
    }
    if (name == "Maximum") {
        return Subtype::maximum;
    }
    return std::nullopt;
}

std::string_view MinimumMaximumFilter::shapeName(Shape shape) { return shape == Shape::disc ? "Disc" : "Box"; }

std::optional<MinimumMaximumFilter::Shape> MinimumMaximumFilter::shapeNamed(std::string_view name) {
    if (name == "Disc") {
        return Shape::disc;
    }
    if (name == "Box") {
        return Shape::box;
    }
    return std::nullopt;
}

// Takes the radius as given, without clamping. The shape travels as a number, 1 for the disc and 0
// for the box. If the operation yields no image, the input comes back unchanged.
ci::Image MinimumMaximumFilter::ranked(const ci::Image& input, Subtype type, Shape shape, double radius) {
    auto rank = type == Subtype::minimum ? minimumFilter() : maximumFilter();
    rank->setValue(ci::kInputImageKey, input);
    rank->setValue(ci::kInputRadiusKey, radius);
    rank->setValue(kInputCircularKey, shape == Shape::disc ? 1.0 : 0.0);
    return rank->outputImage().value_or(input);
}

MinimumMaximumFilter::MinimumMaximumFilter() : Filter(kMinimumMaximumParameters) {}

std::string MinimumMaximumFilter::localizedName() const { return localizedString("Minimum/Maximum"); }

std::string NewMinimumMaximumFilter::localizedName() const { return localizedString("Minimum/Maximum"); }

std::shared_ptr<MinimumMaximumFilter> MinimumMaximumFilter::make() {
    auto filter = std::shared_ptr<MinimumMaximumFilter>(new MinimumMaximumFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

fnd::plist::Dictionary MinimumMaximumFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    addParameterPresets(properties);
    // Has to follow basePresetProperties(), so that the word for the type is what remains under
    // "Type".
    addRankPresets(properties, type(), shape());
    return properties;
}

void MinimumMaximumFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    applyRankPresets(*this, properties);
    applyParameterPresets(properties);
}

// The image graph's twin.

NewMinimumMaximumFilter::NewMinimumMaximumFilter() : Filter(kGraphMinimumMaximumParameters) {}

std::shared_ptr<NewMinimumMaximumFilter> NewMinimumMaximumFilter::make() {
    auto filter = std::shared_ptr<NewMinimumMaximumFilter>(new NewMinimumMaximumFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// Example with a radius of 40 and a request for 120: the change is broadcast, 100 is stored, and
// the undo holds 40. A second request for 120 is broadcast again but stores nothing and registers
// no undo.
void NewMinimumMaximumFilter::changeParameter(std::size_t index, double value) {
    // std::clamp would let NaN through, and NaN equals nothing, so it would be stored as a change.
    if (std::isnan(value)) {
        return;
    }
    const double previous = parameterValue(index);
    // Told as asked, before the bounds: 120 at 100 is announced, though 100 stays.
    if (value != previous) {
        // Sent before the store, so the extent is the one that belongs to the old value.
        broadcastOutputImageChange(outputImageExtent());
    }
    const double stored = std::clamp(value, parameters()[index].minimum, parameters()[index].maximum);
    if (stored == previous) {
        return;
    }
    storeParameterValue(index, stored);
    // The undo returns through this same method, so going back is also announced and registers its
    // own reverse step. It captures the index and old value only and gets the filter as an
    // argument.
    registerSettingUndo(
        [index, previous](Filter& f) { static_cast<NewMinimumMaximumFilter&>(f).changeParameter(index, previous); });
    ownSettingDidChange();
}

void NewMinimumMaximumFilter::setRadius(double radius) { changeParameter(0, radius); }
// The enumerator's number is stored directly, so it must agree with the choice values 0 and 1 in
// the table.
void NewMinimumMaximumFilter::setType(Subtype type) { changeParameter(1, static_cast<double>(type)); }
void NewMinimumMaximumFilter::setShape(Shape shape) { changeParameter(2, static_cast<double>(shape)); }

// The copy starts from the defaults and is filled through the setters, so a setting still at its
// default stops early in changeParameter() and stores nothing.
std::shared_ptr<Filter> NewMinimumMaximumFilter::copy() const {
    auto copy = make();
    copyBaseSettings(*copy);
    copy->setType(type());
    copy->setRadius(radius());
    copy->setShape(shape());
    return copy;
}

fnd::plist::Dictionary NewMinimumMaximumFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    addParameterPresets(properties);
    addRankPresets(properties, type(), shape());
    return properties;
}

// Type and shape go through the ordinary setters here, so each one that really changes registers
// an undo of its own.
void NewMinimumMaximumFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    applyRankPresets(*this, properties);
    applyParameterPresets(properties);
}

} // namespace qik
