#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qik {

namespace {

using ChannelLevels = LevelsFilter::ChannelLevels;

constexpr std::string_view kShadowDetailKey = "Preserve Shadow Detail";
constexpr std::array<FilterParameter, 1> levelsParameters{{
    {.key = "isPreservingShadowDetail",
     .type = FilterParameter::Type::toggle,
     .defaultValue = 1,
     .codingKey = kShadowDetailKey,
     .presetKey = kShadowDetailKey},
}};
constexpr std::string_view kLevelsGrayEntry = "Neutral Point";
constexpr std::array<std::string_view, 4> kLevelsRecordKeys{"RGB Levels", "Red Levels", "Green Levels", "Blue Levels"};
constexpr std::array<std::string_view, 4> kLevelsPresetPrefixes{"RGB", "Red", "Green", "Blue"};
constexpr std::array<LevelsChannel, 4> kAllChannels{LevelsChannel::rgb, LevelsChannel::red, LevelsChannel::green,
                                                    LevelsChannel::blue};
constexpr std::array<LevelsChannel, 3> kColorChannels{LevelsChannel::red, LevelsChannel::green, LevelsChannel::blue};
constexpr double kMinGamma = 0.01;
constexpr double kMaxGamma = 9.99;

// The record's fields with their keyed names, preset suffixes and preset limits.
struct LevelsField {
    double ChannelLevels::*member;
    std::string_view key;
    std::string_view presetSuffix;
    double identity;
    double low;
    double high;
};
constexpr std::array<LevelsField, 5> kLevelsFields{{
    {&ChannelLevels::inputLow, "Input Low", "Input Low", 0, 0, LevelsFilter::largestInputLow},
    {&ChannelLevels::inputGamma, "Input Gamma", "Input Gamma", 1, kMinGamma, kMaxGamma},
    {&ChannelLevels::inputHigh, "Input High", "Input High", 1, LevelsFilter::leastInputHigh, 1},
    {&ChannelLevels::outputLow, "Output Low", "Output Low", 0, 0, 1},
    {&ChannelLevels::outputHigh, "Output High", "Output High", 1, 0, 1},
}};

double forward(double x, double g, double a0) {
    return qic::applyingCustomGamma<double>(x, a0, g, qic::GammaDirection::forward);
}
double inverse(double y, double g, double a0) {
    return qic::applyingCustomGamma<double>(y, a0, g, qic::GammaDirection::inverse);
}

double limited(double v, double low, double high) { return std::min(std::max(v, low), high); }

// Truncation toward zero of value × scale. The gamma's ×100 is first rounded to nine
// decimals so that a value such as 0.29 writes 29 and reads back as itself.
std::int64_t truncatedLevel(double value) { return static_cast<std::int64_t>(std::trunc(value * 255)); }
std::int64_t truncatedGamma(double gamma) {
    return static_cast<std::int64_t>(std::trunc(std::round(gamma * 100 * 1e9) / 1e9));
}

ci::Image levelsColorMatrix(const ci::Image& image, std::array<double, 3> scale, std::array<double, 3> bias) {
    return image.applyingFilter("CIColorMatrix",
                                {{std::string(ci::kInputRVectorKey), ci::Vector{scale[0], 0, 0, 0}},
                                 {std::string(ci::kInputGVectorKey), ci::Vector{0, scale[1], 0, 0}},
                                 {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, scale[2], 0}},
                                 {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                 {std::string(ci::kInputBiasVectorKey), ci::Vector{bias[0], bias[1], bias[2], 0}}});
}

// One stage: the input range, the gamma, the clamp and the output range, with each colour
// channel's own record.
ci::Image applyingStage(const ci::Image& input, const std::array<const ChannelLevels*, 3>& records,
                        double transitionPoint) {
    ci::Image image = input;
    const auto every = [&](auto predicate) {
        return std::all_of(records.begin(), records.end(), [&](const ChannelLevels* r) { return predicate(*r); });
    };
    if (!every([](const ChannelLevels& r) { return r.inputLow == 0 && r.inputHigh == 1; })) {
        std::array<double, 3> scale{}, bias{};
        for (std::size_t c = 0; c < 3; ++c) {
            const double range = records[c]->inputHigh - records[c]->inputLow;
            scale[c] = range > 0 ? 1 / range : 1;
            bias[c] = -scale[c] * records[c]->inputLow;
        }
        image = levelsColorMatrix(image, scale, bias);
    }
    if (!every([](const ChannelLevels& r) { return r.inputGamma == 1; })) {
        image = qic::applyingCustomGamma(
            image, ci::Vector{records[0]->inputGamma, records[1]->inputGamma, records[2]->inputGamma, 1},
            transitionPoint, qic::GammaDirection::inverse);
    }
    image = image.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                                                  {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}});
    if (!every([](const ChannelLevels& r) { return r.outputLow == 0 && r.outputHigh == 1; })) {
        std::array<double, 3> scale{}, bias{};
        for (std::size_t c = 0; c < 3; ++c) {
            scale[c] = records[c]->outputHigh - records[c]->outputLow;
            bias[c] = records[c]->outputLow;
        }
        image = levelsColorMatrix(image, scale, bias);
    }
    return image;
}

