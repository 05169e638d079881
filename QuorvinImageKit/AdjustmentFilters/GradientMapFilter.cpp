/*
 * Holds one gradient as the filter's setting, maps images through it, and moves it between keyed
 * coding, preset property lists and the binary PSD block. Once a filter exists, copying, colour
 * conversion, presets, block reading and undo all hand a complete gradient to setGradient, which
 * compares, stores, registers the undo step and then notifies. Decoding is the exception: it fills
 * the field of a fresh filter directly, with no undo step or notice. The block writer and reader
 * must agree field by field, since the reader finds its place by position alone.
 */
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <cmath>
#include <optional>

namespace qik {

namespace {

constexpr std::string_view kGradientVersionKey = "Version";
constexpr std::string_view kGradientKey = "Gradient";

// Bytes per stop record, as the loops below write and read them: a colour stop is 4 + 4 + 2 + 4 ×
// 2 + 2 = 20, an opacity stop 4 + 4 + 2 = 10. Changing a record's fields means changing these too,
// because stopCount checks the data's length with them.
constexpr std::int64_t kColorStopSize = 20;
constexpr std::int64_t kOpacityStopSize = 10;
constexpr double kLocationScale = 4096;
// The interpolation field counts the gradient's smoothness in 1/4096.
constexpr double kInterpolationScale = 4096;

[[noreturn]] void gradientCorrupt() { qio::throwPSDError(qio::PSDErrorCode::readCorruptFile); }

// A value of the block: within 0...1, × scale truncated (after rounding the product to nine
// decimals, or to two for single-precision colour components, so that what was read is
// written back as itself). Non-finite values cannot be written.
std::int64_t scaled01(double value, double scale, double decimals) {
    // Tested before the clamp, since an infinity would otherwise be clamped to a valid-looking 0
    // or 1, and a NaN has no defined integer value.
    if (!std::isfinite(value)) {
        qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
    }
    // The decimals argument is a power of ten, not a number of digits. A midpoint read as 29 is
    // held as 0.29, and 0.29 × 100 gives 28.999999999999996, which plain truncation would turn
    // into 28; rounding at nine decimals first restores 29. A real fraction such as 28.7 still
    // becomes 28.
    return static_cast<std::int64_t>(std::trunc(std::round(clampedInto(value, 0, 1) * scale * decimals) / decimals));
}

// A stop count: not negative, and its records within what is left of the data.
std::int64_t stopCount(qio::PSDScanner& scanner, std::int64_t recordSize) {
    const std::int64_t count = scanner.scanInt16();
    // The count's own two bytes are already consumed here, so the comparison is with the record
    // bytes alone: 3 colour stops need 60 more bytes. Passing this test also bounds the reserve
    // calls that follow. Zero passes and is left to the gradient's own minimum.
    if (count < 0 || count * recordSize > scanner.bytesRemaining()) {
        gradientCorrupt();
    }
    return count;
}

} // namespace

std::shared_ptr<GradientMapFilter> GradientMapFilter::make() {
    // The constructor is private, so std::make_shared could not call it. Decoding and copying
    // start from this method as well, which gives every instance the same setup.
    auto filter = std::shared_ptr<GradientMapFilter>(new GradientMapFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<GradientMapFilter> GradientMapFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    // A missing version is accepted like version 1. The test comes before the gradient is decoded,
    // so a newer form is reported as such and not as a broken gradient.
    if (const auto version = c.decodeIfPresent<std::int64_t>(kGradientVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    if (auto gradient = c.decodeIfPresent<qic::ColorGradient>(kGradientKey)) {
        // Assigned past the setter, because loading is not an edit to undo or announce. Without
        // the key the default gradient stays.
        filter->m_gradient = std::move(*gradient);
    }
    return filter;
}

void GradientMapFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    // Has to stay below 2 for as long as decode refuses 2 and above.
    c.encode(kGradientVersionKey, 1);
    c.encode(kGradientKey, m_gradient);
}

std::shared_ptr<Filter> GradientMapFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    // Going through the setter means a gradient equal to the default one leaves the copy
    // untouched.
    filter->setGradient(m_gradient);
    return filter;
}

void GradientMapFilter::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                          cg::RenderingIntent intent) {
    // Converting a copy keeps m_gradient intact if the conversion throws. It also leaves the old
    // value in place for setGradient to compare with and to save for undo.
    qic::ColorGradient converted = m_gradient;
    converted.convertColorSpace(from, to, intent);
    setGradient(converted);
}

void GradientMapFilter::changed() {
    // The new gradient is already stored when the observer hears of it. The filter's own hook
    // comes second and runs even when there is no observer.
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void GradientMapFilter::setGradient(const qic::ColorGradient& gradient) {
    // An equal gradient ends here, so repeated assignments leave no empty undo steps and send no
    // notices.
    if (gradient == m_gradient) {
        return;
    }
    qic::ColorGradient previous = std::exchange(m_gradient, gradient);
    // Undo calls the setter again with the old gradient, and that call registers the opposite
    // step, which is how redo arises. The cast relies on the step being run on a filter of this
    // class.
    registerSettingUndo(
        [previous = std::move(previous)](Filter& f) { static_cast<GradientMapFilter&>(f).setGradient(previous); });
    changed();
}

ci::Image GradientMapFilter::filteredImage(const ci::Image& input) const {
    return qic::mapped(input, m_gradient).value_or(input);
}

fnd::plist::Dictionary GradientMapFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    // Written whatever includingDefaults says; that flag reaches the base's properties and no
    // further.
    properties.set(std::string(kGradientKey), m_gradient.plistRepresentation());
    return properties;
}

void GradientMapFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    const auto* value = properties.find(kGradientKey);
    // A missing key and a value that is not a dictionary both end as a null pointer here. In
    // either case the base's properties have been applied and the gradient is kept.
    const auto* plist = value ? value->getIf<fnd::plist::Dictionary>() : nullptr;
    if (!plist) {
        return;
    }
    if (const auto gradient = qic::ColorGradient::fromPlistRepresentation(*plist)) {
        setGradient(*gradient);
    }
}

