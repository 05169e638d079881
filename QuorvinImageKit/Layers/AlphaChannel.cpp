/*
 * Ties a channel to its mask canvas and to an undo manager. make() finishes what the constructor
 * cannot, binding the canvas and observing the channel's own undo manager, and setCanvas repeats
 * the binding for each new canvas. From then on the canvas's image changes arrive in
 * invalidateInputImage and go on to the channel's consumers, while undo notices become change
 * counts that the page receives later, on the main queue.
 */
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/ChangeReporting/UndoReporting.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

namespace qik {

namespace {
fnd::NotificationCenter& alphaCenter() { return fnd::NotificationCenter::defaultCenter(); }
constexpr std::string_view kMaskSuffix = "- Mask";
} // namespace

// The canvas is not bound yet: setUpCanvas needs shared_from_this(), which works only once make()
// holds the channel in a shared_ptr.
AlphaChannel::AlphaChannel()
    : m_identifier(newIdentifier()), m_undoManager(std::make_unique<fnd::UndoManager>()),
      m_canvas(PaintableMaskCanvas::make()) {
    m_canvas->setTitle("AlphaChannel canvas");
}

std::shared_ptr<AlphaChannel> AlphaChannel::make() {
    auto channel = std::shared_ptr<AlphaChannel>(new AlphaChannel);
    channel->setUpCanvas();
    std::weak_ptr<AlphaChannel> weak = channel;
    // The handler holds the channel weakly, so observing does not keep it alive. The last argument
    // is the key by which the destructor removes the observer.
    alphaCenter().addObserver(
        {}, channel->m_undoManager.get(),
        [weak](const fnd::Notification& n) {
            if (const auto changeType = undoChangeKind(n.name)) {
                if (auto self = weak.lock()) {
                    self->undoManagerDidChange(n, *changeType);
                }
            }
        },
        channel.get());
    return channel;
}

AlphaChannel::~AlphaChannel() { alphaCenter().removeObserver(this); }

std::shared_ptr<AlphaChannel> AlphaChannel::copy() const {
    auto channel = make();
    {
        // Silencing the copy's own manager is enough, because a new channel starts with
        // usesGlobalUndoManager false and so setLocks and setCanvas record there.
        const fnd::UndoRegistrationOff quiet(*channel->m_undoManager);
        channel->setIdentifier(m_identifier);
        channel->setTitle(m_title);
        channel->setLocks(m_locks);
        channel->setContentType(m_contentType);
        channel->setBackgroundColor(backgroundColor());
        channel->setCanvas(std::static_pointer_cast<PaintableMaskCanvas>(m_canvas->copy()));
    }
    return channel;
}

void AlphaChannel::setUpCanvas() {
    m_canvas->setOwner(shared_from_this());
    m_canvas->setPage(layerPage());
    m_canvas->setIdentifier(m_identifier + std::string(kMaskSuffix));
    m_canvas->addImageConsumer(shared_from_this());
}

void AlphaChannel::undoManagerDidChange(const fnd::Notification& notification, int changeType) {
    const auto reported = reportableUndoChange(notification, undoManager(), changeType);
    if (!reported) {
        return;
    }
    const bool discardable = *reported;
    std::weak_ptr<AlphaChannel> weak = weak_from_this();
    // The page is looked up when the block runs, not now: a channel that has died or left its page
    // by then reports nothing.
    dispatch::mainQueue()->async([weak, changeType, discardable] {
        auto self = weak.lock();
        if (auto page = self ? self->layerPage() : nullptr) {
            page->updateDocumentChangeCount(*self, changeType, discardable);
        }
    });
}

void AlphaChannel::setPage(const std::shared_ptr<LayerPage>& page) {
    const auto old = m_page.lock();
    m_page = page;
    if (old != page) {
        m_canvas->setPage(page);
    }
}

void AlphaChannel::setIdentifier(std::string identifier) {
    m_identifier = std::move(identifier);
    m_canvas->setIdentifier(m_identifier + std::string(kMaskSuffix));
}

void AlphaChannel::setLocks(EditingLocks locks) {
    const ActionName name{locks.isEmpty() ? "Unlock Selection" : "Lock Selection", localizedString,
                          ActionNaming::outsideUndoAndRedo};
    if (setProperty(*this, m_locks, locks, &AlphaChannel::setLocks, {undoManager(), name, true})) {
        alphaCenter().post(editingLocksDidChangeNotification, dynamic_cast<const void*>(this));
    }
}

void AlphaChannel::setUsesGlobalUndoManager(bool uses) {
    m_usesGlobalUndoManager = uses;
    if (uses) {
        // undoManager() no longer returns this manager once the flag is set, so its old actions
        // could not be reached through it.
        m_undoManager->removeAllActions();
    }
}

fnd::UndoManager* AlphaChannel::undoManager() const {
    if (!m_usesGlobalUndoManager) {
        return m_undoManager.get();
    }
    const auto page = m_page.lock();
    // Null while the page's manager is chosen but there is no page; callers have to check, as
    // setCanvas does.
    return page ? page->undoManager() : nullptr;
}

void AlphaChannel::setCanvas(std::shared_ptr<PaintableMaskCanvas> canvas) {
    if (!canvas || canvas == m_canvas) {
        return;
    }
    std::shared_ptr<PaintableMaskCanvas> previous = m_canvas;
    // Must come before the old canvas loses its page, since without one the extent sent is null.
    // Going from canvas A to B, consumers hear of A's area here and of B's at the end.
    broadcastOutputImageChange(previous->page() ? previous->outputImageExtent() : cg::Rect::null());
    // Without this, a later change of the old canvas would still arrive in invalidateInputImage
    // and hit QTK_FATAL, as it is no longer m_canvas.
    previous->removeImageConsumer(*this);
    previous->setOwner(nullptr);
    previous->setPage(nullptr);
    m_canvas = std::move(canvas);
    setUpCanvas();
    if (auto* um = undoManager()) {
        // The action holds the old canvas strongly, so it lives as long as the action does.
        // Undoing runs setCanvas again, which registers the step back to the newer canvas.
        um->registerUndo<AlphaChannel>(shared_from_this(), [previous](AlphaChannel& c) { c.setCanvas(previous); });
    }
    broadcastOutputImageChange(m_canvas->page() ? m_canvas->outputImageExtent() : cg::Rect::null());
    fnd::UserInfo info;
    info["oldCanvas"] = previous;
    info["newCanvas"] = m_canvas;
    alphaCenter().post(canvasDidChangeNotification, dynamic_cast<const void*>(this), std::move(info));
}

bool AlphaChannel::canBeFlipped() const {
    // Asks the canvas's locks, not the channel's m_locks; either of the two locks is enough to
    // refuse.
    return !m_canvas->locks().containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
}

cg::Rect AlphaChannel::outputImageExtent() const {
    return m_canvas->page() ? m_canvas->outputImageExtent() : cg::Rect::null();
}

qic::Image AlphaChannel::outputImage(const qic::RenderContext& context) const { return m_canvas->outputImage(context); }

void AlphaChannel::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    if (&sender != static_cast<qic::ImageProvider*>(m_canvas.get())) {
        QTK_FATAL("AlphaChannel does not listen to changes of sender " + qtk::typeName(sender) + ".");
    }
    broadcastOutputImageChange(rect);
}

} // namespace qik
