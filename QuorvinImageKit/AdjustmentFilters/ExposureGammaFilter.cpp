#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kExposureVersionKey = "Version";
constexpr std::string_view kExposureKey = "Exposure";
constexpr std::string_view kOffsetKey = "Offset";
constexpr std::string_view kGammaKey = "Gamma";
constexpr std::string_view kExposureGrayEntry = "Gray Point";
constexpr std::string_view kExposureSetting = "exposure";
constexpr std::string_view kOffsetSetting = "offset";
constexpr std::string_view kGammaSetting = "gamma";

const ci::Vector kGammaVector{ExposureGammaFilter::presumedGamma, ExposureGammaFilter::presumedGamma,
                              ExposureGammaFilter::presumedGamma, 1};

float linearized(float x) { return qic::applyingCustomGamma<float>(x, 0.018f, 2.2f, qic::GammaDirection::forward); }
float encoded(float x) { return qic::applyingCustomGamma<float>(x, 0.018f, 2.2f, qic::GammaDirection::inverse); }

float largestColorComponent(const qic::PixelRGBA32& color) {
    return std::max({color.red(), color.green(), color.blue()});
}

ci::Image requiredOutput(const ci::Image& input, std::string_view name, ci::Parameters parameters) {
    auto filter = ci::Filter::named(name);
    if (!filter) {
        QTK_FATAL("A built-in filter is missing.");
    }
    filter->setValue(ci::kInputImageKey, input);
    for (auto& [key, value] : parameters) {
        filter->setValue(key, value);
    }
    auto output = filter->outputImage();
    if (!output) {
        QTK_FATAL("A built-in filter gave no image.");
    }
    return *output;
}

} // namespace

double negatingLog10(double gamma) { return -std::log10(gamma); }
double inverseNegatingLog10(double position) { return std::pow(10.0, -position); }

std::shared_ptr<ExposureGammaFilter> ExposureGammaFilter::make() {
    auto filter = std::shared_ptr<ExposureGammaFilter>(new ExposureGammaFilter);
    filter->setUpDefaults();
    // What reset() restores is taken before the stored target colours arrive: a reset
    // returns the eyedroppers to black, middle grey and white.
    filter->finishCreation();
    filter->loadTargetColors();
    return filter;
}

ci::Image ExposureGammaFilter::filteredImage(const ci::Image& input) const {
    ci::Image image = qic::applyingCustomGamma(input, kGammaVector, gammaTransitionPoint, qic::GammaDirection::forward);
    if (m_exposure != 0) {
        image = requiredOutput(image, "CIExposureAdjust",
                               {{"inputEV", static_cast<double>(static_cast<float>(m_exposure))}});
    }
    if (m_offset != 0) {
        image = requiredOutput(image, "CIColorMatrix",
                               {{std::string(ci::kInputBiasVectorKey), ci::Vector{m_offset, m_offset, m_offset, 0}}});
    }
    image = qic::applyingCustomGamma(image, kGammaVector, gammaTransitionPoint, qic::GammaDirection::inverse);
    if (m_gamma != 1) {
        image =
            requiredOutput(image, "CIGammaAdjust",
                           {{std::string(ci::kInputPowerKey), static_cast<double>(static_cast<float>(1 / m_gamma))}});
    }
    return image;
}

