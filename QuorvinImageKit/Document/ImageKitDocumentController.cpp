/*
 * Queues one overlay-refresh notification per canvas view; merging by name and sender leaves one
 * per view when several requests arrive before the queue posts, and without views nothing is
 * queued.
 */
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

namespace qik {

void ImageKitDocumentController::setNeedsUpdateToolOverlay(Tool& /*tool*/) {
    for (ImageKitView* view : imageViews()) {
        fnd::Notification n;
        n.name = std::string(needsUpdateToolOverlayNotification);
        n.object = view;
        fnd::NotificationQueue::defaultQueue().enqueue(std::move(n), fnd::NotificationQueue::PostingStyle::asap,
                                                       fnd::NotificationQueue::onName |
                                                           fnd::NotificationQueue::onSender);
    }
}

} // namespace qik
