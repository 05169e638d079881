// WeakContainerNode: a node that shows its one provider unchanged and passes its
// invalidations on. It keeps the provider alive; the provider holds it weakly. Setting the
// provider unregisters from the old one and registers with the new one, announcing each
// one's extent. An invalidation from anything but the held provider is a wiring error.
//
// Made with make() (it registers itself through a shared_ptr). Main thread; outputImage()
// and outputImageExtent() may also be read while a cache node renders.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <memory>

namespace qic {

class WeakContainerNode final : public ImageNode, public std::enable_shared_from_this<WeakContainerNode> {
public:
    [[nodiscard]] static std::shared_ptr<WeakContainerNode> make() {
        return std::shared_ptr<WeakContainerNode>(new WeakContainerNode);
    }

    [[nodiscard]] const std::shared_ptr<ImageProvider>& imageProvider() const { return m_imageProvider; }
    void setImageProvider(std::shared_ptr<ImageProvider> provider);

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] Image outputImage(const RenderContext& context) const override;
    void invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) override;

private:
    WeakContainerNode() = default;

    std::shared_ptr<ImageProvider> m_imageProvider;
};

} // namespace qic
