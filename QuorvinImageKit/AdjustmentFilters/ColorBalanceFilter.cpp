/*
 * Shifts colours separately in shadows, midtones and highlights, and stores the nine amounts in
 * keyed, preset and PSD forms. terms() turns the amounts into a lift, a scale and a power for each
 * colour, and filteredImage() chains them as two matrices and a gamma, with an optional blend that
 * keeps the input's luminosity. Presets, PSD reading, copying and undo all pass through
 * setBalance(), which drops NaN and clamps to the range's bounds. decode() stores records directly
 * and rejects out-of-range ones instead.
 */
#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

using ColorChannelData = ColorBalanceFilter::ColorBalanceChannelData;
using TonalRange = ColorBalanceFilter::TonalRange;

constexpr std::array<FilterParameter, 1> colorBalanceParameters{{
    {.key = "isPreservingLuminosity",
     .type = FilterParameter::Type::toggle,
     .codingKey = "Is Preserving Luminosity",
     .presetKey = "Is Preserving Luminosity",
     .title = "Preserve Luminosity"},
}};
constexpr std::array<std::string_view, 3> kRecordKeys{"Shadow Balance", "Midtone Balance", "Highlight Balance"};
constexpr std::array<std::string_view, 3> kPresetPrefixes{"Shadows", "Midtones", "Highlights"};
// These three arrays are parallel. decode() also uses the enum's value as the index into the keys
// and m_balances, so the order here has to agree with the values of TonalRange.
constexpr std::array<TonalRange, 3> kRanges{TonalRange::shadows, TonalRange::midtones, TonalRange::highlights};

struct ColorChannel {
    double ColorChannelData::*member;
    std::string_view key;
};
// This order is also the order of the fields in the PSD block and of the colour index in Terms.
constexpr std::array<ColorChannel, 3> kColorBalanceFilterChannels{
    {{&ColorChannelData::red, "Red"}, {&ColorChannelData::green, "Green"}, {&ColorChannelData::blue, "Blue"}}};

// Used together in terms(): e raised to x · ln 2 is 2 raised to x.
constexpr double kE = 2.718281828459045;
constexpr double kLn2 = 0.6931471805599453;

bool withinRange(const ColorChannelData& d, TonalRange range) {
    const double lo = ColorBalanceFilter::lowerBound(range), hi = ColorBalanceFilter::upperBound(range);
    return std::ranges::all_of(kColorBalanceFilterChannels, [&](const ColorChannel& c) {
        const double v = d.*c.member;
        return lo <= v && v <= hi;
    });
}

// Gives scale · value + bias for each colour and passes alpha through. The bias is added after the
// scaling, which is why filteredImage() needs two calls to subtract first and scale second.
ci::Image colorMatrix(const ci::Image& image, std::array<double, 3> scale, std::array<double, 3> bias) {
    return image.applyingFilter("CIColorMatrix",
                                {{std::string(ci::kInputRVectorKey), ci::Vector{scale[0], 0, 0, 0}},
                                 {std::string(ci::kInputGVectorKey), ci::Vector{0, scale[1], 0, 0}},
                                 {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, scale[2], 0}},
                                 {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                 {std::string(ci::kInputBiasVectorKey), ci::Vector{bias[0], bias[1], bias[2], 0}}});
}

} // namespace

void ColorChannelData::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    for (const ColorChannel& channel : kColorBalanceFilterChannels) {
        c.encode(channel.key, this->*channel.member);
    }
}

// The fields are read as required ones, with no default supplied here; it is the record as a whole
// that decode() of the filter treats as optional.
ColorChannelData ColorChannelData::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    ColorChannelData data;
    for (const ColorChannel& channel : kColorBalanceFilterChannels) {
        data.*channel.member = c.decode<double>(channel.key);
    }
    return data;
}

ColorBalanceFilter::ColorBalanceFilter() : Filter(colorBalanceParameters) {}

