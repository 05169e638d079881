/*
 * Changes hue, saturation and lightness in one of two ways: colorizing gives the whole image one
 * hue, otherwise a master shift and six shifts limited to hue ranges are applied. Edits, copies,
 * resets and PSD reading go through setters that drop unchanged values, store, register undo and
 * notify, while keyed decoding fills the fields directly. Ranges are four angles on a circle and
 * may cross 0, so they are checked by walking round the circle and unwrapped into rising numbers
 * before rendering. The PSD writer and reader share one fixed order of fields and must change
 * together.
 */
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qik {

namespace {

using FuzzyColorRange = HueSaturationFilter::FuzzyColorRange;
using HueAdjustment = HueSaturationFilter::HueAdjustment;
using HueColorization = HueSaturationFilter::HueColorization;

// The colorize switch is the one setting declared as a parameter; the master, the six colours and
// the colorization are coded by this class itself.
constexpr std::array<FilterParameter, 1> hueSaturationParameters{{
    {.key = "isColorizing",
     .type = FilterParameter::Type::toggle,
     .codingKey = "Is Colorizing",
     .coding = FilterParameter::Coding::unlessDefault,
     .title = "Colorize"},
}};
constexpr std::string_view kMasterKey = "All Colors";
// Indexed by the value of HueColor, as are the default table and m_colors, so all three must keep
// the same order.
constexpr std::array<std::string_view, 6> kColorKeys{"Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"};
constexpr std::string_view kColorizationKey = "Colorization";
constexpr std::string_view kRangeKey = "Range";
constexpr std::string_view kHueKey = "Hue";
constexpr std::string_view kSaturationKey = "Saturation";
constexpr std::string_view kLightnessKey = "Lightness";

[[noreturn]] void invalidRange() { throw ImageKitError::makeError(ImageKitErrorKind::unknownError); }

double clamped(double v, double low, double high) { return clampedInto(v, low, high); }

// Stricter than hasNaN below: the PSD writer needs real numbers to turn into integers, so
// infinities fail here as well.
bool finite(const HueAdjustment& a) {
    if (a.range) {
        for (const double b : a.range->bounds()) {
            if (!std::isfinite(b)) {
                return false;
            }
        }
    }
    return std::isfinite(a.hueRotationAngle) && std::isfinite(a.saturation) && std::isfinite(a.lightness);
}

bool finite(const HueColorization& c) {
    return std::isfinite(c.hue) && std::isfinite(c.saturation) && std::isfinite(c.lightness);
}

// The setters use this to turn a NaN away. A NaN never equals itself, so once stored it would make
// the setting look changed on each comparison.
bool hasNaN(const HueAdjustment& a) {
    if (a.range) {
        for (const double b : a.range->bounds()) {
            if (std::isnan(b)) {
                return true;
            }
        }
    }
    return std::isnan(a.hueRotationAngle) || std::isnan(a.saturation) || std::isnan(a.lightness);
}

std::int64_t percent(double value) { return truncatedScaled(value, 100); }
// Truncates toward zero: 57.9 becomes 57 and -10.7 becomes -10.
std::int64_t degrees(double value) { return static_cast<std::int64_t>(std::trunc(value)); }

void requireFinite(bool ok) {
    if (!ok) {
        throw qio::PSDError(qio::PSDErrorCode::writeParameterError);
    }
}

double fraction(std::int64_t raw, double low, double high) {
    // The stored integer counts hundredths. 25 gives 0.25, while 150 gives 1.5 and is cut to the
    // upper limit of 1.
    return clamped(static_cast<double>(raw) / 100, low, high);
}

// One colour record; throws readUnexpectedEndOfFile or the unknown error.
HueAdjustment readColorRecord(qio::PSDScanner& scanner) {
    std::array<double, 4> bounds{};
    for (double& b : bounds) {
        b = static_cast<double>(scanner.scanInt16());
    }
    const auto hue = scanner.scanInt16();
    const auto saturation = scanner.scanInt16();
    const auto lightness = scanner.scanInt16();
    // Validation comes first, and the bounds are then stored wrapped. 315, 345, 375, 405 is
    // accepted and kept as 315, 345, 15, 45, the same form as the default red range, so it
    // compares equal to it.
    const FuzzyColorRange range = FuzzyColorRange::fromBounds(bounds).normalized();
    return {range, signedHueAngle(static_cast<double>(hue)), fraction(saturation, -1, 1), fraction(lightness, -1, 1)};
}

} // namespace

// Brings an angle into 0 up to but not including 360: 725 gives 5 and -30 gives 330. std::fmod
// keeps the sign of its first argument, hence the correction for negative results. An infinite or
// NaN angle comes out as NaN, so callers that need a number test for finiteness first.
double hueAngle(double angle) {
    double r = std::fmod(angle, 360.0);
    if (r < 0) {
        r += 360;
    }
    // fmod of a tiny negative value plus 360 rounds to 360 itself.
    return r >= 360 ? 0 : r;
}

// The same angle in the span above -180 up to and including 180. 190 becomes -170, 180 stays, and
// -180 turns into 180, so each direction has one form.
double signedHueAngle(double angle) {
    const double r = hueAngle(angle);
    return r > 180 ? r - 360 : r;
}

// ---- the range

bool FuzzyColorRange::isValid(std::span<const double> bounds) {
    if (bounds.size() != 4) {
        return false;
    }
    std::array<double, 4> w{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::isfinite(bounds[i])) {
            return false;
        }
        // Wrapped before comparing, so that whole turns in the input make no difference to the
        // verdict.
        w[i] = hueAngle(bounds[i]);
    }
    // Going up the circle, the numbers may drop once, where the range crosses 0. The first drop
    // found adds 360 to that bound and those after it: 315, 345, 15, 45 becomes 315, 345, 375, 405
    // and passes. A second drop survives: 100, 50, 20, 200 becomes 100, 410, 380, 560 and fails
    // the test below. Equal neighbours are allowed.
    if (w[1] < w[0]) {
        w[1] += 360, w[2] += 360, w[3] += 360;
    } else if (w[2] < w[1]) {
        w[2] += 360, w[3] += 360;
    } else if (w[3] < w[2]) {
        w[3] += 360;
    }
    return w[0] <= w[1] && w[1] <= w[2] && w[2] <= w[3];
}

