// Helpers shared by the page's selection commands.
#pragma once

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <memory>
#include <string_view>

namespace qik::detail {

// Names the step on the channel's effective undo manager, when it has one.
void setChannelActionName(const AlphaChannel& channel, std::string_view key);
// The image cropped to `rect`, laid over the canvas's current background grey and written
// into the canvas in page space.
void writeOverBackground(PaintableMaskCanvas& canvas, const ci::Image& image, const cg::Rect& rect, int bitDepth);

// Holds one undo group open on an undo manager (none: nothing) until it goes out of
// scope, so that a failing step still closes it.
class ScopedUndoGroup {
public:
    explicit ScopedUndoGroup(fnd::UndoManager* undoManager) : m_undoManager(undoManager) {
        if (m_undoManager) {
            m_undoManager->beginUndoGrouping();
        }
    }
    ~ScopedUndoGroup() {
        if (m_undoManager) {
            m_undoManager->endUndoGrouping();
        }
    }
    ScopedUndoGroup(const ScopedUndoGroup&) = delete;
    ScopedUndoGroup& operator=(const ScopedUndoGroup&) = delete;

private:
    fnd::UndoManager* m_undoManager;
};
// A page-less copy with the same identifier, title, locks, content type and canvas.
[[nodiscard]] std::shared_ptr<AlphaChannel> copyOfChannel(const AlphaChannel& channel);

} // namespace qik::detail
