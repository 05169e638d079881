// MaskImageNode: shows its image input through the mask from its mask input (a layer's
// content through the layer mask). The mask never changes the extent, which is the image
// input's. Both inputs are held weakly (the graph's owner keeps them alive); setting one
// unregisters from the old input and registers with the new one, announcing the extent
// before and after. Changes of the mask are forwarded clipped to the image's extent, also
// while the mask is turned off.
//
// Made with make(). Main thread; outputImage() and outputImageExtent() may also be read
// while a cache node renders, and then only read fields.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <memory>

namespace qic {

class MaskImageNode final : public ImageNode, public std::enable_shared_from_this<MaskImageNode> {
public:
    [[nodiscard]] static std::shared_ptr<MaskImageNode> make() {
        return std::shared_ptr<MaskImageNode>(new MaskImageNode);
    }

    [[nodiscard]] bool isMaskTurnedOn() const { return m_isMaskTurnedOn; }
    // Broadcasts the extent before and after, on every call.
    void setMaskTurnedOn(bool on);

    [[nodiscard]] std::shared_ptr<ImageProvider> inputImageProvider() const { return m_inputImageProvider.lock(); }
    void setInputImageProvider(const std::shared_ptr<ImageProvider>& provider);
    [[nodiscard]] std::shared_ptr<ImageProvider> inputMaskProvider() const { return m_inputMaskProvider.lock(); }
    void setInputMaskProvider(const std::shared_ptr<ImageProvider>& provider);

    // The image input's extent, or the null rectangle without one.
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // The white mask without an image input. The image input must not deliver a mask and
    // the mask input must deliver one (fatal otherwise).
    [[nodiscard]] Image outputImage(const RenderContext& context) const override;
    void invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) override;

private:
    MaskImageNode() = default;
    void rewire(std::weak_ptr<ImageProvider>& slot, const std::shared_ptr<ImageProvider>& provider);

    bool m_isMaskTurnedOn = true;
    std::weak_ptr<ImageProvider> m_inputImageProvider;
    std::weak_ptr<ImageProvider> m_inputMaskProvider;
};

} // namespace qic
