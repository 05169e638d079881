// ImageViewAuxiliaryInfoHost: what the canvas view reports to the bar below it (zoom, the
// pointer's page position, the colour under it, the pixel grid's state and how the selection
// is shown), and SelectionDisplayType, the ways the selection can be shown. The canvas holds
// its host weakly and calls it on the main thread: every report when the host is set, then
// each as it changes.
#pragma once

#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <cstdint>
#include <optional>
#include <utility>

namespace corvalo {

class CanvasView;

// Raw values are the form kept in the restorable state.
enum class SelectionDisplayType : std::int64_t { marchingAnts = 0, colorOverlay = 1, hidden = 2 };
// None for anything but 0, 1 or 2.
[[nodiscard]] std::optional<SelectionDisplayType> selectionDisplayType(std::int64_t rawValue);

// Where a zoom factor sits on a logarithmic slider: 0 at 1, 1 at 64, −5/6 at 1/32.
[[nodiscard]] double sliderZoomFactor(double zoomFactor);

class ImageViewAuxiliaryInfoHost {
public:
    using PagePosition = std::pair<std::int64_t, std::int64_t>;

    virtual ~ImageViewAuxiliaryInfoHost() = default;

    // The canvas the host reports for, held weakly; the canvas view never sets it.
    [[nodiscard]] virtual CanvasView* imageView() const = 0;
    virtual void setImageView(CanvasView* view) = 0;
    virtual void showZoomFactor(double zoomFactor) = 0;
    // Page pixels, rounded down; none when the pointer is not over the canvas.
    virtual void showMousePosition(std::optional<PagePosition> position) = 0;
    // The focused item's colour under the pointer (premultiplied working values), or none.
    virtual void showColor(std::optional<qic::PixelRGBA32> color) = 0;
    virtual void showPixelGridState(bool showing) = 0;
    virtual void showSelectionDisplayType(SelectionDisplayType type) = 0;
};

} // namespace corvalo
