/*
 * Turns and mirrors a whole page: the layer tree through the root layer first, then the canvas of
 * each channel. rotateContents and flip do that work and register the command that repeats it;
 * while undoing they leave the pixels alone, since the canvases' own recorded steps turn them
 * back. rotateOrthogonally and rotate call rotateContents, then bring the result back to the page
 * origin with moveContents before setting a new size. The action name is set after the inner
 * steps, which name themselves.
 */
#include "QuorvinImageKit/Page/PageRotation.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageGeometry_p.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qik {

// Undoing a turn of 30 calls this with -30, which turns nothing and registers 30 again. Redo then
// arrives with isUndoing false and turns the canvases by 30 afresh.
void rotateContents(Page& page, double angle, cg::Point anchorPoint) {
    fnd::UndoManager* um = page.undoManager();
    const bool undoing = um->isUndoing();
    const fnd::UndoGroup group(um);
    if (!undoing) {
        // Registered as a pair around the turns, so the undo entries of layers and channels lie
        // between the two.
        detail::registerRegistrationSwitch(page, true);
        page.rootLayer()->rotate(angle, anchorPoint);
        for (const auto& channel : detail::allChannels(page)) {
            detail::quietChannelWork(page, channel, [&] { channel->canvas()->rotate(angle, anchorPoint); });
        }
        detail::registerRegistrationSwitch(page, false);
    }
    // Called while undoing, the opposite turn only registers this one again for redo.
    page.registerUndo([angle, anchorPoint](Page& p) { rotateContents(p, -angle, anchorPoint); });
    // Also when redoing, which turns the canvases again and they name their own turns.
    if (!undoing) {
        page.setActionName("Rotate Page", false);
    }
}

void rotateOrthogonally(Page& page, double angle) {
    // Compared exactly, so 0 and 360 are refused as well as 89.999.
    static constexpr std::array<double, 6> accepted{-270, -180, -90, 90, 180, 270};
    if (std::find(accepted.begin(), accepted.end(), angle) == accepted.end()) {
        QTK_FATAL("Internal inconsistency: a page turns only by a multiple of 90 degrees.");
    }
    const fnd::UndoGroup group(page.undoManager());
    rotateContents(page, angle, {0, 0});
    // Both sides are read before setSize swaps them, because the shifts below need the old ones.
    const std::int64_t w = page.size().width;
    const std::int64_t h = page.size().height;
    // A 300 x 200 page turned by 90 about its corner covers x -200 to 0 and y 0 to 300. Moving it
    // right by h = 200 brings it to the origin of the new 200 x 300 page.
    if (angle == 90 || angle == -270) {
        moveContents(page, h, 0);
        page.setSize({h, w});
    } else if (angle == 180 || angle == -180) {
        moveContents(page, w, h);
    } else {
        // Here the turned page covers x 0 to h and y -w to 0, so it only has to come down by w.
        moveContents(page, 0, w);
        page.setSize({h, w});
    }
    page.setActionName("Rotate Page", true);
}

void rotate(Page& page, double angle, bool adjustPageSize) {
    const double w = static_cast<double>(page.size().width);
    const double h = static_cast<double>(page.size().height);
    const cg::Point center{w / 2, h / 2};
    rotateContents(page, angle, center);
    if (!adjustPageSize) {
        return;
    }
    PixelBufferTransformAffine turn = PixelBufferTransformAffine::identity();
    turn.rotate(angle, center);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const cg::Point corner : {cg::Point{0, 0}, cg::Point{w, 0}, cg::Point{w, h}, cg::Point{0, h}}) {
        // A quarter turn leaves corners a rounding error off whole pixels (cos 90° is 6e-17),
        // which the integral bounds would grow into a whole extra row and column.
        const auto snapped = [](double v) {
            const double whole = std::round(v);
            return std::abs(v - whole) < 1e-6 ? whole : v;
        };
        const cg::Point turned = cg::apply(turn.transform(), corner);
        const cg::Point p{snapped(turned.x), snapped(turned.y)};
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // For 300 x 200 turned by 90 about (150, 100) the corners span x 50 to 250 and y -50 to 250,
    // so the contents move by (-50, 50) and the page becomes 200 x 300.
    const cg::Rect bounds = cg::Rect{minX, minY, maxX - minX, maxY - minY}.integral();
    // Outside the turn's own group but inside the same event: each records its own undo.
    moveContents(page, static_cast<std::int64_t>(std::trunc(-bounds.minX())),
                 static_cast<std::int64_t>(std::trunc(-bounds.minY())));
    page.setSize(qic::IntegralSize(bounds.size));
    // The canvases' moves named the step after themselves.
    page.setActionName("Rotate Page", true);
}

namespace {

void flip(Page& page, bool horizontally) {
    fnd::UndoManager* um = page.undoManager();
    if (!um->isUndoing()) {
        const fnd::UndoGroup group(um);
        detail::registerRegistrationSwitch(page, true);
        // The undo entry below keeps only the direction, so a redo takes the centre from the page
        // size it finds.
        const cg::Point center{static_cast<double>(page.size().width) / 2, static_cast<double>(page.size().height) / 2};
        if (horizontally) {
            page.rootLayer()->flipHorizontally(center);
        } else {
            page.rootLayer()->flipVertically(center);
        }
        for (const auto& channel : detail::allChannels(page)) {
            detail::quietChannelWork(page, channel, [&] {
                if (horizontally) {
                    channel->canvas()->flipHorizontally(center);
                } else {
                    channel->canvas()->flipVertically(center);
                }
            });
        }
        detail::registerRegistrationSwitch(page, false);
    }
    // Mirroring is its own inverse.
    page.registerUndo([horizontally](Page& p) { flip(p, horizontally); });
    page.setActionName(horizontally ? "Flip Page Horizontally" : "Flip Page Vertically", false);
}

} // namespace

void flipHorizontally(Page& page) { flip(page, true); }

void flipVertically(Page& page) { flip(page, false); }

} // namespace qik
