// An undo group on a page's undo manager for the lifetime of the object (none without a
// page or undo manager), so that every exit of a command closes what it opened.
#pragma once

#include "QuorvinImageKit/Layers/LayerPage.hpp"

namespace qik::detail {

class PageUndoGroup {
public:
    explicit PageUndoGroup(const std::shared_ptr<LayerPage>& page) : m_um(page ? page->undoManager() : nullptr) {
        if (m_um) {
            m_um->beginUndoGrouping();
        }
    }
    ~PageUndoGroup() {
        if (m_um) {
            m_um->endUndoGrouping();
        }
    }
    PageUndoGroup(const PageUndoGroup&) = delete;
    PageUndoGroup& operator=(const PageUndoGroup&) = delete;

    [[nodiscard]] fnd::UndoManager* undoManager() const { return m_um; }

private:
    fnd::UndoManager* m_um;
};

} // namespace qik::detail
