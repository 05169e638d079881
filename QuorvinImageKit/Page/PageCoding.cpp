/*
 * Writes a page into a keyed container, rebuilds one from it, duplicates a page in memory and
 * gathers the patterns its layers use. Encoding leaves out several values that are empty or at
 * their default, and decoding starts from a fresh page, so an absent optional key mostly keeps
 * what make() set up. Decoding needs a PageContainerCodingContext in the decoder's user info and
 * puts the new page there before any layer is read. Decoding and copying both keep undo
 * registration off on the new page while they fill it.
 */
#include "QuorvinImageKit/Page/PageCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/GeometryCoding.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cmath>

namespace qik {

namespace {

// These strings are the stored keys, shared by encode and decode; renaming one makes values in
// existing files unreachable.
constexpr std::string_view kExtent = "Extent";
constexpr std::string_view kDepth = "Depth";
constexpr std::string_view kColorSpace = "Color Space";
constexpr std::string_view kResolution = "Resolution";
constexpr std::string_view kBackground = "Page Background";
constexpr std::string_view kCustomBackgroundColor = "Custom Background Color";
constexpr std::string_view kShowsLayerEffects = "Is Showing Layer Effects";
constexpr std::string_view kLightAngle = "Global Light Angle";
constexpr std::string_view kLightAltitude = "Global Light Altitude";
constexpr std::string_view kSelectionMask = "Selection Mask";
constexpr std::string_view kSavedSelections = "Saved Selections";

constexpr double kDefaultAltitude = 30;

using RegistrationOff = fnd::UndoRegistrationOff;

// NaN fails both comparisons, so it is refused together with sides below 1 or above the maximum.
// The same limit serves width and height.
bool isValidSide(double side) { return side >= 1 && side <= static_cast<double>(Page::maxSize.width); }

} // namespace

void Page::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kIdentifierKey, m_identifier);
    if (!m_title.empty()) {
        c.encode(kTitleKey, m_title);
    }
    if (m_colorLabel != ColorLabel::none) {
        c.encode(kColorLabelKey, m_colorLabel);
    }
    // The origin is a layout of the open document and is not stored.
    c.encode(kExtent, extent());
    c.encode(kDepth, static_cast<std::int64_t>(m_bitDepth));
    // A colour space without ICC data is left out, and decode then falls back to device RGB.
    if (auto icc = m_colorSpace.iccData()) {
        c.encode(kColorSpace, fnd::plist::Data(std::move(*icc)));
    }
    c.encode(kResolution, m_resolution);
    c.encode(kBackground, m_backgroundType);
    c.encode(kCustomBackgroundColor, m_customBackgroundColor);
    if (!m_isShowingLayerEffects) {
        c.encode(kShowsLayerEffects, false);
    }
    if (m_globalLightAngle != 0) {
        c.encode(kLightAngle, m_globalLightAngle);
    }
    // A non-zero angle brings the altitude along even at its default: angle 0 with altitude 30
    // writes neither key, angle 45 with altitude 30 writes both.
    if (m_globalLightAltitude != kDefaultAltitude || m_globalLightAngle != 0) {
        c.encode(kLightAltitude, m_globalLightAltitude);
    }
    auto layers = c.nestedUnkeyedContainer(kLayersKey);
    // Only the root group's children are written, in their order, not the group itself; decode
    // appends them to the root group of the new page.
    for (const auto& layer : m_rootLayer->layers()) {
        layers.encode(*layer);
    }
    if (!m_selectionMask->isEmpty()) {
        c.encode(kSelectionMask, *m_selectionMask);
    }
    if (!m_savedSelectionMasks.empty()) {
        auto saved = c.nestedUnkeyedContainer(kSavedSelections);
        for (const auto& mask : m_savedSelectionMasks) {
            saved.encode(*mask);
        }
    }
}

// This form insists on at least one layer; a caller that accepts a page without layers passes
// false to the other overload.
std::shared_ptr<Page> Page::decode(const fnd::Decoder& decoder) { return decode(decoder, true); }

