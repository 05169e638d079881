/*
 * Forwards extent and image requests to the held provider, and that provider's invalidations to
 * the node's own consumers. Replacing the provider moves the registration along with it.
 */
#include "QuorvinImageCore/ImageGraph/WeakContainerNode.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

namespace qic {

void WeakContainerNode::setImageProvider(std::shared_ptr<ImageProvider> provider) {
    // Setting the provider already held neither registers again nor announces anything.
    const bool changed = provider != m_imageProvider;
    if (changed && m_imageProvider) {
        // Announced while the old provider is still held, so a consumer that asks during the
        // broadcast gets the old output.
        broadcastOutputImageChange(m_imageProvider->outputImageExtent());
        m_imageProvider->removeImageConsumer(*this);
    }
    m_imageProvider = std::move(provider);
    if (changed && m_imageProvider) {
        m_imageProvider->addImageConsumer(shared_from_this());
        broadcastOutputImageChange(m_imageProvider->outputImageExtent());
    }
}

cg::Rect WeakContainerNode::outputImageExtent() const {
    return m_imageProvider ? m_imageProvider->outputImageExtent() : cg::Rect::null();
}

Image WeakContainerNode::outputImage(const RenderContext& context) const {
    return m_imageProvider ? m_imageProvider->outputImage(context) : Image::empty();
}

void WeakContainerNode::invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) {
    // Compared by identity; with no provider held, every sender is fatal.
    if (&sender != m_imageProvider.get()) {
        QTK_FATAL("WeakContainerNode is not listening to sender of type " + qtk::typeName(sender) + ".");
    }
    broadcastOutputImageChange(rect);
}

} // namespace qic
