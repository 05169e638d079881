/*
 * Keeps one effect of the target layer selected and keeps panels, overlay and cursor in step with
 * it. Changes arrive as notifications from the selected page, the target layer and the selected
 * effect; for each of these the tool remembers the sender it observes and swaps the registration
 * when the sender changes. Effect changes first correct the selection in updateSelectedEffect()
 * and then queue the refresh on the main queue. The cursor is worked out from the selected effect
 * on request.
 */
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <vector>

namespace qik {
namespace {

fnd::NotificationCenter& layerEffectsToolCenter() { return fnd::NotificationCenter::defaultCenter(); }

} // namespace

LayerEffectsTool::LayerEffectsTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Layer Effects"));
    setToolTip(localizedString("Layer Effects"));
}

LayerEffectsTool::~LayerEffectsTool() {
    // A gesture cut short by the tool's end is still the step it made.
    if (m_gestureUndo.isOpen()) {
        // Must come before the members are destroyed: GestureUndo's own destructor reverts a
        // gesture that is still open, which would undo the user's change.
        m_gestureUndo.commit();
    }
    // The observers capture a bare this, so none may stay registered once the tool is gone.
    layerEffectsToolCenter().removeObserver(this);
}

std::shared_ptr<ImageLayer> LayerEffectsTool::targetLayer() const {
    // An alpha channel can be the most selected item too; the cast then gives null and the tool
    // has no valid target.
    return std::dynamic_pointer_cast<ImageLayer>(mostSelectedItem());
}

bool LayerEffectsTool::isTargetValid() const { return targetLayer() != nullptr; }

// ---- Selected effect

void LayerEffectsTool::setSelectedEffect(const std::shared_ptr<LayerEffect>& effect) {
    const auto old = m_selectedEffect.lock();
    // The sender's address is kept apart from the weak pointer, so the old registration can still
    // be removed after the effect itself has gone. It serves as an identity and is not
    // dereferenced.
    if (m_effectSender && m_effectSender != static_cast<const void*>(effect.get())) {
        layerEffectsToolCenter().removeObserver(this, {}, m_effectSender);
        m_effectSender = nullptr;
    }
    m_selectedEffect = effect;
    if (old == effect) {
        return;
    }
    if (effect && m_effectSender != effect.get()) {
        m_effectSender = effect.get();
        layerEffectsToolCenter().addObserver(
            propertiesDidChangeNotification, m_effectSender, [this](const fnd::Notification&) { effectsDidChange(); },
            this);
    }
    // Deferred, so the caller finishes its change before the panels read the tool. The weak
    // pointer lets the tool go before the block runs; the block then does nothing.
    dispatch::mainQueue()->async([weak = std::weak_ptr<Tool>(shared_from_this())] {
        if (const auto self = std::static_pointer_cast<LayerEffectsTool>(weak.lock())) {
            self->requestOverlayUpdate();
            self->refreshPanels();
        }
    });
}

void LayerEffectsTool::updateSelectedEffect() {
    const auto layer = targetLayer();
    if (!layer) {
        return;
    }
    // A layer may have no effects object, which counts here as an empty list.
    const auto all = layer->effects() ? layer->effects()->allEffects() : std::vector<std::shared_ptr<LayerEffect>>{};
    const auto current = m_selectedEffect.lock();
    // A selection that still belongs to the layer is kept. Otherwise the last effect is chosen:
    // with {A, B, C} and B selected, removing B selects C, and removing them all selects none.
    if (current && std::find(all.begin(), all.end(), current) != all.end()) {
        return;
    }
    setSelectedEffect(all.empty() ? nullptr : all.back());
}

// ---- Following page and item

void LayerEffectsTool::setSelectedPage(const std::shared_ptr<Page>& page) {
    const void* sender = page ? page->notificationObject() : nullptr;
    // Setting the same page again leaves the registration alone, so no second observer is added
    // and one notification does not refresh the panels twice.
    if (m_showingPageSender && m_showingPageSender != sender) {
        layerEffectsToolCenter().removeObserver(this, Page::isShowingLayerEffectsNotification, m_showingPageSender);
        m_showingPageSender = nullptr;
    }
    Tool::setSelectedPage(page);
    if (page && m_showingPageSender != sender) {
        m_showingPageSender = sender;
        layerEffectsToolCenter().addObserver(
            Page::isShowingLayerEffectsNotification, sender,
            [this](const fnd::Notification&) { pageIsShowingEffectsDidChange(); }, this);
    }
}