std::shared_ptr<Page> Page::decode(const fnd::Decoder& decoder, bool requireLayers) {
    auto page = make();
    const RegistrationOff quiet(*page->m_undoManager);
    const auto context = PageContainerCodingContext::in(decoder.userInfo());
    // Decoding without the context is a programming error, not a damaged file, so it stops the
    // program instead of throwing.
    if (!context) {
        QTK_FATAL("Fatal error");
    }
    // Set before the layers are read, so that anything consulting the context during their
    // decoding finds this page.
    context->page = page;
    const auto c = decoder.container();

    if (auto identifier = c.decodeIfPresent<std::string>(kIdentifierKey)) {
        page->m_identifier = std::move(*identifier);
    }
    if (auto title = c.decodeIfPresent<std::string>(kTitleKey)) {
        page->m_title = std::move(*title);
    }
    if (auto label = c.decodeIfPresent<ColorLabel>(kColorLabelKey)) {
        page->m_colorLabel = *label;
    }

    const auto extent = c.decode<cg::Rect>(kExtent);
    if (!isValidSide(extent.size.width) || !isValidSide(extent.size.height)) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }
    // Fractional sides round up, so a stored width of 100.2 becomes 101 pixels. The size is
    // assigned directly to the field, so the cache is given the new extent right after it.
    page->m_size = {static_cast<std::int64_t>(std::ceil(extent.size.width)),
                    static_cast<std::int64_t>(std::ceil(extent.size.height))};
    page->m_cache->setExtent(page->extent());
    // The conversion to a 64-bit integer below is defined only for finite values in range; the
    // bound of 9e15 lies well inside it. Truncation then goes towards zero: -3.7 becomes -3.
    if (!std::isfinite(extent.origin.x) || !std::isfinite(extent.origin.y) || std::fabs(extent.origin.x) > 9e15 ||
        std::fabs(extent.origin.y) > 9e15) {
        throw c.dataCorruptedError(kExtent, "Page origin out of range.");
    }
    page->m_origin = {static_cast<std::int64_t>(std::trunc(extent.origin.x)),
                      static_cast<std::int64_t>(std::trunc(extent.origin.y))};

    // Depth is a required key, unlike the resolution; only 8 and 16 are accepted.
    const auto depth = c.decode<std::int64_t>(kDepth);
    if (depth != 8 && depth != 16) {
        throw ImageKitError(ImageKitErrorKind::unsupportedColorDepth);
    }
    page->m_bitDepth = static_cast<int>(depth);

    if (auto icc = c.decodeIfPresent<fnd::plist::Data>(kColorSpace)) {
        auto space = cg::ColorSpace::fromICCData(std::span<const std::uint8_t>(icc->data(), icc->size()));
        // A profile that is present but unreadable fails the whole page; device RGB stands in only
        // when the key is absent.
        if (!space) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
        }
        page->m_colorSpace = std::move(*space);
    } else {
        page->m_colorSpace = cg::ColorSpace::deviceRGB();
    }

    if (auto resolution = c.decodeIfPresent<double>(kResolution)) {
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(*resolution >= minResolution && *resolution <= maxResolution)) {
            throw ImageKitError(ImageKitErrorKind::unsupportedResolution);
        }
        page->m_resolution = *resolution;
    }
    if (auto background = c.decodeIfPresent<PageBackground>(kBackground)) {
        page->m_backgroundType = *background;
    }
    if (auto color = c.decodeIfPresent<qic::PixelRGBA32>(kCustomBackgroundColor)) {
        page->m_customBackgroundColor = *color;
    }
    if (auto showing = c.decodeIfPresent<bool>(kShowsLayerEffects)) {
        page->m_isShowingLayerEffects = *showing;
    }
    if (auto angle = c.decodeIfPresent<double>(kLightAngle)) {
        page->m_globalLightAngle = *angle;
    }
    if (auto altitude = qtk::decodeIfPresent<double>(c, kLightAltitude, 0, 90)) {
        page->m_globalLightAltitude = *altitude;
    }

    auto list = c.nestedUnkeyedContainer(kLayersKey);
    auto layers = ImageLayer::decodeLayers(list);
    if (layers.empty() && requireLayers) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    for (auto& layer : layers) {
        // Inserting at the current count appends, which keeps the stored order.
        page->m_rootLayer->addLayer(layer, page->m_rootLayer->layerCount());
    }

    if (auto mask = c.decodeIfPresent<std::shared_ptr<AlphaChannel>>(kSelectionMask)) {
        page->setSelectionMask(*mask);
        // The cast to const void* yields the address of the complete canvas object, the same
        // whichever base class the pointer is typed as, so it can serve as the canvas's identity.
        page->observeSelectionMaskCanvas(dynamic_cast<const void*>(page->m_selectionMask->canvas().get()));
    }
    // Outside the condition on purpose: the mask that a page without a stored selection keeps must
    // be tied to the page as well.
    page->m_selectionMask->setPage(page);
    if (c.contains(kSavedSelections)) {
        auto saved = c.nestedUnkeyedContainer(kSavedSelections);
        while (!saved.isAtEnd()) {
            page->addSavedSelectionMask(saved.decode<std::shared_ptr<AlphaChannel>>(),
                                        page->savedSelectionMasksCount());
        }
    }
    return page;
}

// Goes through the setters where decode mostly writes fields directly, so registration has to be
// off before the first of them runs.
std::shared_ptr<Page> Page::copy() const {
    auto page = make();
    const RegistrationOff quiet(*page->m_undoManager);
    // The same identifier: whoever inserts the copy beside its source makes it unique.
    page->setIdentifier(m_identifier);
    page->setTitle(m_title);
    page->setColorLabel(m_colorLabel);
    page->setSize(m_size);
    page->setOrigin(m_origin);
    page->setResolution(m_resolution);
    page->setBitDepth(m_bitDepth);
    page->setColorSpace(m_colorSpace);
    // Layers share their (unchanging) pixel buffers with the source; nothing is encoded.
    page->setRootLayer(std::static_pointer_cast<GroupLayer>(m_rootLayer->copy()));
    page->setBackgroundType(m_backgroundType);
    page->setCustomBackgroundColor(m_customBackgroundColor);
    page->setShowingLayerEffects(m_isShowingLayerEffects);
    page->setGlobalLightAngle(m_globalLightAngle);
    page->setGlobalLightAltitude(m_globalLightAltitude);
    page->setSelectionMask(m_selectionMask->copy());
    page->observeSelectionMaskCanvas(dynamic_cast<const void*>(page->m_selectionMask->canvas().get()));
    for (const auto& mask : m_savedSelectionMasks) {
        try {
            // The index comes from the copy's own count, not the source's, so it stays valid after
            // a failure: if the second of three masks is left out, the third goes in at index 1.
            page->addSavedSelectionMask(mask->copy(), page->savedSelectionMasksCount());
        } catch (const std::exception&) {
            // A channel the copy cannot take is left out; the others still come along.
        }
    }
    page->setLossilyImported(m_isLossilyImported);
    return page;
}

PatternTable usedPatterns(const Page& page) {
    PatternTable table;
    // Fills and effects of every layer, groups and adjustment layers included.
    for (ImageLayer* layer : page.rootLayer()->allLayers()) {
        // Tables are merged in the order of allLayers(), which therefore decides whose pattern
        // stays when several layers share an identifier.
        table.merge(layer->usedPatterns());
    }
    return table;
}

} // namespace qik
