/*
 * Builds the exposure, offset and gamma recipe for an image and solves the same formula backwards
 * for the eyedroppers. filteredImage() chains the steps forwards; applySample() holds two of the
 * three parameters fixed and computes the third from a sampled colour and a target colour. Both
 * directions have to use the same transfer curve and order of steps, or a sampled colour would
 * miss its target. The parameters live in the base class and are reached by index, while the armed
 * eyedropper and the target colours are kept here, the latter mirrored in the user defaults.
 */
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kExposureGrayEntry = "Gray Point";

using G = ExposureGammaFilter;
// The order is fixed: the accessors read and write these entries by index, exposure 0, offset 1
// and gamma 2. Moving an entry would silently swap the parameters.
constexpr std::array<FilterParameter, 3> exposureGammaParameters{{
    {.key = "exposure",
     .minimum = G::exposureMin,
     .maximum = G::exposureMax,
     .codingKey = "Exposure",
     .presetKey = "Exposure",
     .coding = FilterParameter::Coding::unlessDefault,
     .sliderMinimum = G::exposureSliderMin,
     .sliderMaximum = G::exposureSliderMax,
     .title = "Exposure",
     .fieldDigits = 6},
    {.key = "offset",
     .minimum = G::offsetMin,
     .maximum = G::offsetMax,
     .codingKey = "Offset",
     .presetKey = "Offset",
     .coding = FilterParameter::Coding::unlessDefault,
     .title = "Offset",
     .fieldDigits = 6},
    {.key = "gamma",
     .minimum = G::gammaMin,
     .maximum = G::gammaMax,
     .defaultValue = 1,
     .codingKey = "Gamma",
     .presetKey = "Gamma",
     .coding = FilterParameter::Coding::unlessDefault,
     .title = "Gamma",
     .sliderScale = FilterParameter::SliderScale::negatingLog10,
     .fieldDigits = 6},
}};

// The fourth exponent of 1 leaves alpha out of the curve.
const ci::Vector kGammaVector{ExposureGammaFilter::presumedGamma, ExposureGammaFilter::presumedGamma,
                              ExposureGammaFilter::presumedGamma, 1};

// Scalar twins of the two image steps in filteredImage(). The literals have to match
// gammaTransitionPoint and presumedGamma, or the eyedroppers would solve for a different curve
// than the one rendered.
float linearized(float x) { return qic::applyingCustomGamma<float>(x, 0.018f, 2.2f, qic::GammaDirection::forward); }
float encoded(float x) { return qic::applyingCustomGamma<float>(x, 0.018f, 2.2f, qic::GammaDirection::inverse); }

// The eyedroppers work on one number per colour: (0.2, 0.5, 0.3) counts as 0.5.
float largestColorComponent(const qic::PixelRGBA32& color) {
    return std::max({color.red(), color.green(), color.blue()});
}

// Runs a built-in Core Image filter by name. A missing filter or output is treated as a
// programming error and is fatal, so callers get an image without having to test for one.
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
// Undoes negatingLog10(): position 1 gives gamma 0.1 and position -0.5 about 3.16.
double inverseNegatingLog10(double position) { return std::pow(10.0, -position); }

ExposureGammaFilter::ExposureGammaFilter() : Filter(exposureGammaParameters) {}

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
    // Exposure and offset act on linear light, so this step has to come before them and its
    // inverse after them, with the same vector and transition point.
    ci::Image image = qic::applyingCustomGamma(input, kGammaVector, gammaTransitionPoint, qic::GammaDirection::forward);
    if (exposure() != 0) {
        // The value is rounded to single precision first, the precision applySample() calculates
        // in.
        image = requiredOutput(image, "CIExposureAdjust",
                               {{"inputEV", static_cast<double>(static_cast<float>(exposure()))}});
    }
    if (offset() != 0) {
        // With just the bias set, the matrix keeps its identity rows and adds the offset to red,
        // green and blue. The final 0 leaves alpha alone.
        image = requiredOutput(image, "CIColorMatrix",
                               {{std::string(ci::kInputBiasVectorKey), ci::Vector{offset(), offset(), offset(), 0}}});
    }
    image = qic::applyingCustomGamma(image, kGammaVector, gammaTransitionPoint, qic::GammaDirection::inverse);
    if (gamma() != 1) {
        image =
            requiredOutput(image, "CIGammaAdjust",
                           {{std::string(ci::kInputPowerKey), static_cast<double>(static_cast<float>(1 / gamma()))}});
    }
    return image;
}

