/*
 * Keeps the links along which changes travel from a provider to its consumers. Consumers are
 * matched by object address, so a box whose object is gone matches no live consumer. Broadcasts
 * walk a copy of the list, and rewiring updates both providers' lists and the consumer's slot.
 */
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace qic {

void ImageProvider::addImageConsumer(const std::shared_ptr<ImageConsumer>& consumer) {
    const bool present = std::any_of(m_imageConsumers.begin(), m_imageConsumers.end(),
                                     [&](const auto& box) { return box.value().get() == consumer.get(); });
    if (!present) {
        m_imageConsumers.emplace_back(consumer);
    }
}

void ImageProvider::removeImageConsumer(const ImageConsumer& consumer) {
    std::erase_if(m_imageConsumers, [&](const auto& box) { return box.value().get() == &consumer; });
}

void ImageProvider::broadcastOutputImageChange(const cg::Rect& rect) {
    if (!m_isBroadcastingImageChanges) {
        return;
    }
    const auto tell = [&](std::span<const qtk::Weak<ImageConsumer>> recipients) {
        for (const auto& box : recipients) {
            // The strong reference keeps the consumer alive until its handler returns.
            if (const auto consumer = box.value()) {
                consumer->invalidateInputImage(*this, rect);
            }
        }
    };
    // The list as it is now. A node has a few consumers, and every sample of a stroke climbs
    // the whole graph: those few are copied where no allocation is needed.
    constexpr std::size_t kFewConsumers = 4;
    if (m_imageConsumers.size() <= kFewConsumers) {
        std::array<qtk::Weak<ImageConsumer>, kFewConsumers> few;
        const auto end = std::copy(m_imageConsumers.begin(), m_imageConsumers.end(), few.begin());
        // The span ends where the copy did: with three consumers the empty fourth box is not
        // visited.
        tell({few.begin(), end});
        return;
    }
    const ConsumerList recipients = m_imageConsumers;
    tell(recipients);
}

void moveImageConsumer(const std::shared_ptr<ImageConsumer>& consumer, std::weak_ptr<ImageProvider>& slot,
                       const std::shared_ptr<ImageProvider>& provider) {
    // Leaving comes before joining for the case where both providers are the same: A in [A, B] is
    // removed, then appended, giving [B, A]. Joining first would find A present, and the removal
    // would then drop it.
    if (const std::shared_ptr<ImageProvider> old = slot.lock()) {
        old->removeImageConsumer(*consumer);
    }
    slot = provider;
    if (provider) {
        provider->addImageConsumer(consumer);
    }
}

} // namespace qic
