// Layer effects presets: what the layer looks like through its effects (its fill opacity and
// its effect stack), saved from one layer and applied to another.
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <cmath>
#include <optional>

namespace qik {

namespace {

namespace plist = fnd::plist;

// Encoder and decoder must both carry the context under this one key, where the coding of layers
// and effects looks it up.
void toolPresetsPutContext(fnd::UserInfo& userInfo, std::shared_ptr<PageContainerCodingContext> context) {
    userInfo[std::string(PageContainerCodingContext::codingContextKey)] = std::move(context);
}

// The stack as the decoder reads it.
struct DecodedEffects {
    std::shared_ptr<LayerEffects> effects;
    static DecodedEffects decode(const fnd::Decoder& decoder) { return {LayerEffects::decode(decoder)}; }
};

[[noreturn]] void damaged(std::string what) {
    throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, std::move(what));
}

// An absent key gives nullopt, which leaves the layer's opacity alone; a value of the wrong type
// throws instead. An integer 1 is accepted as 1.0, and NaN or infinity counts as damage.
std::optional<double> presetFillOpacity(const plist::Dictionary& settings) {
    const plist::Value* value = settings.find(LayerEffectsTool::presetFillOpacityKey);
    if (!value) {
        return std::nullopt;
    }
    double opacity = 0;
    if (const auto* real = value->getIf<double>()) {
        opacity = *real;
    } else if (const auto* integer = value->getIf<std::int64_t>()) {
        opacity = static_cast<double>(*integer);
    } else {
        damaged("The preset's fill opacity is no number.");
    }
    if (!std::isfinite(opacity)) {
        damaged("The preset's fill opacity is no number.");
    }
    return opacity;
}

} // namespace

std::vector<qtk::PresetSettingPtr> LayerEffectsTool::effectsPresetSettings() const {
    const auto layer = targetLayer();
    if (!layer) {
        return {};
    }
    fnd::PropertyListEncoder encoder;
    // Patterns of the fills inside travel with the preset: it outlives the document.
    auto context = std::make_shared<PageContainerCodingContext>();
    // Set before the context is handed over: the move on the next line leaves this pointer null.
    context->encodeSelfContained = true;
    toolPresetsPutContext(encoder.userInfo, std::move(context));
    return {
        std::make_shared<qtk::PresetSetting>(std::string(presetFillOpacityKey), layer->fillOpacity()),
        std::make_shared<qtk::PresetSetting>(std::string(presetEffectsKey), encoder.encodeValue(*layer->effects()))};
}

// Reads and decodes first, then applies what was found inside one undo group.
bool LayerEffectsTool::applyEffectsPreset(const plist::Dictionary& settings, std::string_view presetName) {
    const auto layer = targetLayer();
    if (!layer || layer->locks().contains(EditingLocks::editingLocked)) {
        systemBeep();
        return false;
    }
    // Everything is read before anything changes: a damaged preset leaves the layer alone.
    const std::optional<double> fillOpacity = presetFillOpacity(settings);
    std::shared_ptr<LayerEffects> effects;
    if (const plist::Value* stored = settings.find(presetEffectsKey)) {
        fnd::PropertyListDecoder decoder;
        auto context = std::make_shared<PageContainerCodingContext>();
        context->page = layer->layerPage();
        // Known patterns are offered by identifier so that the decoder can resolve fills that
        // refer to them; where two share an identifier, the later one replaces the earlier.
        for (const auto& pattern : patterns(PatternManager::shared().groups())) {
            context->patterns.insert_or_assign(pattern->identifier(), pattern);
        }
        toolPresetsPutContext(decoder.userInfo, std::move(context));
        // May throw. Nothing has been set and no undo group is open yet, so the exception leaves
        // no trace on the layer.
        effects = decoder.decodeValue<DecodedEffects>(*stored).effects;
    }
    // A preset with neither key returns false without a beep and without an undo step.
    if (!fillOpacity && !effects) {
        return false;
    }
    const auto page = layer->layerPage();
    fnd::UndoManager* undo = page ? page->undoManager() : nullptr;
    // Must open before the setters, so that one undo takes back opacity and effects together. A
    // layer without a page is still changed, just with a null manager and no action name.
    const fnd::UndoGroup group(undo);
    if (fillOpacity) {
        layer->setFillOpacity(*fillOpacity);
    }
    if (effects) {
        layer->setEffects(std::move(effects));
    }
    if (undo) {
        std::string name = localizedString("Apply Preset \"%@\"");
        // A name "Soft" turns the text into Apply Preset "Soft". A translation without the
        // placeholder is used as it stands.
        if (const auto at = name.find("%@"); at != std::string::npos) {
            name.replace(at, 2, presetName);
        }
        undo->setActionName(std::move(name));
    }
    return true;
}

} // namespace qik