double levelsComponent(const qic::PixelRGBA32& color, LevelsChannel channel) {
    switch (channel) {
    case LevelsChannel::red:
        return color.red();
    case LevelsChannel::green:
        return color.green();
    case LevelsChannel::blue:
        return color.blue();
    case LevelsChannel::rgb:
        break;
    }
    return 0;
}

} // namespace

std::optional<LevelsChannel> levelsChannel(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<LevelsChannel>(rawValue);
}

// ---- a record

void ChannelLevels::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    for (const LevelsField& field : kLevelsFields) {
        c.encode(field.key, this->*field.member);
    }
}

ChannelLevels ChannelLevels::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    ChannelLevels levels;
    for (const LevelsField& field : kLevelsFields) {
        const bool gamma = field.member == &ChannelLevels::inputGamma;
        if (auto value = qtk::decodeIfPresent<double>(c, field.key, gamma ? kMinGamma : 0.0, gamma ? kMaxGamma : 1.0)) {
            levels.*field.member = *value;
        }
    }
    return levels;
}

void ChannelLevels::writeLevelsRecord(qio::PSDWriter& writer) const {
    writer.appendInt16(truncatedLevel(inputLow));
    writer.appendInt16(truncatedLevel(inputHigh));
    writer.appendInt16(truncatedLevel(outputLow));
    writer.appendInt16(truncatedLevel(outputHigh));
    writer.appendInt16(truncatedGamma(inputGamma));
}

ChannelLevels ChannelLevels::readLevelsRecord(qio::PSDScanner& scanner) {
    ChannelLevels levels;
    const std::int64_t floor = std::clamp<std::int64_t>(scanner.scanInt16(), 0, 253);
    levels.inputLow = static_cast<double>(floor) / 255;
    // White stays above black (the record's own range): a ceiling at or below the floor
    // would divide by nothing or turn the ramp round.
    levels.inputHigh = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), floor + 1, 255)) / 255;
    levels.outputLow = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), 0, 255)) / 255;
    levels.outputHigh = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), 0, 255)) / 255;
    levels.inputGamma = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), 10, 999)) / 100;
    return levels;
}

void ChannelLevels::setBlackPoint(double s, double t, double a0) {
    const double u = outputHigh == 0 ? t : t / outputHigh;
    const double v = forward(u, inputGamma, a0);
    const double w = (v * inputHigh - s) / (v - 1);
    if (v == 1 || w >= 0) {
        const double candidate = v == 1 ? largestInputLow : w;
        double low = std::min(candidate, std::nextafter(inputHigh, 0.0));
        low = std::min(low, largestInputLow);
        inputLow = low < 0 ? 0 : low;
        outputLow = 0;
        return;
    }
    const double x = (s - inputLow) / (inputHigh - inputLow);
    const double y = inverse(x, inputGamma, a0);
    const double low = y == 1 ? largestInputLow : (outputHigh * y - t) / (y - 1);
    outputLow = limited(low, 0, 1);
    inputLow = 0;
}

void ChannelLevels::setWhitePoint(double s, double t, double a0) {
    const double u = outputLow == 1 ? t : (t - outputLow) / (1 - outputLow);
    const double v = forward(u, inputGamma, a0);
    if (v == 0) {
        return;
    }
    const double w = ((v - 1) * inputLow + s) / v;
    if (w <= 1) {
        const double high = std::max(w, std::nextafter(inputLow, 2.0));
        inputHigh = std::max(std::min(high, 1.0), leastInputHigh);
        outputHigh = 1;
        return;
    }
    const double x = (s - inputLow) / (inputHigh - inputLow);
    const double y = inverse(x, inputGamma, a0);
    const double high = y == 0 ? leastInputHigh : (outputLow * (y - 1) + t) / y;
    outputHigh = limited(high, 0, 1);
    inputHigh = 1;
}

