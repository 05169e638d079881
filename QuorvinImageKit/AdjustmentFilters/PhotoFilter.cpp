/*
 * Tints an image with one colour and carries that colour, a density and a luminosity switch
 * through keyed archives, presets and PSD blocks. The density and the switch are declared
 * parameters kept by the base class; the colour is a member here, so coding, copying and presets
 * each handle it separately. Decoding and copying both start from make(). Preset and block reading
 * go through the setters, whereas decode() stores the colour directly. Block reading settles the
 * colour, conversion included, before it changes the filter, and block writing checks its values
 * before the first byte.
 */
#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace qik {

namespace {

// Shared by the keyed form and the presets, so changing the text changes both formats.
constexpr std::string_view kColorKey = "Color";
// Order matters: density() reads index 0 and isPreservingLuminosity() index 1, so new entries
// belong at the end.
constexpr std::array<FilterParameter, 2> photoParameters{{
    {.key = "density",
     .defaultValue = PhotoFilter::defaultDensity,
     .codingKey = "Density",
     .presetKey = "Density",
     .takesAnyNumber = true,
     .title = "Density"},
    {.key = "isPreservingLuminosity",
     .type = FilterParameter::Type::toggle,
     .codingKey = "Is Preserving Luminosity",
     .presetKey = "Is Preserving Luminosity",
     .title = "Preserve Luminosity"},
}};

// Colour space codes of a version 2 block. Only 0 is written; 7 is accepted on reading.
constexpr std::int64_t kRGBSpace = 0;
constexpr std::int64_t kLabSpace = 7;

// One colour component of the block: within 0...1, ×65535 (the product rounded to two
// decimals first, so that a component read from a block is written back as itself).
std::int64_t component16(float value) {
    if (!std::isfinite(value)) {
        qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
    }
    // The final step truncates: 0.56 gives 36699.6 and is stored as 36699. Rounding to hundredths
    // first absorbs float error, so a product like 12344.9998 becomes 12345 instead of dropping to
    // 12344.
    return static_cast<std::int64_t>(
        std::trunc(std::round(clampedInto(static_cast<double>(value), 0, 1) * 65535 * 100) / 100));
}

qic::PixelRGBA32 convertedOrFail(const std::optional<qic::PixelRGBA32>& color) {
    if (!color) {
        throw ImageKitError::makeError(ImageKitErrorKind::colorSpaceConversion);
    }
    return *color;
}

// Asked for only where a colour needs converting, so RGB blocks can be read without a page.
const CanvasPage& pageOrFail(const CanvasPage* page) {
    if (!page) {
        throw ImageKitError::makeError(ImageKitErrorKind::colorSpaceConversion);
    }
    return *page;
}

} // namespace

PhotoFilter::PhotoFilter() : Filter(photoParameters) {}

std::shared_ptr<PhotoFilter> PhotoFilter::make() {
    // The constructor is private, which rules out std::make_shared here.
    auto filter = std::shared_ptr<PhotoFilter>(new PhotoFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<PhotoFilter> PhotoFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    checkVersion(decoder);
    // Without the key the colour from make() stays. Assigning the member directly registers no
    // undo and tells no observer.
    if (auto color = decoder.container().decodeIfPresent<qic::PixelRGBA32>(kColorKey)) {
        filter->m_color = *color;
    }
    filter->decodeParameterValues(decoder);
    return filter;
}

void PhotoFilter::encode(fnd::Encoder& encoder) const {
    encodeBaseKeys(encoder);
    encodeVersion(encoder);
    encoder.container().encode(kColorKey, m_color);
    encodeParameters(encoder);
}

std::shared_ptr<Filter> PhotoFilter::copy() const {
    auto filter = make();
    copySettings(*filter);
    filter->setColor(m_color);
    return filter;
}

// Call after the new value is stored, because the observer receives this filter and may read it at
// once.
void PhotoFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void PhotoFilter::setColor(const qic::PixelRGBA32& color) {
    if (color == m_color) {
        return;
    }
    const qic::PixelRGBA32 previous = std::exchange(m_color, color);
    // Undoing runs setColor() again, so the undo itself registers the opposite change and notifies
    // like any other edit.
    registerSettingUndo([previous](Filter& f) { static_cast<PhotoFilter&>(f).setColor(previous); });
    changed();
}

// 0 and 1 map to themselves and values between are lowered: the default 0.25 gives about 0.14.
double PhotoFilter::tintOpacity() const { return std::pow(density(), std::numbers::sqrt2); }

ci::Image PhotoFilter::filteredImage(const ci::Image& input) const {
    const ci::Image colorImage = ci::Image::constant({m_color.red(), m_color.green(), m_color.blue(), m_color.alpha()});
    const ci::Image opaque = qik_transparencyRemoved(input);
    const ci::Image multiplied = qic::blended(colorImage, opaque, qic::BlendMode::multiply, tintOpacity());
    // The blend ran over an opaque copy, so the input's alpha is put back here, and the crop holds
    // the result to the input's extent.
    const ci::Image tinted = multipliedWithBackgroundAlpha(multiplied, input).cropped(input.extent());
    if (!isPreservingLuminosity()) {
        return tinted;
    }
    // Hue and saturation come from the tinted image, luminosity from the untinted input. The
    // backdrop is opaque again, hence the second return of the alpha below.
    const ci::Image kept = qic::blended(tinted, qik_transparencyRemoved(input), qic::BlendMode::color, 1);
    return multipliedWithBackgroundAlpha(kept, input);
}

fnd::plist::Dictionary PhotoFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    properties.set(std::string(kColorKey), m_color.stringRepresentation());
    addParameterPresets(properties);
    return properties;
}

void PhotoFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    if (const auto* value = properties.find(kColorKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto color = qic::PixelRGBA32::fromStringRepresentation(*text)) {
                setColor(*color);
            }
        }
    }
    applyParameterPresets(properties);
}

std::vector<std::uint8_t> PhotoFilter::photoFilterData() const {
    // Everything is checked before anything is written.
    const std::int64_t red = component16(m_color.red());
    const std::int64_t green = component16(m_color.green());
    const std::int64_t blue = component16(m_color.blue());
    // NaN has to be caught here: it compares false with both limits below and would reach the
    // integer cast.
    if (!std::isfinite(density())) {
        qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
    }
    // ×100 truncated, after taking a product within nine decimals (or, for densities too
    // large for that, within a few units of its last place) of a whole number as that
    // number, so that a percentage read from a block is written back as itself.
    const double product = density() * 100;
    // For example, 0.29 * 100 is 28.999999999999996 in doubles and is written as 29, while 29.5 is
    // truncated to 29.
    const double whole = std::round(product);
    const double percent =
        std::abs(product - whole) <= std::max(1e-9, std::abs(product) * 1e-15) ? whole : std::trunc(product);
    if (percent < std::numeric_limits<std::int32_t>::min() || percent > std::numeric_limits<std::int32_t>::max()) {
        qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
    }
    qio::PSDWriter writer;
    writer.reserve(psdBlockSize);
    writer.appendInt16(2);
    writer.appendInt16(kRGBSpace);
    writer.appendUInt16(red);
    writer.appendUInt16(green);
    writer.appendUInt16(blue);
    // Fourth component, unused for RGB. The colour's alpha is not stored, and reading sets it to
    // 1.
    writer.appendUInt16(0);
    writer.appendInt32(static_cast<std::int64_t>(percent));
    writer.appendUInt8(isPreservingLuminosity() ? 1 : 0);
    // Three zero bytes bring the 17 written so far to psdBlockSize.
    writer.appendUInt8(0);
    writer.appendInt16(0);
    return writer.takeData();
}

void PhotoFilter::readPhotoFilterData(std::span<const std::uint8_t> data, const CanvasPage* page) {
    qio::PSDScanner scanner(data);
    const std::int64_t version = scanner.scanInt16();
    qic::PixelRGBA32 color;
    // Version 3 has no colour space field and no fourth component: the density follows the three
    // 32-bit values directly.
    if (version == 3) {
        const double x = static_cast<double>(scanner.scanInt32()) / 32767.5;
        const double y = static_cast<double>(scanner.scanInt32()) / 32767.5;
        const double z = static_cast<double>(scanner.scanInt32()) / 32767.5;
        color = convertedOrFail(qic::PixelRGBA32::fromXYZ(pageOrFail(page).colorSpace(), x, y, z));
    } else if (version == 2) {
        const std::int64_t space = scanner.scanInt16();
        if (space != kRGBSpace && space != kLabSpace) {
            qio::throwPSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
        }
        const std::int64_t c1 = scanner.scanUInt16(), c2 = scanner.scanUInt16(), c3 = scanner.scanUInt16();
        // Read only to move the scanner on to the density.
        static_cast<void>(scanner.scanUInt16());
        if (space == kRGBSpace) {
            color = qic::PixelRGBA32(static_cast<float>(static_cast<double>(c1) / 65535),
                                     static_cast<float>(static_cast<double>(c2) / 65535),
                                     static_cast<float>(static_cast<double>(c3) / 65535), 1.0f);
        } else {
            // a and b are signed: the colour record's chrominance runs −12800...12700.
            const double a = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(c2))) / 100;
            // A stored 65336 becomes −200 as a signed 16-bit value and reads as −2.
            const double b = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(c3))) / 100;
            color = convertedOrFail(
                qic::PixelRGBA32::fromPSDLab(pageOrFail(page).colorSpace(), static_cast<double>(c1) / 100, a, b));
        }
    } else {
        qio::throwPSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    setColor(color);
    setDensity(static_cast<double>(scanner.scanInt32()) / 100);
    setPreservingLuminosity(scanner.scanUInt8() != 0);
}

AdjustmentPSDBlocks PhotoFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = photoFilterData();
    return blocks;
}

void PhotoFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) { readTaggedPSDData(blocks, nullptr); }

void PhotoFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks, const PageContainerCodingContext* context) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    // With no context the page is null, which only RGB colours can do without.
    readPhotoFilterData(found->second, context ? context->page.get() : nullptr);
}

} // namespace qik
