/*
 * Passes an image through and, while the mask is on and present, multiplies it by the mask.
 * Rendering pulls from the inputs on demand, while changes travel the other way: an input reports
 * a rectangle and the node rebroadcasts it. Each change of wiring or of the switch is bracketed by
 * two broadcasts, so consumers learn of the area before and after it.
 */
#include "QuorvinImageCore/ImageOperations/MaskImageNode.hpp"

#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

namespace qic {

void MaskImageNode::setMaskTurnedOn(bool on) {
    broadcastOutputImageChange(outputImageExtent());
    m_isMaskTurnedOn = on;
    broadcastOutputImageChange(outputImageExtent());
}

void MaskImageNode::rewire(std::weak_ptr<ImageProvider>& slot, const std::shared_ptr<ImageProvider>& provider) {
    // An empty or expired slot locks to null, so setting null on it also ends here without a
    // broadcast.
    if (slot.lock() == provider) {
        return;
    }
    // The extent is read through the slot, so the old area must be announced before the slot
    // moves. The shared_from_this call below needs the node to be owned by a shared pointer, which
    // make() ensures.
    broadcastOutputImageChange(outputImageExtent());
    moveImageConsumer(shared_from_this(), slot, provider);
    broadcastOutputImageChange(outputImageExtent());
}

void MaskImageNode::setInputImageProvider(const std::shared_ptr<ImageProvider>& provider) {
    rewire(m_inputImageProvider, provider);
}

void MaskImageNode::setInputMaskProvider(const std::shared_ptr<ImageProvider>& provider) {
    rewire(m_inputMaskProvider, provider);
}

cg::Rect MaskImageNode::outputImageExtent() const {
    const auto image = m_inputImageProvider.lock();
    return image ? image->outputImageExtent() : cg::Rect::null();
}

Image MaskImageNode::outputImage(const RenderContext& context) const {
    const auto imageProvider = m_inputImageProvider.lock();
    if (!imageProvider) {
        return Image::emptyMask();
    }
    const Image image = imageProvider->outputImage(context);
    if (m_isMaskTurnedOn) {
        if (const auto maskProvider = m_inputMaskProvider.lock()) {
            return masked(image, maskProvider->outputImage(context));
        }
    }
    return image;
}

void MaskImageNode::invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) {
    const auto imageProvider = m_inputImageProvider.lock();
    if (!imageProvider) {
        return;
    }
    // The image input is tested first, so a provider wired to both inputs has its change forwarded
    // unclipped.
    if (&sender == imageProvider.get()) {
        broadcastOutputImageChange(rect);
        return;
    }
    if (&sender == m_inputMaskProvider.lock().get()) {
        broadcastOutputImageChange(rect.intersection(imageProvider->outputImageExtent()));
        return;
    }
    QTK_FATAL(qtk::typeName(*this) + " does not listen to changes of this sender " + qtk::typeName(sender) + ".");
}

} // namespace qic
