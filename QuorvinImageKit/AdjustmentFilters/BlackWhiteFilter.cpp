/*
 * Turns an image grey with six weights, one per hue range, and can tint the result with a colour.
 * The same settings travel through three forms: keyed coding, preset dictionaries and a PSD
 * descriptor block. Edits, presets and PSD reading go through the setters, which normalise a
 * value, drop it if nothing changes, register an undo step and then notify; decoding writes the
 * factors and the tone directly. Factors are stored by the enum's value, while the coded forms are
 * walked in a separate fixed order.
 */
#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <cmath>

namespace qik {

namespace {

using HueRange = BlackWhiteFilter::HueRange;

// The header reads and writes the toning switch as parameter 0, so its position in this array
// matters.
constexpr std::array<FilterParameter, 1> blackWhiteParameters{{
    {.key = "isToning",
     .type = FilterParameter::Type::toggle,
     .codingKey = "Is Toning",
     .presetKey = "Is Toning",
     .coding = FilterParameter::Coding::unlessDefault,
     .title = "Tint"},
}};
// The tone is not a declared parameter, so the keyed form and the presets each handle it by hand
// under this key.
constexpr std::string_view kColorToneKey = "Color Tone";

// The order of the keyed form and of the block's factors.
constexpr std::array<HueRange, 6> kStoredOrder{HueRange::red,  HueRange::green,   HueRange::blue,
                                               HueRange::cyan, HueRange::magenta, HueRange::yellow};

// The table follows the enum's values, not kStoredOrder: blue has value 4 and finds "Bl  ". The
// trailing spaces belong to the four-character codes. Reordering the enum means reordering this
// table, factorKey and the default factors.
std::string_view blockKey(HueRange range) {
    static constexpr std::array<std::string_view, 6> keys{"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    return keys[static_cast<std::size_t>(range)];
}

// A function-local static is built once, on first use, and lives until the program ends, so
// returning a reference is fine.
const qio::PSDUnifiedStringValue& useTintProperty() {
    static const auto key = qio::PSDUnifiedStringValue::string("useTint");
    return key;
}
const qio::PSDUnifiedStringValue& tintColorProperty() {
    static const auto key = qio::PSDUnifiedStringValue::string("tintColor");
    return key;
}

// Works on its own copy. Both ways of storing a tone, the setter and decode(), pass through here,
// which keeps the stored alpha at 1.
qic::PixelRGBA32 opaque(qic::PixelRGBA32 color) {
    color.setAlpha(1.0f);
    return color;
}

} // namespace

std::string_view BlackWhiteFilter::factorKey(HueRange range) {
    static constexpr std::array<std::string_view, 6> keys{"Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"};
    return keys[static_cast<std::size_t>(range)];
}

BlackWhiteFilter::BlackWhiteFilter() : Filter(blackWhiteParameters) {}

// The constructor is private, so std::make_shared cannot call it. The two set-up calls run before
// anyone else sees the filter.
std::shared_ptr<BlackWhiteFilter> BlackWhiteFilter::make() {
    auto filter = std::shared_ptr<BlackWhiteFilter>(new BlackWhiteFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// Starts from a filter with defaults, so an absent factor or tone keeps its default value.
std::shared_ptr<BlackWhiteFilter> BlackWhiteFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    checkVersion(decoder);
    const auto c = decoder.container();
    for (const HueRange range : kStoredOrder) {
        if (const auto value = qtk::decodeIfPresent<double>(c, factorKey(range), minimumFactor, maximumFactor)) {
            // Written straight into the array, without the undo step and notification of
            // setFactor. That also bypasses its clamping, so the range check in the decoding call
            // is what keeps the value within the limits.
            filter->m_factors[static_cast<std::size_t>(range)] = *value;
        }
    }
    filter->decodeParameterValues(decoder);
    if (const auto tone = c.decodeIfPresent<qic::PixelRGBA32>(kColorToneKey)) {
        filter->m_colorTone = opaque(*tone);
    }
    return filter;
}

void BlackWhiteFilter::encode(fnd::Encoder& encoder) const {
    encodeBaseKeys(encoder);
    encodeVersion(encoder);
    auto c = encoder.container();
    for (const HueRange range : kStoredOrder) {
        c.encode(factorKey(range), factor(range));
    }
    encodeParameters(encoder);
    // A tone chosen while toning is off is therefore not coded, and decoding gives the default
    // tone back; copy() and the presets do carry it.
    if (isToning()) {
        c.encode(kColorToneKey, m_colorTone);
    }
}

// The tone is copied even with toning off, so switching it on in the copy gives the same colour.
std::shared_ptr<Filter> BlackWhiteFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    for (const HueRange range : hueRanges) {
        filter->setFactor(range, factor(range));
    }
    filter->setToning(isToning());
    filter->setColorTone(m_colorTone);
    return filter;
}

// Called after the new value is stored, so an observer that reads the filter sees the new state.
void BlackWhiteFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void BlackWhiteFilter::setFactor(HueRange range, double value) {
    // NaN equals nothing, so it would slip past the comparison with the stored value below.
    if (std::isnan(value)) {
        return;
    }
    double& slot = m_factors[static_cast<std::size_t>(range)];
    // Clamping comes before the comparison: setting 5 when the factor is already 3 stores nothing
    // and registers no undo step.
    const double stored = clampedInto(value, minimumFactor, maximumFactor);
    if (stored == slot) {
        return;
    }
    const double previous = std::exchange(slot, stored);
    // The undo step captures the old value and calls this setter again, which registers the
    // opposite step in turn.
    registerSettingUndo([range, previous](Filter& f) { static_cast<BlackWhiteFilter&>(f).setFactor(range, previous); });
    changed();
}

// The values are passed by position, in the enum's order and not in kStoredOrder.
BlackWhiteFactors BlackWhiteFilter::factors() const {
    return {factor(HueRange::red),  factor(HueRange::yellow), factor(HueRange::green),
            factor(HueRange::cyan), factor(HueRange::blue),   factor(HueRange::magenta)};
}

void BlackWhiteFilter::setColorTone(const qic::PixelRGBA32& color) {
    const qic::PixelRGBA32 stored = opaque(color);
    // The comparison uses the opaque colour, so a colour that differs only in alpha changes
    // nothing.
    if (stored == m_colorTone) {
        return;
    }
    const qic::PixelRGBA32 previous = std::exchange(m_colorTone, stored);
    registerSettingUndo([previous](Filter& f) { static_cast<BlackWhiteFilter&>(f).setColorTone(previous); });
    changed();
}

ci::Image BlackWhiteFilter::filteredImage(const ci::Image& input) const {
    // Weights may be negative or above 1, so the conversion can leave 0...1; it is limited before
    // any blending.
    const ci::Image gray = saturated(qik_bwConverted(input, factors()));
    if (!isToning()) {
        return gray;
    }
    const ci::Image tone =
        ci::Image::constant({m_colorTone.red(), m_colorTone.green(), m_colorTone.blue(), m_colorTone.alpha()});
    // The tone supplies the colour and the grey the brightness. The blend runs on a grey without
    // transparency, and the next line multiplies the original alpha back in and crops to the
    // grey's extent.
    const ci::Image blend = qic::blended(tone, qik_transparencyRemoved(gray), qic::BlendMode::color, 1);
    return multipliedWithBackgroundAlpha(blend, gray).cropped(gray.extent());
}

fnd::plist::Dictionary BlackWhiteFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    // Factors and tone are written whatever includingDefaults says; the flag is passed only to the
    // base's properties.
    for (const HueRange range : hueRanges) {
        properties.set(std::string(factorKey(range)), factor(range));
    }
    addParameterPresets(properties);
    properties.set(std::string(kColorToneKey), m_colorTone.stringRepresentation());
    return properties;
}

void BlackWhiteFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    for (const HueRange range : hueRanges) {
        // Without the finite check, an infinite number would be clamped by setFactor and stored as
        // a limit instead of being skipped.
        if (const auto number = presetNumber(properties.find(factorKey(range))); number && std::isfinite(*number)) {
            setFactor(range, *number);
        }
    }
    applyParameterPresets(properties);
    if (const auto* value = properties.find(kColorToneKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto color = qic::PixelRGBA32::fromStringRepresentation(*text)) {
                setColorTone(*color);
            }
        }
    }
}

