// A layer's fill opacity and effects as one pasteboard item, pasted onto other layers.
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <array>

namespace qik {

namespace {

constexpr std::string_view kEffectsPasteboardFillOpacityKey = "fillOpacity";
constexpr std::string_view kEffectsPasteboardEffectsKey = "effects";

struct CodableEffectsProperties {
    // The default 1 is the value that copying and pasting both treat as having no opacity to
    // carry.
    double fillOpacity = 1;
    std::shared_ptr<LayerEffects> effects;

    void encode(fnd::Encoder& encoder) const {
        auto c = encoder.container();
        c.encode(kEffectsPasteboardFillOpacityKey, fillOpacity);
        // The pointer is dereferenced unchecked, so effects must be set before encoding;
        // copyEffects passes the layer's own m_effects.
        c.encode(kEffectsPasteboardEffectsKey, *effects);
    }
    static CodableEffectsProperties decode(const fnd::Decoder& decoder) {
        const auto c = decoder.container();
        CodableEffectsProperties properties;
        properties.fillOpacity = c.decode<double>(kEffectsPasteboardFillOpacityKey);
        properties.effects = LayerEffects::decode(c.decoder(kEffectsPasteboardEffectsKey));
        return properties;
    }
};

constexpr std::array<std::string_view, 1> kEffectsTypes{ImageLayer::effectsPasteboardType};

// Files the context in the coder's userInfo under the key it is looked up by; this has to happen
// before encode or decode runs.
void putContext(fnd::UserInfo& userInfo, std::shared_ptr<PageContainerCodingContext> context) {
    userInfo[std::string(PageContainerCodingContext::codingContextKey)] = std::move(context);
}

} // namespace

// One of the two is enough: a fill opacity of 0.5 without effects can be copied, as can a shadow
// at opacity 1.
bool ImageLayer::canCopyEffects() const { return m_fillOpacity != 1.0 || !m_effects->allEffects().empty(); }

void ImageLayer::copyEffects() const {
    if (!canCopyEffects()) {
        return;
    }
    // Encoding finishes before the pasteboard is cleared, so a failure beeps and leaves the
    // earlier contents in place.
    std::vector<std::uint8_t> data;
    try {
        fnd::PropertyListEncoder encoder;
        // Patterns of fills inside the effects travel in the data itself.
        auto context = std::make_shared<PageContainerCodingContext>();
        context->encodeSelfContained = true;
        putContext(encoder.userInfo, std::move(context));
        data = encoder.encode(CodableEffectsProperties{m_fillOpacity, m_effects});
    } catch (const std::exception&) {
        systemBeep();
        return;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setData(effectsPasteboardType, std::move(data));
}

bool ImageLayer::canPasteEffects() const {
    return fnd::Pasteboard::general().canReadType(kEffectsTypes) && !m_locks.contains(EditingLocks::editingLocked);
}

bool ImageLayer::canToggleEffects() const { return !m_locks.contains(EditingLocks::editingLocked); }

void ImageLayer::pasteEffects() {
    // Unlike copyEffects, which returns quietly, this throws when the command is not possible, so
    // callers check canPasteEffects first.
    if (!canPasteEffects()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const auto data = fnd::Pasteboard::general().data(effectsPasteboardType);
    // The type check above does not guarantee bytes: data can still be absent, which ends in a
    // beep and an unchanged layer.
    if (!data) {
        systemBeep();
        return;
    }
    fnd::PropertyListDecoder decoder;
    auto context = std::make_shared<PageContainerCodingContext>();
    context->page = layerPage();
    // Patterns known to the program are offered by identifier; where two groups hold the same
    // identifier, the later one wins.
    for (const auto& pattern : patterns(PatternManager::shared().groups())) {
        context->patterns.insert_or_assign(pattern->identifier(), pattern);
    }
    putContext(decoder.userInfo, std::move(context));
    // Decoding is complete before the first setter runs, so an exception here leaves the layer
    // untouched.
    const auto properties = decoder.decode<CodableEffectsProperties>(std::span<const std::uint8_t>(*data));
    // Values equal to the defaults are not applied. Copying opacity 1 with a shadow onto a layer
    // at 0.4 replaces the effects and keeps 0.4; copying 0.5 without effects sets the opacity and
    // keeps the target's effects.
    if (properties.fillOpacity != 1.0) {
        setFillOpacity(properties.fillOpacity);
    }
    if (!properties.effects->allEffects().empty()) {
        setEffects(properties.effects);
    }
    if (const auto page = layerPage(); page && page->undoManager()) {
        page->undoManager()->setActionName(localizedString("Paste Effects"));
    }
}

} // namespace qik
