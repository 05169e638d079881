#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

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

std::vector<std::shared_ptr<AlphaChannel>> Page::allChannels() const {
    std::vector<std::shared_ptr<AlphaChannel>> channels{m_selectionMask};
    channels.insert(channels.end(), m_savedSelectionMasks.begin(), m_savedSelectionMasks.end());
    return channels;
}

void Page::registerRegistrationSwitch(bool enable) {
    registerUndo([enable](Page& p) { switchRegistration(p.m_undoManager.get(), enable); });
}

void Page::quietChannelWork(const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work) {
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
    registerUndo(switchChannel(true));
    try {
        work();
    } catch (...) {
        // Pair the switches so that taking the step back stays balanced.
        registerUndo(switchChannel(false));
        channel->setUsesGlobalUndoManager(false);
        throw;
    }
    registerUndo(switchChannel(false));
    channel->setUsesGlobalUndoManager(false);
}

void Page::registerRouting(const std::shared_ptr<AlphaChannel>& channel, bool usesGlobal) {
    registerUndo([weak = std::weak_ptr<AlphaChannel>(channel), usesGlobal](Page& p) {
        if (auto c = weak.lock()) {
            c->setUsesGlobalUndoManager(usesGlobal);
            p.registerRouting(c, !usesGlobal);
        }
    });
}

void Page::routedChannelWork(const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work) {
    registerRouting(channel, false);
    channel->setUsesGlobalUndoManager(true);
    try {
        work();
    } catch (...) {
        channel->setUsesGlobalUndoManager(false);
        registerRouting(channel, true);
        throw;
    }
    channel->setUsesGlobalUndoManager(false);
    registerRouting(channel, true);
}

void Page::resizeImage(qic::IntegralSize size, double resolution, PixelBufferTransformAffine::Quality quality) {
    checkSize(size);
    if (!(resolution >= minResolution && resolution <= maxResolution)) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    fnd::UndoManager* um = m_undoManager.get();
    const bool unchanged = size == m_size && resolution == m_resolution;
    if (!um->isUndoing() && !unchanged) {
        const cg::Size from = m_size.cgSize();
        const cg::Size to = size.cgSize();
        um->beginUndoGrouping();
        // What the failed canvases named must not outlive them.
        const std::string name = um->currentActionName();
        registerRegistrationSwitch(true);
        bool layersDone = false;
        try {
            m_rootLayer->resizeCanvases(from, to, quality);
            setResolution(resolution);
            setSize(size);
            registerRegistrationSwitch(false);
            layersDone = true;
            for (const auto& channel : allChannels()) {
                quietChannelWork(channel, [&] { channel->canvas()->resizeImage(from, to, quality); });
            }
        } catch (...) {
            if (!layersDone) {
                registerRegistrationSwitch(false);
            }
            // Canvases, resolution, size and channels go back as they were, without a trace.
            um->endUndoGroupingAndRevert();
            um->setActionName(name);
            throw;
        }
        um->endUndoGrouping();
    }
    registerUndo([size, resolution, quality](Page& p) {
        try {
            p.resizeImage(size, resolution, quality);
        } catch (...) {
            // A redo that cannot be done again changes nothing.
        }
    });
    // A redo runs the command again, and the canvases name their own parts of it.
    if (!um->isUndoing()) {
        setActionName("Resize Image", false);
    }
}

void Page::resizeCanvas(qic::IntegralSize size, Anchor anchor) {
    checkSize(size);
    m_undoManager->beginUndoGrouping();
    const std::int64_t dw = size.width - m_size.width;
    const std::int64_t dh = size.height - m_size.height;
    setSize(size);
    // The anchors run row by row through a 3 × 3 grid: left, middle, right; top, middle, bottom.
    const int column = static_cast<int>(anchor) % 3;
    const int row = static_cast<int>(anchor) / 3;
    auto share = [](int place, std::int64_t delta) { return place == 0 ? 0 : place == 1 ? delta / 2 : delta; };
    const std::int64_t x = share(column, dw);
    const std::int64_t y = share(row, dh);
    moveContents(x, y);
    m_undoManager->endUndoGrouping();
    setActionName("Expand Canvas", true);
}

void Page::moveContents(std::int64_t deltaX, std::int64_t deltaY) {
    // The canvases name their moves even with registration off; the step being built
    // (a command, or an undo or redo replaying one) keeps its own name.
    m_undoManager->beginUndoGrouping();
    const std::string name = m_undoManager->currentActionName();
    m_undoManager->disableUndoRegistration();
    m_rootLayer->layerMask()->move(deltaX, deltaY);
    for (const auto& layer : m_rootLayer->layers()) {
        layer->move(deltaX, deltaY);
    }
    m_selectionMask->setUsesGlobalUndoManager(true);
    m_selectionMask->canvas()->move(deltaX, deltaY);
    for (const auto& saved : m_savedSelectionMasks) {
        saved->setUsesGlobalUndoManager(true);
        saved->canvas()->move(deltaX, deltaY);
        saved->setUsesGlobalUndoManager(false);
    }
    m_selectionMask->setUsesGlobalUndoManager(false);
    m_undoManager->enableUndoRegistration();
    m_undoManager->setActionName(name);
    // A translation is exactly reversible: one opposite move undoes every canvas.
    registerUndo([deltaX, deltaY](Page& p) { p.moveContents(-deltaX, -deltaY); });
    m_undoManager->endUndoGrouping();
}

} // namespace qik
