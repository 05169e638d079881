/*
 * Renders brightness and contrast as a recipe of image filters, and moves the two values between
 * the filter, its keyed form and its PSD blocks. Everything turns on the mode switch: it picks the
 * render path, the bounds the setters clamp against and the divisor for the PSD numbers. The mode
 * therefore has to be settled before a value is assigned. setLinear() zeroes both values as it
 * switches, so calling it after the setters would wipe out what they stored.
 */
#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

using B = BrightnessContrastFilter;
// The bounds are the non-linear mode's; parameterBounds gives the mode's in force. The mode
// is read first (switches are), so the numbers are checked against its bounds.
constexpr std::array<FilterParameter, 3> brightnessContrastParameters{{
    {.key = "brightness",
     .minimum = -B::nonLinearBrightnessLimit,
     .maximum = B::nonLinearBrightnessLimit,
     .codingKey = "Brightness",
     .presetKey = "Brightness",
     .title = "Brightness"},
    {.key = "contrast",
     .minimum = B::nonLinearContrastMin,
     .maximum = B::contrastLimit,
     .codingKey = "Contrast",
     .presetKey = "Contrast",
     .title = "Contrast"},
    {.key = "isLinear",
     .type = FilterParameter::Type::toggle,
     .codingKey = "Is Linear",
     .presetKey = "Linear",
     .title = "Linear",
     .set = [](EditableSettings& f, double on) { static_cast<B&>(f).setLinear(on != 0); }},
}};

using Key = qio::PSDUnifiedStringValue;

} // namespace

BrightnessContrastFilter::BrightnessContrastFilter() : Filter(brightnessContrastParameters) {}

