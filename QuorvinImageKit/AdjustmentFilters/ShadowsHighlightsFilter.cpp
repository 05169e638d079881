#include "QuorvinImageKit/AdjustmentFilters/ShadowsHighlightsFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include <array>
#include <cmath>

namespace qik {

struct ShadowsHighlightsFilter::Parameter {
    double ShadowsHighlightsFilter::*field;
    std::string_view setting;
    std::string_view presetKey;
    double low;
    double high;
    double sliderHigh;
    bool isRadius;
};

const std::array<ShadowsHighlightsFilter::Parameter, 6>& ShadowsHighlightsFilter::parameters() {
    using F = ShadowsHighlightsFilter;
    static const std::array<Parameter, 6> table{{
        {&F::m_shadowsAmount, "shadowsAmount", "Shadows Amount", amountMin, amountMax, amountMax, false},
        {&F::m_shadowsRange, "shadowsRange", "Shadows Range", rangeMin, rangeMax, rangeMax, false},
        {&F::m_shadowsRadius, "shadowsRadius", "Shadows Radius", radiusMin, radiusMax, radiusSliderMax, true},
        {&F::m_highlightsAmount, "highlightsAmount", "Highlights Amount", amountMin, amountMax, amountMax, false},
        {&F::m_highlightsRange, "highlightsRange", "Highlights Range", rangeMin, rangeMax, rangeMax, false},
        {&F::m_highlightsRadius, "highlightsRadius", "Highlights Radius", radiusMin, radiusMax, radiusSliderMax, true},
    }};
    return table;
}

namespace {

CurvesData onePointCurve(double x, double y) {
    CurvesData curves;
    CurvesData::Points points = curves.grayControlPoints();
    points.push_back({x, y, false});
    curves.setPoints(CurvesData::Curve::gray, std::move(points));
    return curves;
}

ci::Image curved(const ci::Image& image, const CurvesData& curves) {
    const auto& map = curves.grayMap();
    const std::span<const double> table{map.data(), map.size()};
    return qic::mapped(image, table, table, table).value_or(image);
}

// The luminosity scaled and shifted into every colour channel, alpha 1, clamped, inverted
// for the shadows, then blurred with the edges repeated.
ci::Image luminosityMask(const ci::Image& image, double range, double radius, double bias, bool invert) {
    if (range == 0) {
        return ci::Image::black().cropped(image.extent());
    }
    const ci::Vector row{1 / range, 0, 0, 0};
    ci::Image mask = qik_luminosityImage(image).applyingFilter(
        "CIColorMatrix", {{std::string(ci::kInputRVectorKey), row},
                          {std::string(ci::kInputGVectorKey), row},
                          {std::string(ci::kInputBVectorKey), row},
                          {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0}},
                          {std::string(ci::kInputBiasVectorKey), ci::Vector{bias, bias, bias, 1}}});
    mask = mask.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                                                {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}});
    if (invert) {
        mask = mask.applyingFilter("CIColorInvert");
    }
    if (radius > 0) {
        mask = mask.clampedToExtent().applyingFilter("CIGaussianBlur", {{std::string(ci::kInputRadiusKey), radius}});
    }
    return mask;
}

} // namespace

