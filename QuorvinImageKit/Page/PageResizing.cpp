#include "QuorvinImageKit/Page/PageResizing.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageGeometry_p.hpp"

#include <cmath>

namespace qik {

namespace {

void checkSize(qic::IntegralSize size) {
    if (size.width < 1 || size.height < 1 || size.width > Page::maxSize.width || size.height > Page::maxSize.height) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
}

void switchRegistration(fnd::UndoManager* um, bool enable) {
    if (!um) {
        return;
    }
    if (enable) {
        um->enableUndoRegistration();
    } else {
        um->disableUndoRegistration();
    }
}

} // namespace

namespace detail {

std::vector<std::shared_ptr<AlphaChannel>> allChannels(const Page& page) {
    std::vector<std::shared_ptr<AlphaChannel>> channels{page.selectionMask()};
    channels.insert(channels.end(), page.savedSelectionMasks().begin(), page.savedSelectionMasks().end());
    return channels;
}

void registerRegistrationSwitch(Page& page, bool enable) {
    page.registerUndo([enable](Page& p) { switchRegistration(p.undoManager(), enable); });
}

void quietChannelWork(Page& page, const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work) {
    // The switches look the channel's undo manager up when they run: by then the channel
    // records into its own one again.
    auto switchChannel = [weak = std::weak_ptr<AlphaChannel>(channel)](bool enable) {
        return [weak, enable](Page&) {
            if (auto c = weak.lock()) {
                switchRegistration(c->undoManager(), enable);
            }
        };
    };
    channel->setUsesGlobalUndoManager(true);
    page.registerUndo(switchChannel(true));
    try {
        work();
    } catch (...) {
        // Pair the switches so that taking the step back stays balanced.
        page.registerUndo(switchChannel(false));
        channel->setUsesGlobalUndoManager(false);
        throw;
    }
    page.registerUndo(switchChannel(false));
    channel->setUsesGlobalUndoManager(false);
}

void registerRouting(Page& page, const std::shared_ptr<AlphaChannel>& channel, bool usesGlobal) {
    page.registerUndo([weak = std::weak_ptr<AlphaChannel>(channel), usesGlobal](Page& p) {
        if (auto c = weak.lock()) {
            c->setUsesGlobalUndoManager(usesGlobal);
            detail::registerRouting(p, c, !usesGlobal);
        }
    });
}

void routedChannelWork(Page& page, const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work) {
    detail::registerRouting(page, channel, false);
    channel->setUsesGlobalUndoManager(true);
    try {
        work();
    } catch (...) {
        channel->setUsesGlobalUndoManager(false);
        detail::registerRouting(page, channel, true);
        throw;
    }
    channel->setUsesGlobalUndoManager(false);
    detail::registerRouting(page, channel, true);
}

} // namespace detail

void resizeImage(Page& page, qic::IntegralSize size, double resolution, PixelBufferTransformAffine::Quality quality) {
    checkSize(size);
    if (!(resolution >= Page::minResolution && resolution <= Page::maxResolution)) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    fnd::UndoManager* um = page.undoManager();
    const bool unchanged = size == page.size() && resolution == page.resolution();
    if (!um->isUndoing() && !unchanged) {
        const cg::Size from = page.size().cgSize();
        const cg::Size to = size.cgSize();
        fnd::UndoGroup group(um);
        // What the failed canvases named must not outlive them.
        const std::string name = um->currentActionName();
        detail::registerRegistrationSwitch(page, true);
        bool layersDone = false;
        try {
            page.rootLayer()->resizeCanvases(from, to, quality);
            page.setResolution(resolution);
            page.setSize(size);
            detail::registerRegistrationSwitch(page, false);
            layersDone = true;
            for (const auto& channel : detail::allChannels(page)) {
                detail::quietChannelWork(page, channel, [&] { channel->canvas()->resizeImage(from, to, quality); });
            }
        } catch (...) {
            if (!layersDone) {
                detail::registerRegistrationSwitch(page, false);
            }
            // Canvases, resolution, size and channels go back as they were, without a trace.
            group.endAndRevert();
            um->setActionName(name);
            throw;
        }
    }
    page.registerUndo([size, resolution, quality](Page& p) {
        try {
            resizeImage(p, size, resolution, quality);
        } catch (...) {
            // A redo that cannot be done again changes nothing.
        }
    });
    // A redo runs the command again, and the canvases name their own parts of it.
    if (!um->isUndoing()) {
        page.setActionName("Resize Image", false);
    }
}

void resizeCanvas(Page& page, qic::IntegralSize size, Anchor anchor) {
    checkSize(size);
    {
        const fnd::UndoGroup group(page.undoManager());
        const std::int64_t dw = size.width - page.size().width;
        const std::int64_t dh = size.height - page.size().height;
        page.setSize(size);
        // The anchors run row by row through a 3 × 3 grid: left, middle, right; top, middle, bottom.
        const int column = static_cast<int>(anchor) % 3;
        const int row = static_cast<int>(anchor) / 3;
        auto share = [](int place, std::int64_t delta) { return place == 0 ? 0 : place == 1 ? delta / 2 : delta; };
        const std::int64_t x = share(column, dw);
        const std::int64_t y = share(row, dh);
        moveContents(page, x, y);
    }
    page.setActionName("Expand Canvas", true);
}

void moveContents(Page& page, std::int64_t deltaX, std::int64_t deltaY) {
    // The canvases name their moves even with registration off; the step being built
    // (a command, or an undo or redo replaying one) keeps its own name.
    const fnd::UndoGroup group(page.undoManager());
    const std::string name = page.undoManager()->currentActionName();
    page.undoManager()->disableUndoRegistration();
    page.rootLayer()->layerMask()->move(deltaX, deltaY);
    for (const auto& layer : page.rootLayer()->layers()) {
        layer->move(deltaX, deltaY);
    }
    page.selectionMask()->setUsesGlobalUndoManager(true);
    page.selectionMask()->canvas()->move(deltaX, deltaY);
    for (const auto& saved : page.savedSelectionMasks()) {
        saved->setUsesGlobalUndoManager(true);
        saved->canvas()->move(deltaX, deltaY);
        saved->setUsesGlobalUndoManager(false);
    }
    page.selectionMask()->setUsesGlobalUndoManager(false);
    page.undoManager()->enableUndoRegistration();
    page.undoManager()->setActionName(name);
    // A translation is exactly reversible: one opposite move undoes every canvas.
    page.registerUndo([deltaX, deltaY](Page& p) { moveContents(p, -deltaX, -deltaY); });
}

} // namespace qik
