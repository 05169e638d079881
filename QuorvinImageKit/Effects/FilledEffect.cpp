/*
 * Installs, replaces and releases an effect's generator. bind detaches the old generator, gives
 * the new one its page, undo manager and reference rectangle, and may forward its notifications.
 * setPage and setInputEffectShapeExtent then keep those values current, and the destructor takes
 * back both registrations.
 */
#include "QuorvinImageKit/Effects/FilledEffect.hpp"

namespace qik {

FilledEffect::~FilledEffect() {
    fnd::NotificationCenter::defaultCenter().removeObserver(m_relay);
    if (m_generator) {
        m_generator->removeImageConsumer(*this);
    }
}

PatternTable FilledEffect::usedPatterns() const { return m_generator ? m_generator->usedPatterns() : PatternTable{}; }

void FilledEffect::bindPage() {
    const auto page = this->page();
    m_generator->setPage(page);
    m_generator->setUndoManager(page ? page->undoManager() : nullptr, page);
}

void FilledEffect::bind(std::shared_ptr<FillGenerator> generator, bool relay) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (m_generator) {
        m_generator->removeImageConsumer(*this);
        center.removeObserver(m_relay);
        m_relay = {};
    }
    m_generator = std::move(generator);
    bindPage();
    // shared_from_this needs a shared_ptr that already owns the effect, so bind cannot run inside
    // a constructor.
    m_generator->addImageConsumer(shared_from_this());
    m_generator->setReferenceRect(inputEffectShapeExtent());
    if (relay) {
        // The handler holds the effect weakly, so the observer does not prolong its life; once the
        // effect is gone, nothing is reposted.
        std::weak_ptr<LayerEffect> weak = weak_from_this();
        m_relay = center.addObserver(
            {}, m_generator.get(),
            [weak](const fnd::Notification& notification) {
                if (auto self = weak.lock()) {
                    fnd::NotificationCenter::defaultCenter().post(notification.name, self.get(), notification.userInfo);
                }
            },
            this);
    }
}

void FilledEffect::setPage(const std::shared_ptr<CanvasPage>& page) {
    // Compared before the base class takes the new page, because afterwards the two would match.
    const bool changed = page != this->page();
    LayerEffect::setPage(page);
    if (changed && m_generator) {
        bindPage();
    }
}

void FilledEffect::setInputEffectShapeExtent(const cg::Rect& rect) {
    LayerEffect::setInputEffectShapeExtent(rect);
    if (m_generator) {
        m_generator->setReferenceRect(rect);
    }
}

} // namespace qik
