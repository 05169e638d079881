// The keyed form every layer shares, the reading of mixed layer lists and copying.
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

namespace {

constexpr std::string_view kLayerTypeKey = "Type";
constexpr std::string_view kLayerCodingIsTurnedOnKey = "Is Turned On";
constexpr std::string_view kIsClippedKey = "Is Clipped";
constexpr std::string_view kLockedKey = "Locked";
constexpr std::string_view kLayerCodingOpacityKey = "Opacity";
constexpr std::string_view kFillOpacityKey = "Fill Opacity";
constexpr std::string_view kLayerCodingBlendModeKey = "Blend Mode";
constexpr std::string_view kMaskKey = "Mask";
constexpr std::string_view kLayerMaskIsTurnedOnKey = "Mask Is Turned On";
constexpr std::string_view kEffectsKey = "Effects";

// Layer lists nest through groups; reading counts the open lists on this thread so that a
// hostile file cannot exhaust the stack.
thread_local int t_openLists = 0;

class OpenListGuard {
public:
    OpenListGuard() { ++t_openLists; }
    ~OpenListGuard() { --t_openLists; }
    OpenListGuard(const OpenListGuard&) = delete;
    OpenListGuard& operator=(const OpenListGuard&) = delete;
};

// Each kind of stored layer: its type, how it is read, and which canvases and children the
// reading reads besides every kind's mask. The reading and the walk ahead of it both go by
// this, so that they cannot drift apart.
struct StoredLayerKind {
    std::string_view type;
    std::shared_ptr<ImageLayer> (*decode)(const fnd::Decoder&);
    bool hasContent; // a canvas under kContentKey
    bool hasLayers;  // child layers under kLayersKey
};

template <typename Layer>
std::shared_ptr<ImageLayer> decodeStoredLayer(const fnd::Decoder& decoder) {
    return Layer::decode(decoder);
}

constexpr StoredLayerKind kStoredLayerKinds[] = {
    {kPixelLayerType, decodeStoredLayer<ContentLayer>, true, false},
    {kAdjustmentLayerType, decodeStoredLayer<AdjustmentLayer>, false, false},
    {kGroupLayerType, decodeStoredLayer<GroupLayer>, false, true},
};

// None for a type this system does not read.
const StoredLayerKind* storedLayerKind(std::string_view type) {
    for (const StoredLayerKind& kind : kStoredLayerKinds) {
        if (kind.type == type) {
            return &kind;
        }
    }
    return nullptr;
}

bool appendStoredPixelBufferRecords(const fnd::plist::Value& list, int depth,
                                    std::vector<const fnd::plist::Value*>& records) {
    const auto* layers = list.getIf<fnd::plist::Array>();
    if (layers == nullptr || depth >= ImageLayer::maxDecodingDepth) {
        return false;
    }
    const auto appendBufferOf = [&](const fnd::plist::Dictionary& layer, std::string_view canvasKey) {
        const fnd::plist::Value* canvas = layer.find(canvasKey);
        const auto* keys = canvas ? canvas->getIf<fnd::plist::Dictionary>() : nullptr;
        if (const fnd::plist::Value* buffer = keys ? keys->find(kPixelBufferKey) : nullptr) {
            records.push_back(buffer);
        }
    };
    for (const fnd::plist::Value& element : *layers) {
        const auto* layer = element.getIf<fnd::plist::Dictionary>();
        const fnd::plist::Value* stored = layer ? layer->find(kLayerTypeKey) : nullptr;
        const auto* type = stored ? stored->getIf<std::string>() : nullptr;
        const StoredLayerKind* kind = type ? storedLayerKind(*type) : nullptr;
        if (kind == nullptr) {
            return false;
        }
        if (kind->hasContent) {
            appendBufferOf(*layer, kContentKey);
        }
        appendBufferOf(*layer, kMaskKey);
        if (kind->hasLayers) {
            const fnd::plist::Value* children = layer->find(kLayersKey);
            if (children && children->is<fnd::plist::Array>() &&
                !appendStoredPixelBufferRecords(*children, depth + 1, records)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void ImageLayer::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kLayerTypeKey, layerTypeName());
    c.encode(kIdentifierKey, m_identifier);
    c.encodeIfPresent(kTitleKey, m_title);
    if (m_colorLabel != ColorLabel::none) {
        c.encode(kColorLabelKey, m_colorLabel);
    }
    if (!m_isTurnedOn) {
        c.encode(kLayerCodingIsTurnedOnKey, false);
    }
    if (m_isClipped) {
        c.encode(kIsClippedKey, true);
    }
    if (!m_locks.isEmpty()) {
        c.encode(kLockedKey, m_locks);
    }
    if (m_opacity < 1) {
        c.encode(kLayerCodingOpacityKey, m_opacity);
    }
    if (m_fillOpacity < 1) {
        c.encode(kFillOpacityKey, m_fillOpacity);
    }
    if (m_blendMode != defaultBlendMode()) {
        c.encode(kLayerCodingBlendModeKey, m_blendMode);
    }
    if (m_hasLayerMask) {
        const auto* mask = dynamic_cast<const PaintableCanvas*>(m_layerMask.get());
        if (!mask) {
            QTK_FATAL("Unsupported layer mask type.");
        }
        c.encode(kMaskKey, *mask);
        c.encode(kLayerMaskIsTurnedOnKey, m_isMaskTurnedOn);
    }
    if (m_effects->hasStoredForm()) {
        c.encode(kEffectsKey, *m_effects);
    }
}

void ImageLayer::decodeCommonKeys(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    if (auto identifier = c.decodeIfPresent<std::string>(kIdentifierKey)) {
        m_identifier = std::move(*identifier);
    }
    if (auto title = c.decodeIfPresent<std::string>(kTitleKey)) {
        m_title = std::move(*title);
    }
    if (auto label = c.decodeIfPresent<ColorLabel>(kColorLabelKey)) {
        m_colorLabel = *label;
    }
    if (auto on = c.decodeIfPresent<bool>(kLayerCodingIsTurnedOnKey)) {
        m_isTurnedOn = *on;
    }
    if (auto clipped = c.decodeIfPresent<bool>(kIsClippedKey)) {
        m_isClipped = *clipped;
    }
    if (auto locks = c.decodeIfPresent<EditingLocks>(kLockedKey)) {
        m_locks = *locks;
    }
    if (auto opacity = c.decodeIfPresent<double>(kLayerCodingOpacityKey)) {
        m_opacity = *opacity;
    }
    if (auto opacity = c.decodeIfPresent<double>(kFillOpacityKey)) {
        m_fillOpacity = *opacity;
    }
    const auto blendMode = c.decodeIfPresent<qic::BlendMode>(kLayerCodingBlendModeKey);
    if (c.contains(kMaskKey)) {
        m_layerMask = PaintableMaskCanvas::decode(c.decoder(kMaskKey));
        m_hasLayerMask = true;
    }
    if (auto on = c.decodeIfPresent<bool>(kLayerMaskIsTurnedOnKey)) {
        m_isMaskTurnedOn = *on;
    }
    if (c.contains(kEffectsKey)) {
        m_effects = LayerEffects::decode(c.decoder(kEffectsKey));
    }
    // The wiring also names the mask after the layer, whatever the file held for it, and
    // starts from the class's default blend mode, which the stored one then replaces.
    setUpRenderGraph();
    if (blendMode) {
        m_blendMode = *blendMode;
    }
}

std::vector<std::shared_ptr<ImageLayer>> ImageLayer::decodeLayers(fnd::UnkeyedDecodingContainer& list) {
    if (t_openLists >= maxDecodingDepth) {
        throw list.dataCorruptedError("Layer groups are nested deeper than " + std::to_string(maxDecodingDepth) +
                                      " levels.");
    }
    const OpenListGuard guard;
    std::vector<std::shared_ptr<ImageLayer>> layers;
    layers.reserve(list.count());
    while (!list.isAtEnd()) {
        // Peek at the type through a copy so that the element itself is read once, whole.
        auto peek = list;
        const std::string type = peek.nestedContainer().decode<std::string>(kLayerTypeKey);
        const fnd::Decoder element = list.decoder();
        const StoredLayerKind* kind = storedLayerKind(type);
        if (kind == nullptr) {
            throw ImageKitError::makeError(ImageKitErrorKind::unsupportedLayerType);
        }
        layers.push_back(kind->decode(element));
    }
    return layers;
}

bool ImageLayer::storedPixelBufferRecords(const fnd::plist::Value& list,
                                          std::vector<const fnd::plist::Value*>& records) {
    return appendStoredPixelBufferRecords(list, 0, records);
}

void ImageLayer::copyCommonProperties(ImageLayer& copy) const {
    copy.setIdentifier(m_identifier);
    copy.setTurnedOn(m_isTurnedOn);
    copy.setMaskTurnedOn(m_isMaskTurnedOn);
    copy.setClipped(m_isClipped);
    copy.setHasLayerMask(m_hasLayerMask);
    copy.setLayerMask(std::static_pointer_cast<PaintableMaskCanvas>(m_layerMask->copy()));
    copy.setTitle(m_title);
    copy.setColorLabel(m_colorLabel);
    copy.setLocks(m_locks);
    copy.setOpacity(m_opacity);
    copy.setFillOpacity(m_fillOpacity);
    copy.setBlendMode(m_blendMode);
    copy.setEffects(m_effects->copy());
    copy.m_effectShapeProvider = m_effectShapeProvider;
}

} // namespace qik