std::vector<std::uint8_t> GradientMapFilter::gradientMapData() const {
    qio::PSDWriter writer;
    writer.appendInt16(1);
    // The reversed flag is written as 0 because the reader applies a reversal to the stops
    // themselves. A block read with the flag set is therefore written back with its stops in
    // turned order and the flag clear.
    writer.appendUInt8(0);
    writer.appendUInt8(0);
    writer.appendUnicodeString(localizedString("Gradient"), qio::PSDZeroTerminator::added, 0);
    const auto& colors = m_gradient.colorStops();
    writer.appendInt16(static_cast<std::int64_t>(colors.size()));
    for (const qic::ColorStop& stop : colors) {
        // A location of 0.5 is written as 2048, and the midpoint below it, in hundredths, as 50.
        writer.appendInt32(scaled01(stop.location(), kLocationScale, 1e9));
        writer.appendInt32(scaled01(stop.midPoint(), 100, 1e9));
        writer.appendInt16(0);
        // Components are single precision, where the product can miss a whole number by about
        // 0.002. Rounding to hundredths absorbs that, so 32768 read from a block goes back as
        // 32768. The colour's alpha is not written; opacity has its own stops.
        writer.appendUInt16(scaled01(stop.color().red(), 65535, 100));
        writer.appendUInt16(scaled01(stop.color().green(), 65535, 100));
        writer.appendUInt16(scaled01(stop.color().blue(), 65535, 100));
        writer.appendUInt16(0);
        writer.appendInt16(0);
    }
    const auto& opacities = m_gradient.opacityStops();
    writer.appendInt16(static_cast<std::int64_t>(opacities.size()));
    for (const qic::OpacityStop& stop : opacities) {
        writer.appendInt32(scaled01(stop.location(), kLocationScale, 1e9));
        writer.appendInt32(scaled01(stop.midPoint(), 100, 1e9));
        writer.appendInt16(scaled01(stop.opacity(), 255, 1e9));
    }
    // The tail of a stop gradient: expansion, interpolation (the smoothness, which other
    // editors apply as written), length, mode, seed, show transparency, vector colour,
    // roughness, colour model, minimum and maximum colours.
    writer.appendInt16(2);
    // Rounded to the nearest step, not truncated like the stop values: a smoothness of 0.5 gives
    // 2048 and 1 gives 4096.
    writer.appendInt16(static_cast<std::int64_t>(std::lround(m_gradient.smoothness() * kInterpolationScale)));
    // Equals the bytes from the mode to the second colour: 2 + 4 + 2 + 2 + 4 + 2 + 8 + 8 = 32. The
    // closing two-byte field lies outside it. The reader goes on only when it finds exactly this
    // value.
    writer.appendInt16(32);
    writer.appendInt16(0);
    writer.appendInt32(0);
    writer.appendInt16(0);
    writer.appendInt16(0);
    writer.appendInt32(2048);
    writer.appendInt16(3);
    for (int i = 0; i < 4; ++i) {
        writer.appendUInt16(0);
    }
    for (int i = 0; i < 4; ++i) {
        writer.appendUInt16(32767);
    }
    writer.appendInt16(0);
    return writer.takeData();
}