void ChannelLevels::setGrayPoint(double s, double t, double a0) {
    const double x = (s - inputLow) / (inputHigh - inputLow);
    const double aim = outputLow == 1 ? t : (t - outputLow) / (1 - outputLow);
    double lo = kMinGamma, hi = kMaxGamma;
    for (int evaluations = 0; evaluations < 10000 && lo < hi; ++evaluations) {
        const double gm = (lo + hi) / 2;
        const double y = inverse(x, gm, a0);
        if (y < aim) {
            lo = gm;
        } else {
            hi = gm;
        }
        // NaN (a sample outside a vanished range) ends the search instead of running on.
        if (!(std::abs(y - aim) > 0.001)) {
            break;
        }
    }
    inputGamma = limited(std::round(lo * 100) / 100, kMinGamma, kMaxGamma);
}

// ---- the filter

LevelsFilter::LevelsFilter() : Filter(levelsParameters) {}

std::shared_ptr<LevelsFilter> LevelsFilter::make() {
    auto filter = std::shared_ptr<LevelsFilter>(new LevelsFilter);
    filter->setUpDefaults();
    filter->loadTargetColors();
    filter->finishCreation();
    return filter;
}

ci::Image LevelsFilter::applyingChannelLevels(const ci::Image& input) const {
    return applyingStage(input,
                         {&levels(LevelsChannel::red), &levels(LevelsChannel::green), &levels(LevelsChannel::blue)},
                         transitionPoint());
}

ci::Image LevelsFilter::applyingCompositeLevels(const ci::Image& input) const {
    const ChannelLevels* rgb = &levels(LevelsChannel::rgb);
    return applyingStage(input, {rgb, rgb, rgb}, transitionPoint());
}

ci::Image LevelsFilter::filteredImage(const ci::Image& input) const {
    return applyingCompositeLevels(applyingChannelLevels(input));
}

void LevelsFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    // Panes follow every change, also undo, presets, dropped files and the eyedropper.
    ownSettingDidChange();
}

void LevelsFilter::setLevels(LevelsChannel channel, const ChannelLevels& levels) {
    ChannelLevels& stored = m_levels[static_cast<std::size_t>(channel)];
    if (levels == stored) {
        return;
    }
    const ChannelLevels previous = std::exchange(stored, levels);
    registerSettingUndo([channel, previous](Filter& f) { static_cast<LevelsFilter&>(f).setLevels(channel, previous); });
    changed();
}

void LevelsFilter::setTargetColors(const ToneTargetColors& colors) {
    if (colors == m_targetColors) {
        return;
    }
    m_targetColors = colors;
    saveTargetColors();
}

void LevelsFilter::loadTargetColors() {
    ToneTargetColors colors = m_targetColors;
    colors.load(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kLevelsGrayEntry);
    setTargetColors(colors);
}

void LevelsFilter::saveTargetColors() const {
    m_targetColors.save(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kLevelsGrayEntry);
}

void LevelsFilter::applySample(const qic::PixelRGBA32& sample) {
    if (m_colorTarget == ToneColorTarget::none) {
        return;
    }
    const double a0 = transitionPoint();
    const qic::PixelRGBA32 grayTarget = neutralizedHue(m_targetColors.gray);
    const qic::PixelRGBA32 graySample = neutralizedHue(sample);
    setLevels(LevelsChannel::rgb, ChannelLevels{});
    for (const LevelsChannel channel : kColorChannels) {
        ChannelLevels record = levels(channel);
        switch (m_colorTarget) {
        case ToneColorTarget::black:
            record.setBlackPoint(levelsComponent(sample, channel), levelsComponent(m_targetColors.black, channel), a0);
            break;
        case ToneColorTarget::gray:
            record.setGrayPoint(levelsComponent(graySample, channel), levelsComponent(grayTarget, channel), a0);
            break;
        case ToneColorTarget::white:
            record.setWhitePoint(levelsComponent(sample, channel), levelsComponent(m_targetColors.white, channel), a0);
            break;
        case ToneColorTarget::none:
            break;
        }
        setLevels(channel, record);
    }
}

fnd::plist::Dictionary LevelsFilter::presetProperties() const {
    fnd::plist::Dictionary properties;
    properties.set(std::string(kShadowDetailKey), isPreservingShadowDetail());
    for (std::size_t r = 0; r < kAllChannels.size(); ++r) {
        for (const LevelsField& field : kLevelsFields) {
            properties.set(std::string(kLevelsPresetPrefixes[r]) + " " + std::string(field.presetSuffix),
                           m_levels[r].*field.member);
        }
    }
    properties.set("Black Point", m_targetColors.black.stringRepresentation());
    properties.set(std::string(kLevelsGrayEntry), m_targetColors.gray.stringRepresentation());
    properties.set("White Point", m_targetColors.white.stringRepresentation());
    return properties;
}