// Selecting the eyedropper that is already armed returns early and does not refresh the panes.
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
    // The member is set before saving and refreshing, since saveTargetColors() writes the member.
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

// Inverts out = E(L(m)·scale + offset)^(1/gamma) for the armed target's parameter, with m the
// sample's largest component. The other two keep their current values, so the order in which the
// eyedroppers are used affects the result.
void ExposureGammaFilter::applySample(const qic::PixelRGBA32& sample) {
    const float m = largestColorComponent(sample);
    const auto exposure = static_cast<float>(this->exposure());
    const auto offset = static_cast<float>(this->offset());
    const auto gamma = static_cast<float>(this->gamma());
    // Exposure counts in stops: 2 gives a factor of 4, and -1 gives 0.5.
    const float scale = std::exp2(exposure);
    switch (m_colorTarget) {
    case ToneColorTarget::none:
        return;
    case ToneColorTarget::black: {
        const float t = largestColorComponent(m_targetColors.black);
        // Raising the target to gamma undoes the final power step, and linearized() undoes the
        // encoding; what the scaled sample lacks is the offset. With exposure 1, a linear sample
        // of 0.05 and a linear target of 0, the offset is 0 - 0.05·2 = -0.1.
        setOffset(linearized(std::pow(t, gamma)) - linearized(m) * scale);
        return;
    }
    case ToneColorTarget::gray: {
        const float t = largestColorComponent(m_targetColors.gray);
        // The value just before the final power step. Solving v^(1/g) = t gives g = ln v / ln t: v
        // = 0.25 and t = 0.5 give 2, and 0.25^(1/2) is 0.5 again.
        const float v = encoded(linearized(m) * scale + offset);
        const float g = std::log(v) / std::log(t);
        // A negative v has no logarithm, and v = t = 1 gives 0/0. Both end as NaN, and the gamma
        // then stays as it was.
        if (!std::isnan(g)) {
            setGamma(g);
        }
        return;
    }
    case ToneColorTarget::white: {
        const float t = largestColorComponent(m_targetColors.white);
        const float a = linearized(m);
        const float b = linearized(std::pow(t, gamma));
        // A sample of zero or less cannot be scaled up to the target, and a target at or below the
        // offset would need the logarithm of a number that is not positive. Exposure is left
        // unchanged in both cases.
        if (a <= 0 || b - offset <= 0) {
            return;
        }
        // Dividing by ln 2 turns the natural logarithm into stops: a = 0.25, b = 1 and offset 0
        // give ln 4 / ln 2 = 2.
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
    // The negated form also turns away NaN coordinates. The upper edges are excluded, so flooring
    // cannot yield a pixel index equal to the width or height.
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
    // The base's cursor is evaluated in either case, as the argument of value_or(), and used when
    // no eyedropper is armed.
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

fnd::plist::Dictionary ExposureGammaFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    // Target colours are added whatever includingDefaults says, so a preset carries them even when
    // they are the usual ones.
    properties.set("Black Point", m_targetColors.black.stringRepresentation());
    properties.set(std::string(kExposureGrayEntry), m_targetColors.gray.stringRepresentation());
    properties.set("White Point", m_targetColors.white.stringRepresentation());
    return properties;
}

void ExposureGammaFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    // Starts from the current colours, so an entry that is missing, not a string or not parsable
    // keeps the colour it had. The three go through one setTargetColors() call, which saves and
    // refreshes at most once.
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

TaggedPSDBlocks ExposureGammaFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    // A 2-byte version and three 4-byte values make 14 bytes. readTaggedPSDData() scans them in
    // this same order, so the two have to change together.
    writer.appendInt16(1);
    writer.appendFloat32(exposure());
    writer.appendFloat32(offset());
    writer.appendFloat32(gamma());
    return {{qio::PSDFourCharCode::literal(psdKey), writer.takeData()}};
}

void ExposureGammaFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto* data = tone::block(blocks, psdKey);
    if (!data) {
        return;
    }
    qio::PSDScanner scanner(*data);
    // Checked before the setters run, so a block of another version leaves the parameters
    // untouched.
    if (scanner.scanInt16() != 1) {
        throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    setExposure(scanner.scanFloat32());
    setOffset(scanner.scanFloat32());
    setGamma(scanner.scanFloat32());
}

} // namespace qik