bool FuzzyColorRange::isValid() const {
    const auto b = bounds();
    return isValid(b);
}

FuzzyColorRange FuzzyColorRange::fromBounds(std::span<const double> bounds) {
    // This also guards the four indexed reads below, as a list of any other length is not valid.
    if (!isValid(bounds)) {
        invalidRange();
    }
    // The bounds are stored as given, not wrapped; callers that need the wrapped form call
    // normalized() on the result.
    return {bounds[0], bounds[1], bounds[2], bounds[3]};
}

FuzzyColorRange FuzzyColorRange::normalized() const {
    return {hueAngle(lowerOuter), hueAngle(lowerInner), hueAngle(upperInner), hueAngle(upperOuter)};
}

FuzzyColorRange FuzzyColorRange::unwrapped() const {
    // The same single-drop rule as in isValid, but applied to the stored numbers without wrapping
    // them first. It checks nothing, so a range with a second drop would come out unordered;
    // filteredImage asks isValid before calling it.
    FuzzyColorRange r = *this;
    if (r.lowerInner < r.lowerOuter) {
        r.lowerInner += 360, r.upperInner += 360, r.upperOuter += 360;
    } else if (r.upperInner < r.lowerInner) {
        r.upperInner += 360, r.upperOuter += 360;
    } else if (r.upperOuter < r.upperInner) {
        r.upperOuter += 360;
    }
    return r;
}

// ---- the records

const HueAdjustment& HueAdjustment::defaultFor(HueColor color) {
    // Neighbouring ranges share their soft edges: red's upper edge runs from 15 to 45, which is
    // also yellow's lower edge. The order follows HueColor. The table is built once, so the
    // returned reference stays valid.
    static const std::array<HueAdjustment, 6> defaults{
        HueAdjustment{FuzzyColorRange{315, 345, 15, 45}},   HueAdjustment{FuzzyColorRange{15, 45, 75, 105}},
        HueAdjustment{FuzzyColorRange{75, 105, 135, 165}},  HueAdjustment{FuzzyColorRange{135, 165, 195, 225}},
        HueAdjustment{FuzzyColorRange{195, 225, 255, 285}}, HueAdjustment{FuzzyColorRange{255, 285, 315, 345}}};
    return defaults[static_cast<std::size_t>(color)];
}

