#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kThresholdVersionKey = "Version";
constexpr std::string_view kThresholdKey = "Threshold";
constexpr std::string_view kThresholdSetting = "threshold";

} // namespace

std::shared_ptr<ThresholdFilter> ThresholdFilter::make() {
    auto filter = std::shared_ptr<ThresholdFilter>(new ThresholdFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image ThresholdFilter::filteredImage(const ci::Image& input) const {
    qic::QICThresholdFilter filter;
    filter.setInputImage(input);
    filter.setInputThreshold(m_threshold);
    return filter.outputImage().value_or(input);
}

void ThresholdFilter::setThreshold(double threshold) {
    if (std::isnan(threshold)) {
        return;
    }
    const double next = tone::clamped(threshold, thresholdMin, thresholdMax);
    if (next == m_threshold) {
        return;
    }
    const double previous = std::exchange(m_threshold, next);
    registerSettingUndo([previous](Filter& f) { static_cast<ThresholdFilter&>(f).setThreshold(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

std::vector<FilterSetting> ThresholdFilter::settings() const {
    return {{std::string(kThresholdSetting), FilterSetting::Kind::number, thresholdMin, thresholdMax}};
}

std::optional<double> ThresholdFilter::settingValue(std::string_view key) const {
    return key == kThresholdSetting ? std::optional<double>(m_threshold) : Filter::settingValue(key);
}

void ThresholdFilter::setSettingValue(std::string_view key, std::optional<double> value) {
    if (key == kThresholdSetting) {
        if (value) {
            setThreshold(*value);
        }
        return;
    }
    Filter::setSettingValue(key, value);
}

fnd::plist::Dictionary ThresholdFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    properties.set(std::string(kThresholdKey), m_threshold);
    return properties;
}

void ThresholdFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    if (const auto value = tone::number(properties.find(kThresholdKey))) {
        setThreshold(*value);
    }
}

void ThresholdFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kThresholdVersionKey, 1);
    c.encode(kThresholdKey, m_threshold);
}

std::shared_ptr<ThresholdFilter> ThresholdFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kThresholdVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    if (const auto threshold = c.decodeIfPresent<double>(kThresholdKey)) {
        // Out of range is brought in as the setter would; NaN has no level to become.
        if (std::isnan(*threshold)) {
            throw qtk::QuorvinToolKitError(qtk::QuorvinToolKitErrorCode::decodedValueNotANumber);
        }
        filter->m_threshold = tone::clamped(*threshold, thresholdMin, thresholdMax);
    }
    return filter;
}

std::shared_ptr<Filter> ThresholdFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->setThreshold(m_threshold);
    return filter;
}

TaggedPSDBlocks ThresholdFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    writer.appendInt16(tone::truncatedScaled(m_threshold, 255));
    writer.appendInt16(0);
    return {{qio::PSDFourCharCode::literal(psdKey), writer.takeData()}};
}

void ThresholdFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto* data = tone::block(blocks, psdKey);
    if (!data) {
        return;
    }
    qio::PSDScanner scanner(*data);
    setThreshold(static_cast<double>(scanner.scanInt16()) / 255);
    (void)scanner.scanInt16();
}

} // namespace qik