std::vector<std::uint8_t> BlackWhiteFilter::blackWhiteData() const {
    // Checked even with toning off, because the tint colour is written in either case. Clamping
    // alone would quietly turn an infinite component into 0 or 1.
    for (const float component : {m_colorTone.red(), m_colorTone.green(), m_colorTone.blue()}) {
        if (!std::isfinite(component)) {
            qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
        }
    }
    qio::PSDDescriptor descriptor;
    // Factors are stored as whole hundredths, which readBlackWhiteData divides by 100 again: 0.4
    // becomes 40 and returns as 0.4. Anything finer than a hundredth is lost.
    for (const HueRange range : kStoredOrder) {
        // The setter keeps every factor within −2...3, so ×100 always fits.
        descriptor.set(qio::PSDUnifiedStringValue::fourCharCode(blockKey(range)),
                       static_cast<std::int32_t>(truncatedScaled(factor(range), 100)));
    }
    descriptor.set(useTintProperty(), isToning());
    const auto clamp = [](float v) { return static_cast<float>(clampedInto(v, 0, 1)); };
    descriptor.set(tintColorProperty(), qio::colorPSDDescriptor({clamp(m_colorTone.red()), clamp(m_colorTone.green()),
                                                                 clamp(m_colorTone.blue())}));
    return descriptor.data();
}

