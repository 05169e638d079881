// StaticImageProvider: a provider of one fixed image, whatever the context asks. Setting
// the image announces both the old and the new extent. Main thread, like all wiring.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

namespace qic {

class StaticImageProvider : public ImageProvider {
public:
    explicit StaticImageProvider(Image image) : m_image(std::move(image)) {}

    [[nodiscard]] const Image& image() const { return m_image; }
    // Broadcasts the old extent, stores, then broadcasts the new extent (no comparison).
    virtual void setImage(Image image);

    [[nodiscard]] cg::Rect outputImageExtent() const override { return m_image.extent(); }
    [[nodiscard]] Image outputImage(const RenderContext& context) const override;

private:
    Image m_image;
};

} // namespace qic