void LayerEffectsTool::setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) {
    // Read before the base class call below replaces it; the comparison at the end needs the
    // previous item.
    const auto old = mostSelectedItem();
    const auto layer = std::dynamic_pointer_cast<ImageLayer>(item);
    const void* sender = layer ? layer->notificationObject() : nullptr;
    if (m_itemSender && m_itemSender != sender) {
        layerEffectsToolCenter().removeObserver(this, {}, m_itemSender);
        m_itemSender = nullptr;
    }
    Tool::setMostSelectedItem(item);
    // An alpha channel leaves no layer, so nothing is observed until a layer is selected again.
    if (layer && m_itemSender != sender) {
        m_itemSender = sender;
        for (const std::string_view name :
             {ImageLayer::opacityDidChangeNotification, ImageLayer::fillOpacityDidChangeNotification,
              ImageLayer::blendModeDidChangeNotification}) {
            layerEffectsToolCenter().addObserver(
                name, sender, [this](const fnd::Notification&) { blendingDidChange(); }, this);
        }
        layerEffectsToolCenter().addObserver(
            ImageLayer::effectsDidChangeNotification, sender, [this](const fnd::Notification&) { effectsDidChange(); },
            this);
    }
    if (old == item) {
        return;
    }
    // Has to follow the base class call, because updateSelectedEffect() looks up the layer through
    // mostSelectedItem() and would otherwise search the previous layer's effects.
    updateSelectedEffect();
    schedulePanelRefresh();
}

// ---- Notifications

void LayerEffectsTool::effectsDidChange() {
    // The selection is corrected at once, since the effect may just have been removed; panels and
    // overlay follow later and then read the corrected selection.
    updateSelectedEffect();
    dispatch::mainQueue()->async([weak = std::weak_ptr<Tool>(shared_from_this())] {
        if (const auto self = std::static_pointer_cast<LayerEffectsTool>(weak.lock())) {
            self->refreshPanels();
            self->requestOverlayUpdate();
        }
    });
}

void LayerEffectsTool::blendingDidChange() { schedulePanelRefresh(); }

void LayerEffectsTool::pageIsShowingEffectsDidChange() { schedulePanelRefresh(); }

void LayerEffectsTool::refreshPanels() {
    // A copy: a refresh may close a panel, which leaves the table.
    const std::vector<ToolPanel*> panels = toolViewControllers();
    for (ToolPanel* panel : panels) {
        // Looked up again on each pass because an earlier panel's refresh may have closed this
        // one. The copied pointer is only compared until it is found in the live table, so a
        // closed panel is not called.
        const auto& live = toolViewControllers();
        if (std::find(live.begin(), live.end(), panel) != live.end()) {
            panel->updateControlsFromTool();
        }
    }
}

void LayerEffectsTool::requestOverlayUpdate() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

// ---- Cursor

std::shared_ptr<FillGenerator> LayerEffectsTool::draggableGenerator(const LayerEffect& effect) {
    switch (effect.kind()) {
    case LayerEffect::Kind::emboss: {
        const auto& bevel = static_cast<const EmbossEffect&>(effect);
        // An emboss has something to drag just while its bump pattern has depth; at depth 0 the
        // generator is withheld even if one is set.
        return bevel.bumpPatternDepth() > 0 ? bevel.bumpPatternGenerator() : nullptr;
    }
    case LayerEffect::Kind::fillOverlay:
    case LayerEffect::Kind::stroke:
        return static_cast<const FilledEffect&>(effect).fillGenerator();
    case LayerEffect::Kind::glow:
    case LayerEffect::Kind::satin:
        return nullptr;
    }
    return nullptr;
}

Cursor LayerEffectsTool::cursor(const ToolEvent& event, ImageKitView& view) {
    const auto canvas = targetCanvas();
    const auto layer = targetLayer();
    // A missing canvas, page or layer and a layer locked for editing all show the same refusal,
    // and this is decided before the effect is looked at.
    if (!canvas || !canvas->page() || !layer || layer->locks().contains(EditingLocks::editingLocked)) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    const auto effect = selectedEffect();
    if (!effect) {
        return arrowCursor();
    }
    switch (effect->kind()) {
    case LayerEffect::Kind::emboss:
        return static_cast<const EmbossEffect&>(*effect).bumpPatternDepth() > 0 ? moveCursor() : arrowCursor();
    case LayerEffect::Kind::fillOverlay:
    case LayerEffect::Kind::stroke: {
        // The move cursor promises something to drag, so the kind of fill decides: a plain colour
        // has no position, a pattern can be moved from anywhere, and a gradient is taken by its
        // end points.
        const auto& generator = static_cast<const FilledEffect&>(*effect).fillGenerator();
        if (!generator) {
            return arrowCursor();
        }
        switch (generator->contentType()) {
        case FillGenerator::ContentType::color:
            return arrowCursor();
        case FillGenerator::ContentType::pattern:
            return moveCursor();
        case FillGenerator::ContentType::gradient: {
            const cg::Point at = view.convertPointFromWindow(event.locationInWindow);
            // The pointer is brought into view coordinates first, while the gradient's end points
            // are passed as page coordinates, as isPointNearHandle() expects. Being near either
            // end is enough.
            const bool near = isPointNearHandle(view, at, generator->absoluteGradientFromPoint()) ||
                              isPointNearHandle(view, at, generator->absoluteGradientToPoint());
            return near ? moveCursor() : arrowCursor();
        }
        }
        return arrowCursor();
    }
    case LayerEffect::Kind::glow:
        // A glow effect also stands for shadows; a shadow gets the move cursor, a plain glow the
        // arrow.
        return static_cast<const GlowEffect&>(*effect).isShadow() ? moveCursor() : arrowCursor();
    case LayerEffect::Kind::satin:
        return moveCursor();
    }
    return arrowCursor();
}

} // namespace qik
