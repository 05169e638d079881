// ImageKitView: what a tool asks of the view it works in. View coordinates run y upwards
// from the view's bottom-left corner; page coordinates are page pixels from the page's
// top-left corner, y downwards. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

namespace qik {

class ImageKitView {
public:
    virtual ~ImageKitView() = default;

    [[nodiscard]] virtual cg::Point convertPointToPage(const cg::Point& viewPoint) const = 0;
    [[nodiscard]] virtual cg::Point convertPointFromPage(const cg::Point& pagePoint) const = 0;
    [[nodiscard]] virtual cg::Rect convertRectToPage(const cg::Rect& viewRect) const = 0;
    [[nodiscard]] virtual cg::Rect convertRectFromPage(const cg::Rect& pageRect) const = 0;
    // Device pixels per page pixel.
    [[nodiscard]] virtual double zoomFactor() const = 0;
};

} // namespace qik