// Uses new because the constructor is private and std::make_shared could not reach it. decode()
// and copy() start from here as well.
std::shared_ptr<BrightnessContrastFilter> BrightnessContrastFilter::make() {
    auto filter = std::shared_ptr<BrightnessContrastFilter>(new BrightnessContrastFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// The multiplier for the linear mode: 0.5 gives 1 / 0.5 = 2, −0.5 gives 0.5 and −1 gives 0. Both
// branches meet at 1 for contrast 0. The test on f keeps contrast 1 from dividing by zero.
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
    // The two points move in opposite directions by a tenth of the contrast. Contrast 1 gives
    // (0.25, 0.15) and (0.75, 0.85), which steepens the middle; −0.5 gives (0.25, 0.3) and (0.75,
    // 0.7), which flattens it.
    points.push_back({0.25, 0.25 - 0.1 * contrast, false});
    points.push_back({0.75, 0.75 + 0.1 * contrast, false});
    curves.setPoints(CurvesData::Curve::gray, std::move(points));
    return curves;
}

ci::Image BrightnessContrastFilter::filteredImage(const ci::Image& input) const {
    if (isLinear()) {
        return input.applyingFilter(
            "CIColorControls",
            {{"inputSaturation", 1}, {"inputBrightness", brightness()}, {"inputContrast", contrastFactor(contrast())}});
    }
    // Brightness comes first, since the contrast curve works on the brightened levels; swapping
    // the two gives another picture. At contrast 0 the curve's inner points lie on the diagonal,
    // so the table step is skipped.
    const ci::Image brightened = qik_adjustedBrightness(input, brightness());
    if (contrast() == 0) {
        return brightened;
    }
    // The curve is built per request and applied directly: a shared curves filter written
    // from rendering threads would need a lock, and its maker reads the user defaults.
    const CurvesData curves = contrastCurve(contrast());
    const auto& map = curves.grayMap();
    // The span only views the curve's map, so the curve has to stay alive through the call below.
    // If the mapping yields no image, the brightened one is returned without contrast.
    const std::span<const double> table{map.data(), map.size()};
    return qic::mapped(brightened, table, table, table).value_or(brightened);
}

// A value that is legal in one mode can be out of range in the other: brightness 1 passes in the
// non-linear mode, while the linear limit is about 0.392.
std::pair<double, double> BrightnessContrastFilter::parameterBounds(std::size_t index) const {
    const bool linear = isLinear();
    if (index == brightnessIndex) {
        const double limit = linear ? linearBrightnessLimit : nonLinearBrightnessLimit;
        return {-limit, limit};
    }
    if (index == contrastIndex) {
        return {linear ? linearContrastMin : nonLinearContrastMin, contrastLimit};
    }
    return Filter::parameterBounds(index);
}

void BrightnessContrastFilter::setLinear(bool linear) {
    if (linear == isLinear()) {
        return;
    }
    storeParameterValue(linearIndex, linear ? 1 : 0);
    setBrightness(0);
    setContrast(0);
    // Registered after the zeroing because undo runs backwards: the mode returns first, and the
    // old values then meet their own bounds. The other way round, a non-linear brightness of 1.2
    // would be clamped to 0.392 while the filter was still linear. The early return above
    // guarantees that the previous mode is !linear.
    registerSettingUndo(
        [previous = !linear](Filter& f) { static_cast<BrightnessContrastFilter&>(f).setLinear(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

std::shared_ptr<BrightnessContrastFilter> BrightnessContrastFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeParameters(decoder);
    filter->decodeBaseKeys(decoder);
    return filter;
}

// Reading "brit" back forces the linear mode, so a non-linear filter adds the descriptor to
// restore its own. Brightness 1 is written as 255 and as 100. On reading, "brit" gives 1, clamped
// to 0.392; the descriptor then switches the mode, which zeroes that, and sets 100 / 100 = 1.
TaggedPSDBlocks BrightnessContrastFilter::taggedPSDData() const {
    TaggedPSDBlocks blocks;
    qio::PSDWriter writer;
    writer.appendInt16(tone::truncatedScaled(brightness(), 255));
    writer.appendInt16(tone::truncatedScaled(contrast(), 100));
    writer.appendInt16(127);
    writer.appendUInt8(0);
    blocks[qio::PSDFourCharCode::literal(legacyPSDKey)] = writer.takeData();
    if (!isLinear()) {
        qio::PSDDescriptor descriptor;
        descriptor.set(Key::fourCharCode("Vrsn"), std::int32_t{1});
        descriptor.set(Key::string("useLegacy"), false);
        descriptor.set(Key::fourCharCode("Brgh"), static_cast<std::int32_t>(tone::truncatedScaled(brightness(), 100)));
        descriptor.set(Key::fourCharCode("Cntr"), static_cast<std::int32_t>(tone::truncatedScaled(contrast(), 100)));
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
    // Handled after "brit" so that the descriptor wins when both are present. An exception from
    // here on leaves the values from "brit" in place, since they are already assigned.
    if (const auto* data = tone::block(blocks, descriptorPSDKey)) {
        qio::PSDScanner scanner(*data);
        qio::PSDDescriptor descriptor;
        descriptor.read(scanner, false);
        const auto* version = descriptor.get<std::int32_t>(Key::fourCharCode("Vrsn"));
        if (!version || *version != 1) {
            throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
        }
        // The mode goes before the numbers because the brightness divisor depends on it: a stored
        // 51 means 51 / 255 = 0.2 in the linear mode and 0.51 otherwise. Without this key the
        // current mode stays, which is linear if "brit" was just read.
        if (const auto* legacy = descriptor.get<bool>(Key::string("useLegacy"))) {
            setLinear(*legacy);
        }
        if (const auto* brightness = descriptor.get<std::int32_t>(Key::fourCharCode("Brgh"))) {
            setBrightness(static_cast<double>(*brightness) / (isLinear() ? 255 : 100));
        }
        if (const auto* contrast = descriptor.get<std::int32_t>(Key::fourCharCode("Cntr"))) {
            setContrast(static_cast<double>(*contrast) / 100);
        }
    }
}

} // namespace qik