fnd::plist::Dictionary LevelsFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    for (const auto& [key, value] : presetProperties()) {
        properties.set(key, value);
    }
    return properties;
}

void LevelsFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    for (std::size_t r = 0; r < kAllChannels.size(); ++r) {
        for (const LevelsField& field : kLevelsFields) {
            const auto* value =
                properties.find(std::string(kLevelsPresetPrefixes[r]) + " " + std::string(field.presetSuffix));
            const auto number = presetNumber(value);
            // NaN has no place in a record: the "levl" writer needs finite values.
            if (!number || std::isnan(*number)) {
                continue;
            }
            ChannelLevels record = m_levels[r];
            record.*field.member = limited(*number, field.low, field.high);
            setLevels(kAllChannels[r], record);
        }
    }
    ToneTargetColors colors = m_targetColors;
    const auto colorEntry = [&](std::string_view key, qic::PixelRGBA32& color) {
        const auto* value = properties.find(key);
        const std::string* text = value ? value->getIf<std::string>() : nullptr;
        if (const auto parsed = text ? qic::PixelRGBA32::fromStringRepresentation(*text) : std::nullopt) {
            color = *parsed;
        }
    };
    colorEntry("Black Point", colors.black);
    colorEntry(kLevelsGrayEntry, colors.gray);
    colorEntry("White Point", colors.white);
    setTargetColors(colors);
}

void LevelsFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    for (std::size_t r = 0; r < kLevelsRecordKeys.size(); ++r) {
        if (!m_levels[r].isIdentity()) {
            c.encode(kLevelsRecordKeys[r], m_levels[r]);
        }
    }
}

std::shared_ptr<LevelsFilter> LevelsFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    filter->decodeParameters(decoder);
    const auto c = decoder.container();
    for (std::size_t r = 0; r < kLevelsRecordKeys.size(); ++r) {
        if (auto record = c.decodeIfPresent<ChannelLevels>(kLevelsRecordKeys[r])) {
            filter->m_levels[r] = *record;
        }
    }
    return filter;
}

std::shared_ptr<Filter> LevelsFilter::copy() const {
    auto filter = make();
    copySettings(*filter);
    for (const LevelsChannel channel : kAllChannels) {
        filter->setLevels(channel, levels(channel));
    }
    return filter;
}

std::vector<std::uint8_t> LevelsFilter::levelsData() const {
    qio::PSDWriter writer;
    writer.reserve(292);
    writer.appendInt16(2);
    for (const ChannelLevels& record : m_levels) {
        record.writeLevelsRecord(writer);
    }
    for (int i = 0; i < 25; ++i) {
        ChannelLevels{}.writeLevelsRecord(writer);
    }
    return writer.takeData();
}

void LevelsFilter::readLevelsData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    if (scanner.scanInt16() != 2) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    // Read whole before any is applied: a file that ends early leaves the filter as it was.
    std::array<ChannelLevels, kAllChannels.size()> records;
    for (ChannelLevels& record : records) {
        record = ChannelLevels::readLevelsRecord(scanner);
    }
    for (std::size_t r = 0; r < kAllChannels.size(); ++r) {
        setLevels(kAllChannels[r], records[r]);
    }
}

AdjustmentPSDBlocks LevelsFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = levelsData();
    return blocks;
}

void LevelsFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        throw qio::PSDError(qio::PSDErrorCode::readParameterError);
    }
    readLevelsData(found->second);
}

void LevelsFilter::sampleTargetColor(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return;
    }
    if (const auto sample = sampleInputColor(*this, event)) {
        applySample(*sample);
    }
}

FilterCursor LevelsFilter::cursor(const FilterCanvasEvent& event) const {
    return eyedropperCursor(m_colorTarget).value_or(Filter::cursor(event));
}

std::optional<Filter::DraggingInfo> LevelsFilter::mouseDown(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return Filter::mouseDown(event);
    }
    sampleTargetColor(event);
    // A drag goes on sampling.
    return DraggingInfo{event.locationInPage(), std::nullopt, {}};
}

void LevelsFilter::mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) {
    if (m_colorTarget == ToneColorTarget::none) {
        Filter::mouseDragged(event, info);
        return;
    }
    sampleTargetColor(event);
}

} // namespace qik
