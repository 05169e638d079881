#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kVibranceVersionKey = "Version";
constexpr std::string_view kVibranceKey = "Vibrance";
constexpr std::string_view kVibranceSaturationKey = "Saturation";

// The luma the colour controls keep while changing saturation.
constexpr double kLumaR = 0.2125, kLumaG = 0.7154, kLumaB = 0.0721;

const qio::PSDUnifiedStringValue& vibranceProperty() {
    static const auto key = qio::PSDUnifiedStringValue::string("vibrance");
    return key;
}
const qio::PSDUnifiedStringValue& saturationProperty() {
    static const auto key = qio::PSDUnifiedStringValue::fourCharCode("Strt");
    return key;
}

// c' = Y + s·(c − Y) as a matrix: row i holds (1 − s)·luma + s on the diagonal.
ci::Image saturationAdjusted(const ci::Image& image, double s) {
    const double k = 1 - s;
    const auto row = [&](int i) {
        return ci::Vector{k * kLumaR + (i == 0 ? s : 0), k * kLumaG + (i == 1 ? s : 0), k * kLumaB + (i == 2 ? s : 0),
                          0};
    };
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), row(0)},
                                                  {std::string(ci::kInputGVectorKey), row(1)},
                                                  {std::string(ci::kInputBVectorKey), row(2)},
                                                  {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                                  {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 0}}});
}

} // namespace

std::shared_ptr<VibranceFilter> VibranceFilter::make() {
    auto filter = std::shared_ptr<VibranceFilter>(new VibranceFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<VibranceFilter> VibranceFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kVibranceVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    filter->m_vibrance = qtk::decodeIfPresent<double>(c, kVibranceKey, -1.0, 1.0).value_or(0);
    filter->m_saturation = qtk::decodeIfPresent<double>(c, kVibranceSaturationKey, -1.0, 1.0).value_or(0);
    return filter;
}

void VibranceFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kVibranceVersionKey, 1);
    if (m_vibrance != 0) {
        c.encode(kVibranceKey, m_vibrance);
    }
    if (m_saturation != 0) {
        c.encode(kVibranceSaturationKey, m_saturation);
    }
}

std::shared_ptr<Filter> VibranceFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->setVibrance(m_vibrance);
    filter->setSaturation(m_saturation);
    return filter;
}

void VibranceFilter::assign(double VibranceFilter::*field, double value, double low, double high,
                            void (VibranceFilter::*setter)(double)) {
    if (std::isnan(value)) {
        return;
    }
    const double clamped = clampedInto(value, low, high);
    if (clamped == this->*field) {
        return;
    }
    const double previous = std::exchange(this->*field, clamped);
    registerSettingUndo([setter, previous](Filter& f) { (static_cast<VibranceFilter&>(f).*setter)(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    // The plain pane follows the settings by key: it refreshes as for any other change.
    ownSettingDidChange();
}

void VibranceFilter::setVibrance(double vibrance) {
    assign(&VibranceFilter::m_vibrance, vibrance, m_vibranceMin, m_vibranceMax, &VibranceFilter::setVibrance);
}

void VibranceFilter::setSaturation(double saturation) {
    assign(&VibranceFilter::m_saturation, saturation, m_saturationMin, m_saturationMax, &VibranceFilter::setSaturation);
}

std::vector<FilterSetting> VibranceFilter::settings() const {
    return {{std::string(vibranceSetting), FilterSetting::Kind::number, m_vibranceMin, m_vibranceMax},
            {std::string(saturationSetting), FilterSetting::Kind::number, m_saturationMin, m_saturationMax}};
}

std::optional<double> VibranceFilter::settingValue(std::string_view key) const {
    if (key == vibranceSetting) {
        return m_vibrance;
    }
    if (key == saturationSetting) {
        return m_saturation;
    }
    return Filter::settingValue(key);
}

void VibranceFilter::setSettingValue(std::string_view key, std::optional<double> value) {
    if (key == vibranceSetting) {
        if (value) {
            setVibrance(*value);
        }
    } else if (key == saturationSetting) {
        if (value) {
            setSaturation(*value);
        }
    } else {
        Filter::setSettingValue(key, value);
    }
}

ci::Image VibranceFilter::filteredImage(const ci::Image& input) const {
    const ci::Image saturated = m_saturation == 0 ? input : saturationAdjusted(input, m_saturation + 1);
    return saturated.applyingFilter("CIVibrance", {{std::string(ci::kInputAmountKey), m_vibrance}});
}

fnd::plist::Dictionary VibranceFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    properties.set(std::string(kVibranceKey), m_vibrance);
    properties.set(std::string(kVibranceSaturationKey), m_saturation);
    return properties;
}

void VibranceFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    if (const auto number = presetNumber(properties.find(kVibranceKey))) {
        setVibrance(*number);
    }
    if (const auto number = presetNumber(properties.find(kVibranceSaturationKey))) {
        setSaturation(*number);
    }
}

std::vector<std::uint8_t> VibranceFilter::vibranceData() const {
    qio::PSDDescriptor descriptor;
    // The setters keep both within their bounds; the fields hold any such value.
    descriptor.set(vibranceProperty(), static_cast<std::int32_t>(truncatedScaled(clampedInto(m_vibrance, -1, 1), 100)));
    descriptor.set(saturationProperty(),
                   static_cast<std::int32_t>(truncatedScaled(clampedInto(m_saturation, -1, 1), 100)));
    return descriptor.data();
}

void VibranceFilter::readVibranceData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    qio::PSDDescriptor descriptor;
    descriptor.read(scanner, false);
    if (const auto* value = descriptor.get<std::int32_t>(vibranceProperty())) {
        setVibrance(static_cast<double>(*value) / 100);
    }
    if (const auto* value = descriptor.get<std::int32_t>(saturationProperty())) {
        setSaturation(static_cast<double>(*value) / 100);
    }
}

AdjustmentPSDBlocks VibranceFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = vibranceData();
    return blocks;
}

void VibranceFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readVibranceData(found->second);
}

} // namespace qik
