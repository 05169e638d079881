// CanvasDisplayImage: the canvas view's display-space copy of the image it shows. Each
// rectangle the page's cache announces is rendered once from the published picture and
// converted from the page's colour space to the display's, so a paint only copies pixels.
// Device spaces and equal spaces pass unconverted; a grey page converts through its grey
// profile. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/ColorTransform.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace corvalo {

class CanvasDisplayImage {
public:
    // Drops the copy: width × height transparent pixels, to be converted from source to
    // display. A size under one pixel a side leaves no copy.
    void reset(int width, int height, const cg::ColorSpace& source, const cg::ColorSpace& display);
    // The bytes of a copy of a page of this size: a block of it reserved ahead (see
    // ci::reserveZeroedLargeBlock) is taken by the reset.
    [[nodiscard]] static std::size_t bytesOfCopy(std::int64_t width, std::int64_t height);
    // Renders rect of image (page pixels, as the page's image counts them: from the origin,
    // y down the rows) into the copy and converts it. False when nothing was written.
    bool update(const ci::Image& image, const cg::Rect& rect);
    // Whether the last update wrote every band of its rectangle.
    [[nodiscard]] bool lastUpdateCompleted() const { return m_lastUpdateCompleted; }
    // Whether no update has written to the copy since the last reset: it is all transparent,
    // and better not read (fresh pages read before their first write are mapped to the zero
    // page, and the first copy then takes them one small page at a time).
    [[nodiscard]] bool isBlank() const { return m_isBlank; }

    // A colour of the page's space as the display shows it (alpha kept); each colour is
    // converted once per pair of spaces.
    [[nodiscard]] QColor displayColor(const QColor& pageColor) const;

    // Top row first, premultiplied RGBA in the display's space.
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] bool converts() const { return m_transform.has_value(); }
    // Pixels converted since the last reset.
    [[nodiscard]] std::int64_t convertedPixels() const { return m_convertedPixels; }

private:
    QImage m_image;
    bool m_grey = false;
    std::optional<cg::ColorTransform> m_transform;
    std::vector<std::byte> m_greyBand;
    std::int64_t m_convertedPixels = 0;
    bool m_lastUpdateCompleted = false;
    bool m_isBlank = true;
    mutable std::map<QRgb, QRgb> m_displayColors;
};

} // namespace corvalo