std::shared_ptr<ColorBalanceFilter> ColorBalanceFilter::make() {
    auto filter = std::shared_ptr<ColorBalanceFilter>(new ColorBalanceFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<ColorBalanceFilter> ColorBalanceFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    checkVersion(decoder);
    const auto c = decoder.container();
    for (const TonalRange range : kRanges) {
        const auto r = static_cast<std::size_t>(range);
        // Bounds differ by range, so the check needs to know which record it has. A value outside
        // them stops the decoding rather than being clamped, since the direct store below bypasses
        // setBalance().
        if (auto record = c.decodeIfPresent<ColorChannelData>(kRecordKeys[r])) {
            // NaN fails the comparisons too.
            if (!withinRange(*record, range)) {
                throw ImageKitError::makeError(ImageKitErrorKind::unsupportedFilterType);
            }
            filter->m_balances[r] = *record;
        }
    }
    filter->decodeParameterValues(decoder);
    return filter;
}

void ColorBalanceFilter::encode(fnd::Encoder& encoder) const {
    encodeBaseKeys(encoder);
    encodeVersion(encoder);
    auto c = encoder.container();
    for (std::size_t r = 0; r < kRecordKeys.size(); ++r) {
        // A record of zeros is left out, and decode() then leaves that range as make() set it up.
        if (!m_balances[r].isZero()) {
            c.encode(kRecordKeys[r], m_balances[r]);
        }
    }
    encodeParameters(encoder);
}

std::shared_ptr<Filter> ColorBalanceFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    for (const TonalRange range : kRanges) {
        filter->setBalance(range, balance(range));
    }
    filter->setPreservingLuminosity(isPreservingLuminosity());
    return filter;
}

void ColorBalanceFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

// Takes a whole record, clamps a copy of it and compares that with the slot before storing, so
// observers and the undo history see real changes only.
void ColorBalanceFilter::setBalance(TonalRange range, const ColorBalanceChannelData& value) {
    ColorChannelData& slot = m_balances[static_cast<std::size_t>(range)];
    // Has to come before the clamping, which would let NaN through. One NaN field discards the
    // whole record and keeps the stored one.
    if (std::isnan(value.red) || std::isnan(value.green) || std::isnan(value.blue)) {
        return;
    }
    if (value == slot) {
        return;
    }
    ColorChannelData stored = value;
    for (const ColorChannel& channel : kColorBalanceFilterChannels) {
        stored.*channel.member = clampedInto(stored.*channel.member, lowerBound(range), upperBound(range));
    }
    // An out-of-range value that clamps to what is stored changes nothing, so it registers
    // no undo step that would undo nothing; the panes still refresh to replace the typed value.
    if (stored == slot) {
        updateViewControllers();
        return;
    }
    // The undo step keeps its own copy of the old record and restores it through this same method,
    // so undoing registers the reverse step and notifies too.
    const ColorChannelData previous = std::exchange(slot, stored);
    registerSettingUndo(
        [range, previous](Filter& f) { static_cast<ColorBalanceFilter&>(f).setBalance(range, previous); });
    changed();
}

// Only differences between the colours count: equal amounts in a range cancel out to lift 0, top 1
// and power 1. Shadows (0.2, 0, 0) give lifts (0, 0.2, 0.2), so green and blue are lowered while
// red stays. Highlights (0.2, 0, 0) give tops (0.8, 1, 1), so red reaches full level at 0.8.
ColorBalanceFilter::Terms ColorBalanceFilter::terms() const {
    const ColorChannelData& s = balance(TonalRange::shadows);
    const ColorChannelData& m = balance(TonalRange::midtones);
    const ColorChannelData& h = balance(TonalRange::highlights);
    const double sMax = std::max({s.red, s.green, s.blue});
    const double mMax = std::max({m.red, m.green, m.blue}), mMin = std::min({m.red, m.green, m.blue});
    const double hMin = std::min({h.red, h.green, h.blue});
    Terms t{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto member = kColorBalanceFilterChannels[c].member;
        t.lift[c] = sMax - s.*member;
        // Measures the colour against the middle of the largest and smallest midtone amounts.
        // Midtones (0.2, 0, 0) have the middle 0.1, so red gets 2^−0.1, about 0.933, which
        // brightens it, and green and blue get 2^0.1, about 1.072, which darkens them.
        const double shift = (mMax + mMin) / 2 - m.*member;
        t.top[c] = 1 - h.*member + hMin;
        t.power[c] = std::pow(kE, shift * kLn2);
        const double span = t.top[c] - t.lift[c];
        // Stretches the levels from lift to top over 0 to 1. When the lift reaches or passes the
        // top, the scale stays at 1 instead of dividing by zero or turning the levels upside down.
        t.scale[c] = span > 0 ? 1 / span : 1;
    }
    return t;
}