std::shared_ptr<ShadowsHighlightsFilter> ShadowsHighlightsFilter::make() {
    auto filter = std::shared_ptr<ShadowsHighlightsFilter>(new ShadowsHighlightsFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<ShadowsHighlightsFilter> ShadowsHighlightsFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    return filter;
}

CurvesData ShadowsHighlightsFilter::shadowsCurve(double amount) { return onePointCurve(0.25, 0.25 + 0.5 * amount); }

CurvesData ShadowsHighlightsFilter::highlightsCurve(double amount) { return onePointCurve(0.75, 0.75 - 0.5 * amount); }

ci::Image ShadowsHighlightsFilter::shadowsMask(const ci::Image& image, double range, double radius) {
    return luminosityMask(image, range, radius, 0, true);
}

ci::Image ShadowsHighlightsFilter::highlightsMask(const ci::Image& image, double range, double radius) {
    return luminosityMask(image, range, radius, range == 0 ? 0 : -(1 - range) / range, false);
}

// The framework hands this filter an opaque input and multiplies the input's alpha back
// into the result (a colour-only filter), so only the opaque form is made here.
ci::Image ShadowsHighlightsFilter::filteredImage(const ci::Image& input) const {
    const ci::Image opaque = qik_transparencyRemoved(input);
    ci::Image result = opaque;
    if (m_shadowsAmount > 0) {
        const ci::Image mask = shadowsMask(opaque, m_shadowsRange, m_shadowsRadius);
        const ci::Image lifted = curved(opaque, shadowsCurve(m_shadowsAmount));
        result = qic::compositedAtop(qic::masked(lifted, mask), opaque);
    }
    if (m_highlightsAmount > 0) {
        const ci::Image mask = highlightsMask(opaque, m_highlightsRange, m_highlightsRadius);
        const ci::Image darkened = curved(opaque, highlightsCurve(m_highlightsAmount));
        result = qic::compositedAtop(qic::masked(darkened, mask), result);
    }
    return result;
}

void ShadowsHighlightsFilter::setParameter(const Parameter& parameter, double value) {
    if (std::isnan(value)) {
        return;
    }
    const double next = tone::clamped(value, parameter.low, parameter.high);
    double& stored = this->*parameter.field;
    if (next == stored) {
        return;
    }
    const auto observer = changeObserver();
    if (parameter.isRadius && observer) {
        observer->filterWillChange(*this);
    }
    const double previous = std::exchange(stored, next);
    registerSettingUndo([previous, &parameter](Filter& f) {
        static_cast<ShadowsHighlightsFilter&>(f).setParameter(parameter, previous);
    });
    if (observer) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void ShadowsHighlightsFilter::setShadowsAmount(double value) { setParameter(parameters()[0], value); }
void ShadowsHighlightsFilter::setShadowsRange(double value) { setParameter(parameters()[1], value); }
void ShadowsHighlightsFilter::setShadowsRadius(double value) { setParameter(parameters()[2], value); }
void ShadowsHighlightsFilter::setHighlightsAmount(double value) { setParameter(parameters()[3], value); }
void ShadowsHighlightsFilter::setHighlightsRange(double value) { setParameter(parameters()[4], value); }
void ShadowsHighlightsFilter::setHighlightsRadius(double value) { setParameter(parameters()[5], value); }

std::vector<FilterSetting> ShadowsHighlightsFilter::settings() const {
    std::vector<FilterSetting> settings;
    for (const Parameter& p : parameters()) {
        settings.push_back({std::string(p.setting), FilterSetting::Kind::number, p.low, p.sliderHigh});
    }
    return settings;
}

std::optional<double> ShadowsHighlightsFilter::settingValue(std::string_view key) const {
    for (const Parameter& p : parameters()) {
        if (key == p.setting) {
            return this->*p.field;
        }
    }
    return Filter::settingValue(key);
}

void ShadowsHighlightsFilter::setSettingValue(std::string_view key, std::optional<double> value) {
    if (!value) {
        return;
    }
    for (const Parameter& p : parameters()) {
        if (key == p.setting) {
            setParameter(p, *value);
            return;
        }
    }
    Filter::setSettingValue(key, value);
}

fnd::plist::Dictionary ShadowsHighlightsFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    for (const Parameter& p : parameters()) {
        properties.set(std::string(p.presetKey), this->*p.field);
    }
    return properties;
}

void ShadowsHighlightsFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    for (const Parameter& p : parameters()) {
        if (const auto value = tone::number(properties.find(p.presetKey))) {
            setParameter(p, *value);
        }
    }
}

std::shared_ptr<Filter> ShadowsHighlightsFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    for (const Parameter& p : parameters()) {
        filter->setParameter(p, this->*p.field);
    }
    return filter;
}

} // namespace qik
