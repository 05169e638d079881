#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"

namespace qik {

std::shared_ptr<LayerEffects> LayerEffects::make() { return std::shared_ptr<LayerEffects>(new LayerEffects); }

std::shared_ptr<LayerEffects> LayerEffects::copy() const {
    auto effects = make();
    effects->m_isTurnedOn = m_isTurnedOn;
    for (const auto& effect : m_effects) {
        effects->m_effects.push_back(effect->copy());
    }
    effects->m_storedForm = m_storedForm;
    effects->m_psdBlocks = m_psdBlocks;
    effects->m_psdPatterns = m_psdPatterns;
    return effects;
}

fnd::UndoManager* LayerEffects::undoManager() const {
    const auto page = m_page.lock();
    return page ? page->undoManager() : nullptr;
}

void LayerEffects::setTurnedOn(bool on) {
    if (on == m_isTurnedOn) {
        return;
    }
    m_isTurnedOn = on;
    broadcastOutputImageChange(outputImageExtent());
    if (auto* um = undoManager(); um && um->isUndoRegistrationEnabled()) {
        um->registerUndo<LayerEffects>(shared_from_this(),
                                       [previous = !on](LayerEffects& e) { e.setTurnedOn(previous); });
        um->setActionName(localizedString(on ? "Enable Layer Effects" : "Disable Layer Effects"));
    }
    fnd::NotificationCenter::defaultCenter().post(propertiesDidChangeNotification, this);
}

void LayerEffects::setEffects(std::vector<std::shared_ptr<LayerEffect>> effects) {
    auto previous = std::move(m_effects);
    const cg::Rect before = outputImageExtent();
    m_effects = std::move(effects);
    broadcastOutputImageChange(before.unionWith(outputImageExtent()));
    if (auto* um = undoManager()) {
        um->registerUndo<LayerEffects>(shared_from_this(), [previous](LayerEffects& e) { e.setEffects(previous); });
    }
    fnd::NotificationCenter::defaultCenter().post(propertiesDidChangeNotification, this);
}

void LayerEffects::deleteAll() {
    if (m_effects.empty()) {
        return;
    }
    setEffects({});
    if (auto* um = undoManager()) {
        um->setActionName(localizedString("Delete Effects"));
    }
}

void LayerEffects::setLocks(EditingLocks locks) {
    if (locks == m_locks) {
        return;
    }
    m_locks = locks;
    fnd::NotificationCenter::defaultCenter().post(propertiesDidChangeNotification, this);
}

void LayerEffects::setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    if (provider == m_shapeProvider.lock()) {
        return;
    }
    broadcastOutputImageChange(outputImageExtent());
    m_shapeProvider = provider;
    broadcastOutputImageChange(outputImageExtent());
}

void LayerEffects::setInputEffectShapeExtent(const cg::Rect& rect) {
    m_shapeExtent = rect;
    for (const auto& effect : m_effects) {
        effect->setInputEffectShapeExtent(rect);
    }
}

PatternTable LayerEffects::usedPatterns() const {
    PatternTable table;
    for (const auto& effect : m_effects) {
        table.merge(effect->usedPatterns());
    }
    for (const auto& [identifier, pattern] : m_psdPatterns) {
        table.try_emplace(identifier, pattern);
    }
    return table;
}

cg::Rect LayerEffects::outputImageExtent() const {
    cg::Rect extent = cg::Rect::null();
    for (const auto& effect : m_effects) {
        extent = extent.unionWith(effect->outputImageExtent());
    }
    return extent;
}

qic::Image LayerEffects::outputImage(const qic::RenderContext&) const { return qic::Image::empty(); }

void LayerEffects::invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) { broadcastOutputImageChange(rect); }

} // namespace qik