void GradientMapFilter::readGradientMapData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    if (scanner.scanInt16() != 1) {
        qio::throwPSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    // Kept aside until the stops have been read, as there is no gradient to reverse yet.
    const bool reversed = scanner.scanUInt8() != 0;
    static_cast<void>(scanner.scanUInt8());
    // The name is not kept: its units are skipped once they are known to be there.
    const std::int64_t nameUnits = scanner.scanInt32();
    // A zero or negative length skips nothing, and reading goes on right behind the length field.
    if (nameUnits > 0) {
        // Compared in two-byte units: with 9 bytes left, a name of 4 units passes and one of 5
        // fails.
        if (nameUnits > scanner.bytesRemaining() / 2) {
            gradientCorrupt();
        }
        scanner.skip(nameUnits * 2);
    }

    // Locations, midpoints and opacities are brought into the ranges the gradient keeps.
    const std::int64_t colorCount = stopCount(scanner, kColorStopSize);
    std::vector<qic::ColorStop> colorStops;
    colorStops.reserve(static_cast<std::size_t>(colorCount));
    for (std::int64_t i = 0; i < colorCount; ++i) {
        const double location = static_cast<double>(scanner.scanInt32()) / kLocationScale;
        const double midPoint = static_cast<double>(scanner.scanInt32()) / 100;
        static_cast<void>(scanner.scanInt16());
        const double red = static_cast<double>(scanner.scanUInt16()) / 65535;
        const double green = static_cast<double>(scanner.scanUInt16()) / 65535;
        const double blue = static_cast<double>(scanner.scanUInt16()) / 65535;
        static_cast<void>(scanner.scanUInt16());
        static_cast<void>(scanner.scanInt16());
        colorStops.emplace_back(
            qic::PixelRGBA32(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0f),
            qic::clampedGradientLocation(location), qic::clampedGradientMidPoint(midPoint));
    }
    const std::int64_t opacityCount = stopCount(scanner, kOpacityStopSize);
    std::vector<qic::OpacityStop> opacityStops;
    opacityStops.reserve(static_cast<std::size_t>(opacityCount));
    for (std::int64_t i = 0; i < opacityCount; ++i) {
        const double location = static_cast<double>(scanner.scanInt32()) / kLocationScale;
        const double midPoint = static_cast<double>(scanner.scanInt32()) / 100;
        const double opacity = static_cast<double>(scanner.scanInt16()) / 255;
        // The constructor takes the opacity first although the record stores it last, so the
        // fields are read into locals before the stop is built.
        opacityStops.emplace_back(clampedInto(opacity, 0, 1), qic::clampedGradientLocation(location),
                                  qic::clampedGradientMidPoint(midPoint));
    }
    // A gradient holds at least two stops of each kind.
    auto gradient = qic::ColorGradient::make(std::move(colorStops), std::move(opacityStops));
    if (!gradient) {
        gradientCorrupt();
    }
    if (reversed) {
        gradient->reverse();
    }
    // The smoothness follows the stops but is part of the same one change. A block cut short
    // there still fails, with the stops applied.
    std::optional<std::int64_t> expansion;
    bool interpolationRead = false;
    if (scanner.bytesRemaining() >= 4) {
        expansion = scanner.scanInt16();
        if (*expansion == 2) {
            gradient->setSmoothness(static_cast<double>(scanner.scanInt16()) / kInterpolationScale);
            interpolationRead = true;
        }
    }
    // The one assignment of the whole read, with the order and smoothness already settled. Errors
    // raised above leave the old gradient; those raised below leave the new one.
    setGradient(*gradient);
    if (!expansion) {
        expansion = scanner.scanInt16();
    }
    if (*expansion != 2) {
        return;
    }
    if (!interpolationRead) {
        static_cast<void>(scanner.scanInt16());
    }
    // Another length, like another expansion above, ends the read without an error, and the stops
    // stay applied.
    if (scanner.scanInt16() != 32) {
        return;
    }
    if (scanner.scanInt16() != 0) {
        qio::throwPSDError(qio::PSDErrorCode::readUnsupportedContentType);
    }
    // Seed, transparency, vector colour, roughness, colour model and the two colours are not
    // kept, but a stop gradient's record is complete only with them.
    static_cast<void>(scanner.scanInt32());
    static_cast<void>(scanner.scanInt16());
    static_cast<void>(scanner.scanInt16());
    static_cast<void>(scanner.scanInt32());
    static_cast<void>(scanner.scanInt16());
    // Two colours of four components each, which the writer puts out in two loops.
    for (int i = 0; i < 8; ++i) {
        static_cast<void>(scanner.scanUInt16());
    }
    static_cast<void>(scanner.scanInt16());
}

AdjustmentPSDBlocks GradientMapFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = gradientMapData();
    return blocks;
}

void GradientMapFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    // A block that is present but malformed is not caught here: errors from readGradientMapData
    // reach the caller.
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readGradientMapData(found->second);
}

} // namespace qik