void ExposureGammaFilter::setParameter(double ExposureGammaFilter::*field, double value, double low, double high,
                                       void (ExposureGammaFilter::*setter)(double)) {
    // NaN has no place here: the keyed form refuses it and the block writer cannot hold it.
    if (std::isnan(value)) {
        return;
    }
    const double next = tone::clamped(value, low, high);
    if (next == this->*field) {
        return;
    }
    const double previous = std::exchange(this->*field, next);
    registerSettingUndo([previous, setter](Filter& f) { (static_cast<ExposureGammaFilter&>(f).*setter)(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void ExposureGammaFilter::setExposure(double exposure) {
    setParameter(&ExposureGammaFilter::m_exposure, exposure, exposureMin, exposureMax,
                 &ExposureGammaFilter::setExposure);
}

void ExposureGammaFilter::setOffset(double offset) {
    setParameter(&ExposureGammaFilter::m_offset, offset, offsetMin, offsetMax, &ExposureGammaFilter::setOffset);
}

void ExposureGammaFilter::setGamma(double gamma) {
    setParameter(&ExposureGammaFilter::m_gamma, gamma, gammaMin, gammaMax, &ExposureGammaFilter::setGamma);
}

void ExposureGammaFilter::setColorTarget(ToneColorTarget target) {
    if (target == m_colorTarget) {
        return;
    }
    m_colorTarget = target;
    updateViewControllers();
}

void ExposureGammaFilter::setTargetColors(const ToneTargetColors& colors) {
    if (colors == m_targetColors) {
        return;
    }
    m_targetColors = colors;
    saveTargetColors();
    updateViewControllers();
}

void ExposureGammaFilter::loadTargetColors() {
    ToneTargetColors colors = m_targetColors;
    colors.load(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kExposureGrayEntry);
    if (colors == m_targetColors) {
        return;
    }
    // Read, not changed: nothing to write back.
    m_targetColors = colors;
    updateViewControllers();
}

void ExposureGammaFilter::saveTargetColors() const {
    m_targetColors.save(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName),
                        kExposureGrayEntry);
}

void ExposureGammaFilter::applySample(const qic::PixelRGBA32& sample) {
    const float m = largestColorComponent(sample);
    const auto exposure = static_cast<float>(m_exposure);
    const auto offset = static_cast<float>(m_offset);
    const auto gamma = static_cast<float>(m_gamma);
    const float scale = std::exp2(exposure);
    switch (m_colorTarget) {
    case ToneColorTarget::none:
        return;
    case ToneColorTarget::black: {
        const float t = largestColorComponent(m_targetColors.black);
        setOffset(linearized(std::pow(t, gamma)) - linearized(m) * scale);
        return;
    }
    case ToneColorTarget::gray: {
        const float t = largestColorComponent(m_targetColors.gray);
        const float v = encoded(linearized(m) * scale + offset);
        const float g = std::log(v) / std::log(t);
        if (!std::isnan(g)) {
            setGamma(g);
        }
        return;
    }
    case ToneColorTarget::white: {
        const float t = largestColorComponent(m_targetColors.white);
        const float a = linearized(m);
        const float b = linearized(std::pow(t, gamma));
        if (a <= 0 || b - offset <= 0) {
            return;
        }
        setExposure(std::log((b - offset) / a) / 0.6931472f);
        return;
    }
    }
}

void ExposureGammaFilter::sampleTargetColor(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return;
    }
    const auto& input = lastInputImage();
    if (!input) {
        systemBeep();
        return;
    }
    const auto page = this->page();
    if (!page) {
        return;
    }
    const cg::Point point = event.locationInPage();
    const qic::IntegralSize size = page->size();
    if (!(point.x >= 0 && point.y >= 0 && point.x < static_cast<double>(size.width) &&
          point.y < static_cast<double>(size.height))) {
        return;
    }
    std::optional<qic::PixelRGBA32> sample;
    try {
        sample = qic::color(
            *input, {static_cast<std::int64_t>(std::floor(point.x)), static_cast<std::int64_t>(std::floor(point.y))});
    } catch (const std::exception&) {
        sample.reset();
    }
    if (!sample) {
        systemBeep();
        return;
    }
    applySample(*sample);
}

FilterCursor ExposureGammaFilter::cursor(const FilterCanvasEvent& event) const {
    return eyedropperCursor(m_colorTarget).value_or(Filter::cursor(event));
}

std::optional<Filter::DraggingInfo> ExposureGammaFilter::mouseDown(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return Filter::mouseDown(event);
    }
    sampleTargetColor(event);
    return std::nullopt;
}

void ExposureGammaFilter::mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) {
    if (m_colorTarget == ToneColorTarget::none) {
        Filter::mouseDragged(event, info);
        return;
    }
    sampleTargetColor(event);
}

