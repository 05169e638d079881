#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qik {

void Page::rotateContents(double angle, cg::Point anchorPoint) {
    fnd::UndoManager* um = m_undoManager.get();
    const bool undoing = um->isUndoing();
    um->beginUndoGrouping();
    if (!undoing) {
        registerRegistrationSwitch(true);
        m_rootLayer->rotate(angle, anchorPoint);
        for (const auto& channel : allChannels()) {
            quietChannelWork(channel, [&] { channel->canvas()->rotate(angle, anchorPoint); });
        }
        registerRegistrationSwitch(false);
    }
    // Called while undoing, the opposite turn only registers this one again for redo.
    registerUndo([angle, anchorPoint](Page& p) { p.rotateContents(-angle, anchorPoint); });
    // Also when redoing, which turns the canvases again and they name their own turns.
    if (!undoing) {
        setActionName("Rotate Page", false);
    }
    um->endUndoGrouping();
}

void Page::rotateOrthogonally(double angle) {
    static constexpr std::array<double, 6> accepted{-270, -180, -90, 90, 180, 270};
    if (std::find(accepted.begin(), accepted.end(), angle) == accepted.end()) {
        QTK_FATAL("Internal inconsistency: a page turns only by a multiple of 90 degrees.");
    }
    m_undoManager->beginUndoGrouping();
    rotateContents(angle, {0, 0});
    const std::int64_t w = m_size.width;
    const std::int64_t h = m_size.height;
    if (angle == 90 || angle == -270) {
        moveContents(h, 0);
        setSize({h, w});
    } else if (angle == 180 || angle == -180) {
        moveContents(w, h);
    } else {
        moveContents(0, w);
        setSize({h, w});
    }
    setActionName("Rotate Page", true);
    m_undoManager->endUndoGrouping();
}

void Page::rotate(double angle, bool adjustPageSize) {
    const double w = static_cast<double>(m_size.width);
    const double h = static_cast<double>(m_size.height);
    const cg::Point center{w / 2, h / 2};
    rotateContents(angle, center);
    if (!adjustPageSize) {
        return;
    }
    PixelBufferTransformAffine turn = PixelBufferTransformAffine::identity();
    turn.rotate(angle, center);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const cg::Point corner : {cg::Point{0, 0}, cg::Point{w, 0}, cg::Point{w, h}, cg::Point{0, h}}) {
        const cg::Point p = cg::apply(turn.transform(), corner);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const cg::Rect bounds = cg::Rect{minX, minY, maxX - minX, maxY - minY}.integral();
    // Outside the turn's own group but inside the same event: each records its own undo.
    moveContents(static_cast<std::int64_t>(std::trunc(-bounds.minX())),
                 static_cast<std::int64_t>(std::trunc(-bounds.minY())));
    setSize(qic::IntegralSize(bounds.size));
    // The canvases' moves named the step after themselves.
    setActionName("Rotate Page", true);
}

void Page::flip(bool horizontally) {
    fnd::UndoManager* um = m_undoManager.get();
    if (!um->isUndoing()) {
        um->beginUndoGrouping();
        registerRegistrationSwitch(true);
        const cg::Point center{static_cast<double>(m_size.width) / 2, static_cast<double>(m_size.height) / 2};
        if (horizontally) {
            m_rootLayer->flipHorizontally(center);
        } else {
            m_rootLayer->flipVertically(center);
        }
        for (const auto& channel : allChannels()) {
            quietChannelWork(channel, [&] {
                if (horizontally) {
                    channel->canvas()->flipHorizontally(center);
                } else {
                    channel->canvas()->flipVertically(center);
                }
            });
        }
        registerRegistrationSwitch(false);
        um->endUndoGrouping();
    }
    // Mirroring is its own inverse.
    registerUndo([horizontally](Page& p) { p.flip(horizontally); });
    setActionName(horizontally ? "Flip Page Horizontally" : "Flip Page Vertically", false);
}

void Page::flipHorizontally() { flip(true); }

void Page::flipVertically() { flip(false); }

} // namespace qik