void BlackWhiteFilter::readBlackWhiteData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    qio::PSDDescriptor descriptor;
    descriptor.read(scanner, false);
    // All six values are collected first, so a missing one throws while the filter is still
    // unchanged.
    std::array<double, 6> read{};
    for (const HueRange range : kStoredOrder) {
        const auto* value = descriptor.get<std::int32_t>(qio::PSDUnifiedStringValue::fourCharCode(blockKey(range)));
        if (!value) {
            qio::throwPSDError(qio::PSDErrorCode::readCorruptFile);
        }
        read[static_cast<std::size_t>(range)] = static_cast<double>(*value) / 100;
    }
    for (const HueRange range : kStoredOrder) {
        // The setter clamps what the block holds: 350 is read as 3.5 and stored as 3.
        setFactor(range, read[static_cast<std::size_t>(range)]);
    }
    const bool* useTint = descriptor.get<bool>(useTintProperty());
    // An absent or mistyped switch counts as off.
    setToning(useTint && *useTint);
    // With toning off the block's colour is ignored and the filter keeps the tone it had.
    if (!isToning()) {
        return;
    }
    const auto* tint = descriptor.get<std::shared_ptr<qio::PSDDescriptor>>(tintColorProperty());
    // Both tests are needed: the entry may be missing, or it may hold an empty pointer.
    if (!tint || !*tint) {
        qio::throwPSDError(qio::PSDErrorCode::readCorruptFile);
    }
    const auto tone = qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(**tint);
    // A colour that cannot be written again is not taken in.
    if (!std::isfinite(tone.red()) || !std::isfinite(tone.green()) || !std::isfinite(tone.blue())) {
        qio::throwPSDError(qio::PSDErrorCode::readCorruptFile);
    }
    setColorTone(tone);
}

// The block is written under the same key that readTaggedPSDData looks up.
AdjustmentPSDBlocks BlackWhiteFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = blackWhiteData();
    return blocks;
}

void BlackWhiteFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readBlackWhiteData(found->second);
}

} // namespace qik