void HueAdjustment::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    if (range) {
        const auto b = range->bounds();
        c.encode(kRangeKey, std::vector<double>(b.begin(), b.end()));
    }
    // Zero values are left out, and decode puts 0 back for a missing key. The master normally has
    // no range, so it is written without that key.
    if (hueRotationAngle != 0) {
        c.encode(kHueKey, hueRotationAngle);
    }
    if (saturation != 0) {
        c.encode(kSaturationKey, saturation);
    }
    if (lightness != 0) {
        c.encode(kLightnessKey, lightness);
    }
}

HueAdjustment HueAdjustment::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    HueAdjustment a;
    if (const auto bounds = c.decodeIfPresent<std::vector<double>>(kRangeKey)) {
        // A list that is not four valid bounds throws here instead of being ignored.
        a.range = FuzzyColorRange::fromBounds(*bounds);
    }
    // The hue is read without limits, unlike the two values after it, because an angle beyond a
    // full turn still names a direction.
    a.hueRotationAngle = c.decodeIfPresent<double>(kHueKey).value_or(0);
    a.saturation = qtk::decodeIfPresent<double>(c, kSaturationKey, -1.0, 1.0).value_or(0);
    a.lightness = qtk::decodeIfPresent<double>(c, kLightnessKey, -1.0, 1.0).value_or(0);
    return a;
}

void HueColorization::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    // Hue and saturation are written even when zero, since their defaults on reading are 57 and
    // 0.25: a left-out zero would come back as one of those. The lightness defaults to 0 and may
    // be omitted.
    c.encode(kHueKey, hue);
    c.encode(kSaturationKey, saturation);
    if (lightness != 0) {
        c.encode(kLightnessKey, lightness);
    }
}

HueColorization HueColorization::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    HueColorization z;
    z.hue = c.decodeIfPresent<double>(kHueKey).value_or(57);
    z.saturation = qtk::decodeIfPresent<double>(c, kSaturationKey, 0.0, 1.0).value_or(0.25);
    z.lightness = qtk::decodeIfPresent<double>(c, kLightnessKey, -1.0, 1.0).value_or(0);
    return z;
}

// ---- the filter

HueSaturationFilter::HueSaturationFilter() : Filter(hueSaturationParameters) {}

std::shared_ptr<HueSaturationFilter> HueSaturationFilter::make() {
    auto filter = std::shared_ptr<HueSaturationFilter>(new HueSaturationFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<HueSaturationFilter> HueSaturationFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    // Must come before the isColorizing() test further down, which depends on the switch read
    // here.
    filter->decodeParameters(decoder);
    const auto c = decoder.container();
    if (auto master = c.decodeIfPresent<HueAdjustment>(kMasterKey)) {
        filter->m_master = *master;
    }
    for (const HueColor color : colors) {
        const auto i = static_cast<std::size_t>(color);
        if (auto adjustment = c.decodeIfPresent<HueAdjustment>(kColorKeys[i])) {
            if (!adjustment->range) {
                // Each slot needs a range, because hueSaturationData throws without one. A record
                // that was saved without it gets the default range of its colour.
                adjustment->range = HueAdjustment::defaultFor(color).range->normalized();
            }
            filter->m_colors[i] = *adjustment;
        }
    }
    if (filter->isColorizing()) {
        // With colorizing on, the record is required; with it off, it is optional and the defaults
        // stay when it is missing.
        filter->m_colorization = c.decode<HueColorization>(kColorizationKey);
    } else if (auto colorization = c.decodeIfPresent<HueColorization>(kColorizationKey)) {
        filter->m_colorization = *colorization;
    }
    return filter;
}

void HueSaturationFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    if (!m_master.isNeutral()) {
        c.encode(kMasterKey, m_master);
    }
    for (const HueColor color : colors) {
        const auto i = static_cast<std::size_t>(color);
        // A colour left at its default writes no key, and decode then keeps the default that
        // make() set up.
        if (m_colors[i] != HueAdjustment::defaultFor(color)) {
            c.encode(kColorKeys[i], m_colors[i]);
        }
    }
    if (isColorizing()) {
        c.encode(kColorizationKey, m_colorization);
    }
}

std::shared_ptr<Filter> HueSaturationFilter::copy() const {
    auto filter = make();
    copySettings(*filter);
    // The setters ignore equal values, so settings still at their defaults cause no change in the
    // copy.
    filter->setHueAdjustment(m_master);
    for (const HueColor color : colors) {
        filter->setColorAdjustment(color, colorAdjustment(color));
    }
    filter->setColorization(m_colorization);
    return filter;
}

