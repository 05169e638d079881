// BrushStrokeToolOverlay: the tool overlay that shows a brush stroke over its target canvas
// while the user drags and writes it into the canvas once, at the end. It owns the stroke,
// forwards the stroke's changed rectangles to the canvas as output changes (the canvas then
// composites overlayImage() into its output), and endStroke() writes the stroke's extent
// only and takes the overlay off the canvas.
//
// Kinds, by what the stroke does to the canvas: regular (the stroke blended over it),
// eraser (the canvas kept only where the stroke is not), generator (a generator's output
// shown under the stroke), filter (the canvas filtered under the stroke) and copy (a source
// image under the stroke).
//
// One overlay per canvas at a time; made with make…() on the main thread and held by the
// tool. The overlay holds the canvas weakly, the canvas holds the overlay weakly; going
// away without endStroke() takes the overlay off and writes nothing. Page coordinates.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Brushes/BrushStroke.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"

#include <memory>

namespace qik {

class PaintableCanvas;

class BrushStrokeToolOverlay : public ToolOverlayProtocol,
                               public BrushStrokeDelegte,
                               public std::enable_shared_from_this<BrushStrokeToolOverlay> {
public:
    enum class Kind { regular, eraser, generator, filter, copy };

    // None when the canvas already shows an overlay or no stroke can be made for the extent
    // and depth. `isMask`: the stroke is a grey mask (generator, filter, copy) rather than
    // colour.
    [[nodiscard]] static std::shared_ptr<BrushStrokeToolOverlay>
    makeRegular(const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas,
                const cg::Rect& extent, qic::BlendMode blendMode);
    [[nodiscard]] static std::shared_ptr<BrushStrokeToolOverlay>
    makeEraser(const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas,
               const cg::Rect& extent);
    // A generator filter, or one that takes the canvas as "inputImage" each time it is asked.
    [[nodiscard]] static std::shared_ptr<BrushStrokeToolOverlay>
    makeFiltering(Kind kind, const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas,
                  const cg::Rect& extent, std::shared_ptr<ci::Filter> filter, qic::BlendMode blendMode);
    [[nodiscard]] static std::shared_ptr<BrushStrokeToolOverlay>
    makeCopy(const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas, const cg::Rect& extent,
             qic::BlendMode blendMode, ci::Image sourceImage);
    ~BrushStrokeToolOverlay() override;
    BrushStrokeToolOverlay(const BrushStrokeToolOverlay&) = delete;
    BrushStrokeToolOverlay& operator=(const BrushStrokeToolOverlay&) = delete;

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] BrushStroke& brushStroke() { return *m_brushStroke; }
    [[nodiscard]] const BrushStroke& brushStroke() const { return *m_brushStroke; }
    [[nodiscard]] std::shared_ptr<PaintableCanvas> targetCanvas() const { return m_targetCanvas.lock(); }

    // Where the overlay changes the canvas's output: the stroke's extent within the page,
    // so that putting the overlay on and taking it off redraws the stroke, not the page. A
    // filter may read around each pixel it draws, so its overlay answers the whole page.
    [[nodiscard]] cg::Rect overlayExtent() const override;
    [[nodiscard]] const cg::Rect& toolOverlayExtent() const { return m_toolOverlayExtent; }
    [[nodiscard]] CoordinateSpace coordinateSpace() const override { return CoordinateSpace::page; }
    [[nodiscard]] ci::Image compositing(const ci::Image& image) const override { return overlayImage(image); }
    // The stroke's effect over the canvas content (page coordinates).
    [[nodiscard]] ci::Image overlayImage(const ci::Image& image) const;

    void brushStrokeDidChange(const BrushStrokeChange& change) override;

    // Writes the stroke into the canvas at the page's depth, over the stroke's extent only,
    // and takes the overlay off the canvas whatever happens. False (nothing written) when no
    // dab fell inside the extent. ImageKitError 702 when the canvas or its page is gone; a
    // write error passes through. An overlay that finishes its stroke its own way overrides
    // it and answers whether the canvas has been written by the time it returns.
    virtual bool endStroke();

protected:
    BrushStrokeToolOverlay(Kind kind, std::unique_ptr<BrushStroke> stroke,
                           const std::shared_ptr<PaintableCanvas>& canvas, const cg::Rect& extent);
    // A subclass's generator overlay, made like makeFiltering's; shown once attach() runs.
    void setGenerator(std::shared_ptr<ci::Filter> filter, qic::BlendMode blendMode) {
        m_filter = std::move(filter);
        m_blendMode = blendMode;
    }
    // Puts the overlay on its canvas and lets the stroke report to it.
    void attach();
    void uninstall();

private:
    [[nodiscard]] static std::shared_ptr<BrushStrokeToolOverlay> install(Kind kind, const Brush& brush, int bitDepth,
                                                                         bool isMask,
                                                                         const std::shared_ptr<PaintableCanvas>& canvas,
                                                                         const cg::Rect& extent);

    Kind m_kind;
    std::weak_ptr<PaintableCanvas> m_targetCanvas;
    cg::Rect m_toolOverlayExtent;
    std::unique_ptr<BrushStroke> m_brushStroke;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    std::shared_ptr<ci::Filter> m_filter;
    ci::Image m_sourceImage;
};

} // namespace qik
