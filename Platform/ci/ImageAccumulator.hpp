// ImageAccumulator: a writable raster that images are rendered into rectangle by rectangle,
// readable at any time as an image placed at its extent. Used by one thread at a time.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>

namespace ci {

class Surface;

class ImageAccumulator {
public:
    // None for an empty or infinite extent or when the memory cannot be had. The extent is
    // made integral; the pixels start transparent.
    [[nodiscard]] static std::shared_ptr<ImageAccumulator> make(const cg::Rect& extent, Format format);

    [[nodiscard]] cg::Rect extent() const { return m_extent; }
    [[nodiscard]] Format format() const { return m_format; }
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

    ImageAccumulator(const cg::Rect& extent, Format format, std::shared_ptr<Surface> surface);

private:
    cg::Rect m_extent;
    Format m_format;
    std::shared_ptr<Surface> m_surface;
    Image m_image;
};

} // namespace ci