void HueSaturationFilter::reset() {
    Filter::reset();
    // Each setter acts for itself, so a reset changes and announces just the settings that differ
    // from their defaults.
    setColorizing(false);
    setHueAdjustment(HueAdjustment{});
    for (const HueColor color : colors) {
        setColorAdjustment(color, HueAdjustment::defaultFor(color));
    }
    setColorization(HueColorization{});
}

void HueSaturationFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void HueSaturationFilter::setHueAdjustment(const HueAdjustment& adjustment) {
    if (hasNaN(adjustment) || adjustment == m_master) {
        return;
    }
    HueAdjustment stored = adjustment;
    // The master acts on all hues, so a range passed in with it is dropped before storing. This is
    // why a second comparison follows: the first one sees the range, the second the value that
    // would really be stored.
    stored.range.reset();
    // A range alone is no change of the master.
    if (stored == m_master) {
        return;
    }
    const HueAdjustment previous = std::exchange(m_master, stored);
    // Undo runs the setter with the old value, which in turn registers the step back again for
    // redo.
    registerSettingUndo([previous](Filter& f) { static_cast<HueSaturationFilter&>(f).setHueAdjustment(previous); });
    changed();
}

void HueSaturationFilter::setColorAdjustment(HueColor color, const HueAdjustment& adjustment) {
    HueAdjustment& slot = m_colors[static_cast<std::size_t>(color)];
    if (hasNaN(adjustment) || adjustment == slot) {
        return;
    }
    HueAdjustment stored = adjustment;
    // Filling in the default range can make the record equal to the stored one, so the comparison
    // is repeated to avoid an empty undo step.
    if (!stored.range) {
        stored.range = HueAdjustment::defaultFor(color).range->normalized();
        if (stored == slot) {
            return;
        }
    }
    const HueAdjustment previous = std::exchange(slot, stored);
    registerSettingUndo(
        [color, previous](Filter& f) { static_cast<HueSaturationFilter&>(f).setColorAdjustment(color, previous); });
    changed();
}

void HueSaturationFilter::setColorization(const HueColorization& colorization) {
    if (std::isnan(colorization.hue) || std::isnan(colorization.saturation) || std::isnan(colorization.lightness) ||
        colorization == m_colorization) {
        return;
    }
    // Values are stored as given; limits are applied when the PSD block is written, where a
    // saturation of 1.5 goes out as 100.
    const HueColorization previous = std::exchange(m_colorization, colorization);
    registerSettingUndo([previous](Filter& f) { static_cast<HueSaturationFilter&>(f).setColorization(previous); });
    changed();
}

ci::Image HueSaturationFilter::filteredImage(const ci::Image& input) const {
    // Colorizing replaces the other adjustments: the master and the six ranges keep their values
    // but have no part in the result.
    if (isColorizing()) {
        return qik_hslColorize(input, m_colorization.hue, m_colorization.saturation, m_colorization.lightness);
    }
    std::vector<HueRangeShift> ranges;
    for (const HueColor color : colors) {
        const HueAdjustment& adjustment = colorAdjustment(color);
        // The presence of a range is tested before it is dereferenced. An invalid range drops its
        // colour from the result and leaves the other colours working.
        if (adjustment == HueAdjustment::defaultFor(color) || !adjustment.range || !adjustment.range->isValid()) {
            continue;
        }
        // The kernel gets rising bounds, which may pass 360: the red range arrives as 315, 345,
        // 375, 405.
        const FuzzyColorRange v = adjustment.range->unwrapped();
        ranges.push_back({{v.lowerOuter, v.lowerInner, v.upperInner, v.upperOuter},
                          adjustment.hueRotationAngle,
                          adjustment.saturation,
                          adjustment.lightness});
    }
    const bool master = m_master.hueRotationAngle != 0 || m_master.saturation != 0 || m_master.lightness != 0;
    // With nothing to apply, the input itself is returned and no kernel is added to the image's
    // recipe.
    if (ranges.empty() && !master) {
        return input;
    }
    return qik_hueSaturationAdjusted(
        input, ranges,
        master ? std::optional<HueRangeShift>({{}, m_master.hueRotationAngle, m_master.saturation, m_master.lightness})
               : std::nullopt);
}

// ---- "hue2"

