/*
 * Serves one stored image and tells consumers when it is replaced.
 */
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"

namespace qic {

void StaticImageProvider::setImage(Image image) {
    // Has to come before the store, which loses the old extent.
    broadcastOutputImageChange(m_image.extent());
    m_image = std::move(image);
    broadcastOutputImageChange(m_image.extent());
}

Image StaticImageProvider::outputImage(const RenderContext&) const { return m_image; }

} // namespace qic
