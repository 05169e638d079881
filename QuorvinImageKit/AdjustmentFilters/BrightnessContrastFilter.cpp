#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kBrightnessVersionKey = "Version";
constexpr std::string_view kBrightnessKey = "Brightness";
constexpr std::string_view kContrastKey = "Contrast";
constexpr std::string_view kIsLinearKey = "Is Linear";
constexpr std::string_view kLinearPresetKey = "Linear";
constexpr std::string_view kBrightnessSetting = "brightness";
constexpr std::string_view kContrastSetting = "contrast";
constexpr std::string_view kIsLinearSetting = "isLinear";

using Key = qio::PSDUnifiedStringValue;

} // namespace

std::shared_ptr<BrightnessContrastFilter> BrightnessContrastFilter::make() {
    auto filter = std::shared_ptr<BrightnessContrastFilter>(new BrightnessContrastFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

double BrightnessContrastFilter::contrastFactor(double contrast) {
    const double f = 1 - std::abs(contrast);
    if (contrast > 0) {
        return f > 0 ? 1 / f : 255;
    }
    return f;
}

CurvesData BrightnessContrastFilter::contrastCurve(double contrast) {
    CurvesData curves;
    CurvesData::Points points = curves.grayControlPoints();
    points.push_back({0.25, 0.25 - 0.1 * contrast, false});
    points.push_back({0.75, 0.75 + 0.1 * contrast, false});
    curves.setPoints(CurvesData::Curve::gray, std::move(points));
    return curves;
}

ci::Image BrightnessContrastFilter::filteredImage(const ci::Image& input) const {
    if (m_isLinear) {
        return input.applyingFilter(
            "CIColorControls",
            {{"inputSaturation", 1}, {"inputBrightness", m_brightness}, {"inputContrast", contrastFactor(m_contrast)}});
    }
    const ci::Image brightened = qik_adjustedBrightness(input, m_brightness);
    if (m_contrast == 0) {
        return brightened;
    }
    // The curve is built per request and applied directly: a shared curves filter written
    // from rendering threads would need a lock, and its maker reads the user defaults.
    const CurvesData curves = contrastCurve(m_contrast);
    const auto& map = curves.grayMap();
    const std::span<const double> table{map.data(), map.size()};
    return qic::mapped(brightened, table, table, table).value_or(brightened);
}

void BrightnessContrastFilter::setParameter(double BrightnessContrastFilter::*field, double value, double low,
                                            double high, void (BrightnessContrastFilter::*setter)(double)) {
    if (std::isnan(value)) {
        return;
    }
    const double next = tone::clamped(value, low, high);
    if (next == this->*field) {
        return;
    }
    const double previous = std::exchange(this->*field, next);
    registerSettingUndo(
        [previous, setter](Filter& f) { (static_cast<BrightnessContrastFilter&>(f).*setter)(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void BrightnessContrastFilter::setBrightness(double brightness) {
    setParameter(&BrightnessContrastFilter::m_brightness, brightness, m_brightnessMin, m_brightnessMax,
                 &BrightnessContrastFilter::setBrightness);
}

void BrightnessContrastFilter::setContrast(double contrast) {
    setParameter(&BrightnessContrastFilter::m_contrast, contrast, m_contrastMin, contrastLimit,
                 &BrightnessContrastFilter::setContrast);
}

void BrightnessContrastFilter::takeBounds(bool linear) {
    m_brightnessMin = linear ? -linearBrightnessLimit : -nonLinearBrightnessLimit;
    m_brightnessMax = linear ? linearBrightnessLimit : nonLinearBrightnessLimit;
    m_contrastMin = linear ? linearContrastMin : nonLinearContrastMin;
}

void BrightnessContrastFilter::setLinear(bool linear) {
    if (linear == m_isLinear) {
        return;
    }
    m_isLinear = linear;
    setBrightness(0);
    setContrast(0);
    takeBounds(linear);
    registerSettingUndo(
        [previous = !linear](Filter& f) { static_cast<BrightnessContrastFilter&>(f).setLinear(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

std::vector<FilterSetting> BrightnessContrastFilter::settings() const {
    return {{std::string(kBrightnessSetting), FilterSetting::Kind::number, m_brightnessMin, m_brightnessMax},
            {std::string(kContrastSetting), FilterSetting::Kind::number, m_contrastMin, contrastLimit},
            {std::string(kIsLinearSetting), FilterSetting::Kind::toggle, 0, 1}};
}

std::optional<double> BrightnessContrastFilter::settingValue(std::string_view key) const {
    if (key == kBrightnessSetting) {
        return m_brightness;
    }
    if (key == kContrastSetting) {
        return m_contrast;
    }
    if (key == kIsLinearSetting) {
        return m_isLinear ? 1.0 : 0.0;
    }
    return Filter::settingValue(key);
}

void BrightnessContrastFilter::setSettingValue(std::string_view key, std::optional<double> value) {
    if (!value) {
        return;
    }
    if (key == kBrightnessSetting) {
        setBrightness(*value);
    } else if (key == kContrastSetting) {
        setContrast(*value);
    } else if (key == kIsLinearSetting) {
        setLinear(*value != 0);
    } else {
        Filter::setSettingValue(key, value);
    }
}

fnd::plist::Dictionary BrightnessContrastFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    properties.set(std::string(kBrightnessKey), m_brightness);
    properties.set(std::string(kContrastKey), m_contrast);
    properties.set(std::string(kLinearPresetKey), m_isLinear);
    return properties;
}

void BrightnessContrastFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    if (const auto* value = properties.find(kLinearPresetKey); value && value->getIf<bool>()) {
        setLinear(*value->getIf<bool>());
    }
    if (const auto value = tone::number(properties.find(kBrightnessKey))) {
        setBrightness(*value);
    }
    if (const auto value = tone::number(properties.find(kContrastKey))) {
        setContrast(*value);
    }
}

void BrightnessContrastFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kBrightnessVersionKey, 1);
    c.encode(kBrightnessKey, m_brightness);
    c.encode(kContrastKey, m_contrast);
    c.encode(kIsLinearKey, m_isLinear);
}

std::shared_ptr<BrightnessContrastFilter> BrightnessContrastFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kBrightnessVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    if (const auto linear = c.decodeIfPresent<bool>(kIsLinearKey)) {
        filter->m_isLinear = *linear;
        filter->takeBounds(*linear);
    }
    if (const auto brightness =
            qtk::decodeIfPresent<double>(c, kBrightnessKey, filter->m_brightnessMin, filter->m_brightnessMax)) {
        filter->m_brightness = *brightness;
    }
    if (const auto contrast = qtk::decodeIfPresent<double>(c, kContrastKey, filter->m_contrastMin, contrastLimit)) {
        filter->m_contrast = *contrast;
    }
    filter->decodeBaseKeys(decoder);
    return filter;
}

std::shared_ptr<Filter> BrightnessContrastFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->setLinear(m_isLinear);
    filter->setBrightness(m_brightness);
    filter->setContrast(m_contrast);
    return filter;
}

TaggedPSDBlocks BrightnessContrastFilter::taggedPSDData() const {
    TaggedPSDBlocks blocks;
    qio::PSDWriter writer;
    writer.appendInt16(tone::truncatedScaled(m_brightness, 255));
    writer.appendInt16(tone::truncatedScaled(m_contrast, 100));
    writer.appendInt16(127);
    writer.appendUInt8(0);
    blocks[qio::PSDFourCharCode::literal(legacyPSDKey)] = writer.takeData();
    if (!m_isLinear) {
        qio::PSDDescriptor descriptor;
        descriptor.set(Key::fourCharCode("Vrsn"), std::int32_t{1});
        descriptor.set(Key::string("useLegacy"), false);
        descriptor.set(Key::fourCharCode("Brgh"), static_cast<std::int32_t>(tone::truncatedScaled(m_brightness, 100)));
        descriptor.set(Key::fourCharCode("Cntr"), static_cast<std::int32_t>(tone::truncatedScaled(m_contrast, 100)));
        descriptor.set(Key::string("means"), std::int32_t{127});
        descriptor.set(Key::fourCharCode("Lab "), false);
        descriptor.set(Key::fourCharCode("Auto"), false);
        blocks[qio::PSDFourCharCode::literal(descriptorPSDKey)] = descriptor.data();
    }
    return blocks;
}

void BrightnessContrastFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    if (const auto* data = tone::block(blocks, legacyPSDKey)) {
        setLinear(true);
        qio::PSDScanner scanner(*data);
        setBrightness(static_cast<double>(scanner.scanInt16()) / 255);
        setContrast(static_cast<double>(scanner.scanInt16()) / 100);
        (void)scanner.scanInt16(); // mean value
        (void)scanner.scanUInt8(); // Lab only
    }
    if (const auto* data = tone::block(blocks, descriptorPSDKey)) {
        qio::PSDScanner scanner(*data);
        qio::PSDDescriptor descriptor;
        descriptor.read(scanner, false);
        const auto* version = descriptor.get<std::int32_t>(Key::fourCharCode("Vrsn"));
        if (!version || *version != 1) {
            throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
        }
        if (const auto* legacy = descriptor.get<bool>(Key::string("useLegacy"))) {
            setLinear(*legacy);
        }
        if (const auto* brightness = descriptor.get<std::int32_t>(Key::fourCharCode("Brgh"))) {
            setBrightness(static_cast<double>(*brightness) / (m_isLinear ? 255 : 100));
        }
        if (const auto* contrast = descriptor.get<std::int32_t>(Key::fourCharCode("Cntr"))) {
            setContrast(static_cast<double>(*contrast) / 100);
        }
    }
}

} // namespace qik