std::vector<FilterSetting> ExposureGammaFilter::settings() const {
    return {{std::string(kExposureSetting), FilterSetting::Kind::number, exposureSliderMin, exposureSliderMax},
            {std::string(kOffsetSetting), FilterSetting::Kind::number, offsetMin, offsetMax},
            {std::string(kGammaSetting), FilterSetting::Kind::number, gammaMin, gammaMax}};
}

std::optional<double> ExposureGammaFilter::settingValue(std::string_view key) const {
    if (key == kExposureSetting) {
        return m_exposure;
    }
    if (key == kOffsetSetting) {
        return m_offset;
    }
    if (key == kGammaSetting) {
        return m_gamma;
    }
    return Filter::settingValue(key);
}

void ExposureGammaFilter::setSettingValue(std::string_view key, std::optional<double> value) {
    if (!value) {
        return;
    }
    if (key == kExposureSetting) {
        setExposure(*value);
    } else if (key == kOffsetSetting) {
        setOffset(*value);
    } else if (key == kGammaSetting) {
        setGamma(*value);
    } else {
        Filter::setSettingValue(key, value);
    }
}

fnd::plist::Dictionary ExposureGammaFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    properties.set(std::string(kExposureKey), m_exposure);
    properties.set(std::string(kOffsetKey), m_offset);
    properties.set(std::string(kGammaKey), m_gamma);
    properties.set("Black Point", m_targetColors.black.stringRepresentation());
    properties.set(std::string(kExposureGrayEntry), m_targetColors.gray.stringRepresentation());
    properties.set("White Point", m_targetColors.white.stringRepresentation());
    return properties;
}

void ExposureGammaFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    if (const auto value = tone::number(properties.find(kExposureKey))) {
        setExposure(*value);
    }
    if (const auto value = tone::number(properties.find(kOffsetKey))) {
        setOffset(*value);
    }
    if (const auto value = tone::number(properties.find(kGammaKey))) {
        setGamma(*value);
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
    colorEntry(kExposureGrayEntry, colors.gray);
    colorEntry("White Point", colors.white);
    setTargetColors(colors);
}

void ExposureGammaFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kExposureVersionKey, 1);
    if (m_exposure != 0) {
        c.encode(kExposureKey, m_exposure);
    }
    if (m_offset != 0) {
        c.encode(kOffsetKey, m_offset);
    }
    if (m_gamma != 1) {
        c.encode(kGammaKey, m_gamma);
    }
}

std::shared_ptr<ExposureGammaFilter> ExposureGammaFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kExposureVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    filter->m_exposure = qtk::decodeIfPresent<double>(c, kExposureKey, exposureMin, exposureMax).value_or(0.0);
    filter->m_offset = qtk::decodeIfPresent<double>(c, kOffsetKey, offsetMin, offsetMax).value_or(0.0);
    filter->m_gamma = qtk::decodeIfPresent<double>(c, kGammaKey, gammaMin, gammaMax).value_or(1.0);
    return filter;
}

std::shared_ptr<Filter> ExposureGammaFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->setExposure(m_exposure);
    filter->setOffset(m_offset);
    filter->setGamma(m_gamma);
    return filter;
}

TaggedPSDBlocks ExposureGammaFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    writer.appendInt16(1);
    writer.appendFloat32(m_exposure);
    writer.appendFloat32(m_offset);
    writer.appendFloat32(m_gamma);
    return {{qio::PSDFourCharCode::literal(psdKey), writer.takeData()}};
}

void ExposureGammaFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto* data = tone::block(blocks, psdKey);
    if (!data) {
        return;
    }
    qio::PSDScanner scanner(*data);
    if (scanner.scanInt16() != 1) {
        throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    setExposure(scanner.scanFloat32());
    setOffset(scanner.scanFloat32());
    setGamma(scanner.scanFloat32());
}

} // namespace qik