// Each colour becomes ((x − lift) · scale)^power, and the steps have to run in that order. With
// lift 0.2, scale 1.25 and power 1, an input of 0.2 gives 0, 0.6 gives 0.5 and 1 stays 1.
ci::Image ColorBalanceFilter::filteredImage(const ci::Image& input) const {
    const Terms t = terms();
    const ci::Image lifted = colorMatrix(input, {1, 1, 1}, {-t.lift[0], -t.lift[1], -t.lift[2]});
    const ci::Image scaled = colorMatrix(lifted, t.scale, {0, 0, 0});
    const ci::Image balanced = qik_channelGamma(scaled, ci::Vector{t.power[0], t.power[1], t.power[2]});
    if (!isPreservingLuminosity()) {
        return balanced;
    }
    // The colour blend mode takes hue and saturation from the balanced picture and luminosity from
    // the input. It runs against an input without transparency, so the input's alpha has to be
    // applied again at the end.
    const ci::Image opaque = qik_transparencyRemoved(input);
    const ci::Image blend = qic::blended(balanced, opaque, qic::BlendMode::color, 1);
    return multipliedWithBackgroundAlpha(blend, input);
}

fnd::plist::Dictionary ColorBalanceFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    for (std::size_t r = 0; r < kRanges.size(); ++r) {
        for (const ColorChannel& channel : kColorBalanceFilterChannels) {
            properties.set(std::string(kPresetPrefixes[r]) + " " + std::string(channel.key),
                           m_balances[r].*channel.member);
        }
    }
    addParameterPresets(properties);
    return properties;
}

// Keys have the form "Midtones Green". A missing or non-numeric entry leaves its field alone. No
// check for range or NaN is needed here because setBalance() does both.
void ColorBalanceFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    for (std::size_t r = 0; r < kRanges.size(); ++r) {
        for (const ColorChannel& channel : kColorBalanceFilterChannels) {
            const auto number =
                presetNumber(properties.find(std::string(kPresetPrefixes[r]) + " " + std::string(channel.key)));
            if (!number) {
                continue;
            }
            // Starts from the record as it stands now, so colours set in earlier rounds survive.
            // Each number that changes something becomes its own undo step.
            ColorChannelData record = m_balances[r];
            record.*channel.member = *number;
            setBalance(kRanges[r], record);
        }
    }
    applyParameterPresets(properties);
}

std::vector<std::uint8_t> ColorBalanceFilter::colorBalanceData() const {
    qio::PSDWriter writer;
    // Nine 16-bit amounts and one byte for the switch make 19 bytes.
    writer.reserve(19);
    for (std::size_t r = 0; r < kRanges.size(); ++r) {
        for (const ColorChannel& channel : kColorBalanceFilterChannels) {
            // The setter keeps every field within its range, so ×255 always fits.
            writer.appendInt16(truncatedScaled(
                clampedInto(m_balances[r].*channel.member, lowerBound(kRanges[r]), upperBound(kRanges[r])), 255));
        }
    }
    writer.appendUInt8(isPreservingLuminosity() ? 1 : 0);
    return writer.takeData();
}

void ColorBalanceFilter::readColorBalanceData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    for (std::size_t r = 0; r < kRanges.size(); ++r) {
        for (const ColorChannel& channel : kColorBalanceFilterChannels) {
            ColorChannelData record = m_balances[r];
            record.*channel.member = static_cast<double>(scanner.scanInt16()) / 255;
            setBalance(kRanges[r], record);
        }
    }
    setPreservingLuminosity(scanner.scanUInt8() != 0);
}

AdjustmentPSDBlocks ColorBalanceFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = colorBalanceData();
    return blocks;
}

// Without the block the filter keeps its present balances and switch.
void ColorBalanceFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readColorBalanceData(found->second);
}

} // namespace qik
