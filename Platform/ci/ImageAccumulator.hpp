// ImageAccumulator: a writable raster that images are rendered into rectangle by rectangle,
// readable at any time as an image placed at its extent. Used by one thread at a time.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>

namespace ci {

class Surface;
class Context;

class ImageAccumulator {
public:
    // None for an empty or infinite extent or when the memory cannot be had. The extent is
    // made integral; the pixels start transparent. With a colour space the pixels are kept
    // in it: renders convert into it and the image converts back to the working space.
    [[nodiscard]] static std::shared_ptr<ImageAccumulator>
    make(const cg::Rect& extent, Format format, const std::optional<cg::ColorSpace>& colorSpace = std::nullopt);

    [[nodiscard]] cg::Rect extent() const { return m_extent; }
    [[nodiscard]] Format format() const { return m_format; }
    [[nodiscard]] const std::optional<cg::ColorSpace>& colorSpace() const { return m_colorSpace; }
    // The pixels (rows from the top down), for direct access under the surface's lock.
    [[nodiscard]] const std::shared_ptr<Surface>& surface() const { return m_surface; }
    // The content as an image with the accumulator's extent. It is live, as the surface
    // images are: a render of it reads the content of that moment, so an image handed out
    // shows later setImage calls. Rendering it into this accumulator (accumulating) reads the
    // content from before that render.
    [[nodiscard]] Image image() const;
    // Renders the image over the whole extent.
    void setImage(const Image& image);
    // Renders the part of the image inside the dirty rectangle (made integral); pixels
    // outside keep their values. Errors of the render are thrown; the content is then
    // undefined inside the rectangle only.
    void setImage(const Image& image, const cg::Rect& dirtyRect);
    void clear();

    ImageAccumulator(const cg::Rect& extent, Format format, std::shared_ptr<Surface> surface,
                     const std::optional<cg::ColorSpace>& colorSpace);

private:
    cg::Rect m_extent;
    Format m_format;
    std::shared_ptr<Surface> m_surface;
    std::optional<cg::ColorSpace> m_colorSpace;
    std::shared_ptr<const Context> m_context; // with the output colour space, when there is one
    Image m_image;
};

} // namespace ci
