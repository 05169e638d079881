/*
 * Funnels each change of the point, whether from the setter, a key path or a page attachment,
 * through moveDraggablePoint, which drops equal values and puts the assignment between the
 * observer's two calls. The finite check sits in front of it, in setDraggablePoint, so centring on
 * a page does not pass through that check. Key paths other than the stored one go on to Filter.
 */
#include "QuorvinImageKit/EffectFilters/DraggablePointFilter.hpp"

#include "QuorvinImageKit/Editing/CanvasPage.hpp"

#include <cmath>
#include <utility>

namespace qik {

DraggablePointFilter::DraggablePointFilter(std::string_view keyPath, Recentring recentring,
                                           std::span<const FilterParameter> parameters)
    : Filter(parameters), m_keyPath(keyPath), m_recentring(recentring) {}

void DraggablePointFilter::setDraggablePoint(cg::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return;
    }
    moveDraggablePoint(point, true);
}

void DraggablePointFilter::moveDraggablePoint(cg::Point point, bool undoable) {
    if (point == m_point) {
        return;
    }
    // Fetched once, so both calls reach the same observer even if it is replaced in between.
    const auto observer = changeObserver();
    if (observer) {
        observer->filterWillChange(*this);
    }
    const cg::Point previous = std::exchange(m_point, point);
    if (undoable) {
        // Undoing goes back through setDraggablePoint, which registers a step for the opposite
        // change.
        registerSettingUndo(
            [previous](Filter& f) { static_cast<DraggablePointFilter&>(f).setDraggablePoint(previous); });
    }
    if (observer) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void DraggablePointFilter::setPage(const std::shared_ptr<CanvasPage>& page) {
    const auto previous = this->page();
    Filter::setPage(page);
    const bool recentres = page && (m_recentring == Recentring::onEveryPage ||
                                    (m_recentring == Recentring::onAnotherPage && page != previous));
    if (recentres) {
        // Cast before dividing to keep halves: a 101 by 50 page gives (50.5, 25).
        const qic::IntegralSize size = page->size();
        moveDraggablePoint({static_cast<double>(size.width) / 2, static_cast<double>(size.height) / 2}, false);
    }
}

std::optional<cg::Point> DraggablePointFilter::pointValue(std::string_view keyPath) const {
    if (keyPath == m_keyPath) {
        return m_point;
    }
    return Filter::pointValue(keyPath);
}

void DraggablePointFilter::setPointValue(std::string_view keyPath, cg::Point point) {
    if (keyPath == m_keyPath) {
        setDraggablePoint(point);
        return;
    }
    Filter::setPointValue(keyPath, point);
}

} // namespace qik