std::vector<std::uint8_t> HueSaturationFilter::hueSaturationData() const {
    // All values are checked before the first byte is written. An infinite hue would turn into NaN
    // in hueAngle, and converting that to an integer is undefined.
    requireFinite(finite(m_colorization) && finite(m_master));
    for (const HueAdjustment& a : m_colors) {
        requireFinite(finite(a));
        if (!a.range) {
            throw ImageKitError::makeError(ImageKitErrorKind::unknownError);
        }
    }
    qio::PSDWriter writer;
    // The exact size of the block: 4 bytes of version and flags, 6 for the colorization, 6 for the
    // master, and 6 records of 14 bytes, which makes 100.
    writer.reserve(100);
    writer.appendInt16(2);
    writer.appendUInt8(isColorizing() ? 1 : 0);
    writer.appendUInt8(0);
    // The colorization's hue is written as 0 to 359, but the master's and the colours' hues as
    // signed angles. A hue of -10 goes out as 350 here and as -10 in those.
    writer.appendInt16(degrees(hueAngle(m_colorization.hue)));
    writer.appendInt16(percent(clamped(m_colorization.saturation, 0, 1)));
    writer.appendInt16(percent(clamped(m_colorization.lightness, -1, 1)));
    writer.appendInt16(degrees(signedHueAngle(m_master.hueRotationAngle)));
    writer.appendInt16(percent(clamped(m_master.saturation, -1, 1)));
    writer.appendInt16(percent(clamped(m_master.lightness, -1, 1)));
    for (const HueAdjustment& a : m_colors) {
        for (const double bound : a.range->bounds()) {
            writer.appendInt16(degrees(hueAngle(bound)));
        }
        writer.appendInt16(degrees(signedHueAngle(a.hueRotationAngle)));
        writer.appendInt16(percent(clamped(a.saturation, -1, 1)));
        writer.appendInt16(percent(clamped(a.lightness, -1, 1)));
    }
    return writer.takeData();
}

void HueSaturationFilter::readHueSaturationData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    if (scanner.scanInt16() != 2) {
        throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    // Applied first, because the handling of the colour records below depends on it.
    setColorizing(scanner.scanUInt8() != 0);
    (void)scanner.scanUInt8();
    // Each field is set as soon as it is read, so data that ends early keeps the fields before the
    // cut and then throws. Starting from the current value makes each call change one field, and a
    // field that is already equal costs no undo step.
    HueColorization z = m_colorization;
    z.hue = hueAngle(static_cast<double>(scanner.scanInt16()));
    setColorization(z);
    z.saturation = fraction(scanner.scanInt16(), 0, 1);
    setColorization(z);
    z.lightness = fraction(scanner.scanInt16(), -1, 1);
    setColorization(z);
    // Follows the same field-by-field scheme as the colorization above.
    HueAdjustment master = m_master;
    master.hueRotationAngle = signedHueAngle(static_cast<double>(scanner.scanInt16()));
    setHueAdjustment(master);
    master.saturation = fraction(scanner.scanInt16(), -1, 1);
    setHueAdjustment(master);
    master.lightness = fraction(scanner.scanInt16(), -1, 1);
    setHueAdjustment(master);
    if (isColorizing()) {
        // The records are kept for the way back out, but a colorizing file need not carry
        // sound ones: a cut or invalid record leaves the ranges as they were.
        std::array<HueAdjustment, 6> records{};
        // The six records are gathered before one is applied, so a failure at the fourth does not
        // leave three changed. Both kinds of error are expected: the scanner's for short data and
        // the range's for unsound bounds. The colorization and master read above stay applied.
        try {
            for (HueAdjustment& record : records) {
                record = readColorRecord(scanner);
            }
        } catch (const qio::PSDError&) {
            return;
        } catch (const ImageKitError&) {
            return;
        }
        for (const HueColor color : colors) {
            setColorAdjustment(color, records[static_cast<std::size_t>(color)]);
        }
        return;
    }
    for (const HueColor color : colors) {
        // Here the records count, so errors reach the caller. Each one is read completely before
        // its setter runs: a fault in the third record leaves the first two applied and the third
        // colour as it was.
        setColorAdjustment(color, readColorRecord(scanner));
    }
}

AdjustmentPSDBlocks HueSaturationFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = hueSaturationData();
    return blocks;
}

void HueSaturationFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    // A missing entry leaves the settings alone, while an entry that cannot be read throws from
    // the call below, possibly after some settings have changed.
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readHueSaturationData(found->second);
}

} // namespace qik
