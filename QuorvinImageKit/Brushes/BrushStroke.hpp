// BrushStroke: the engine of one stroke. Pointer samples (page coordinates, y up, and a
// stylus pressure) become dabs spaced along a smoothed curve, a spacing proportional to the
// brush size apart; the dabs of one sample are chained as one recipe and rendered into an
// image accumulator once, over the union of their rectangles only, and the delegate is told
// those rectangles. The first dab is kept apart ("pending") until the pointer has moved far
// enough to give the stroke a direction; strokeImage() shows it meanwhile.
//
// Cost follows the dabs: a sample that moves less than 0.75 px or less than one spacing
// does no image work; on a large extent the accumulator keeps squares made where the dabs
// land, so neither the first dab nor the end of the stroke costs the page.
//
// Main thread, as the recipes of the page are built there; strokeImage() only builds a
// recipe, which the page's renderers may render anywhere. The delegate and the selection
// mask are held weakly.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qik {

class PaintableMaskCanvas;

class BrushStroke;

// What a call of the stroke changed: the page rectangles whose pixels changed, and their union
// (rects().enclosingRect(), which the stroke has taken already). The rectangles are cut into
// their set only when asked for: a delegate that takes the union alone costs a sample's dabs
// none of the cutting. Valid for the delegate's call only.
class BrushStrokeChange {
public:
    BrushStrokeChange(const qtk::RectSet& rects, const cg::Rect& enclosing) : m_rects(&rects), m_enclosing(enclosing) {}
    // It points into the set or the stroke: made for one call, never kept or made of a temporary.
    BrushStrokeChange(const qtk::RectSet&& rects, const cg::Rect& enclosing) = delete;
    BrushStrokeChange(const BrushStrokeChange&) = delete;
    BrushStrokeChange& operator=(const BrushStrokeChange&) = delete;
    BrushStrokeChange(const BrushStroke& stroke, const cg::Rect& enclosing)
        : m_stroke(&stroke), m_enclosing(enclosing) {}
    [[nodiscard]] const cg::Rect& enclosing() const { return m_enclosing; }
    [[nodiscard]] const qtk::RectSet& rects() const;

private:
    const qtk::RectSet* m_rects = nullptr;
    const BrushStroke* m_stroke = nullptr;
    cg::Rect m_enclosing;
};

class BrushStrokeDelegte {
public:
    virtual ~BrushStrokeDelegte() = default;
    virtual void brushStrokeDidChange(const BrushStrokeChange& change) = 0;
};

class BrushStroke {
public:
    using PointCallback = std::function<void(BrushStroke&, cg::Point, double pressure)>;
    using TapCallback = std::function<ci::Image(BrushStroke&, const ci::Image& dab, cg::Point)>;

    // None when no accumulator can be made for the extent and depth (empty or infinite
    // extent, a depth other than 8, 16 or 32).
    [[nodiscard]] static std::unique_ptr<BrushStroke> make(const Brush& brush, int bitDepth, bool isMask,
                                                           const cg::Rect& extent);
    // A stroke over the extent that renders into the given accumulator; none without one.
    [[nodiscard]] static std::unique_ptr<BrushStroke> make(const Brush& brush, bool isMask, const cg::Rect& extent,
                                                           std::shared_ptr<qic::ImageAccumulator> accumulator);

    std::weak_ptr<BrushStrokeDelegte> delegate;
    std::weak_ptr<PaintableMaskCanvas> selectionMask;
    PointCallback beginStrokeCallback;
    PointCallback tabletPressureCallback;
    // Kept for the tools, which call it before each continueStroke; never called here.
    PointCallback continueStrokeCallback;
    // Replaces every dab image right after it is made.
    TapCallback tapBrushCallback;
    // Emptied by a tool that draws a straight line.
    std::optional<std::pair<cg::Point, cg::Point>> lastSegment;

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    void setBrush(const Brush& brush) { m_brush = brush; }
    [[nodiscard]] bool isMask() const { return m_isMask; }
    [[nodiscard]] const cg::Rect& extent() const { return m_extent; }
    [[nodiscard]] cg::Point lastBrushPoint() const { return m_lastBrushPoint; }
    [[nodiscard]] const cg::Rect& strokeExtent() const { return m_strokeExtent; }
    [[nodiscard]] std::int64_t tapCount() const { return m_tapCount; }
    // The rectangles the last call changed, cut into their set when first asked for since (so
    // not to be asked from two threads at once, const though it is).
    [[nodiscard]] const qtk::RectSet& lastStrokeSegmentRects() const;
    // lastStrokeSegmentRects().enclosingRect(), bit for bit, mostly without cutting them.
    [[nodiscard]] cg::Rect lastStrokeSegmentUnion() const;
    [[nodiscard]] const qic::ImageAccumulator& accumulator() const { return *m_accumulator; }

    void beginStroke(cg::Point at, double pressure);
    void tabletPressureDidChange(cg::Point at, double pressure);
    // The caller raises the pressure to at least 0.1 first.
    void continueStroke(cg::Point to, double pressure);
    [[nodiscard]] ci::Image strokeImage() const;
    void clear();

private:
    BrushStroke(const Brush& brush, bool isMask, const cg::Rect& extent,
                std::shared_ptr<qic::ImageAccumulator> accumulator);
    // A dab of a sample and how it goes over what is below it: an anti-aliased round dab as its
    // numbers, any other as its recipe.
    struct Tap {
        // Provided, not defaulted: a list's new one then has none of its 200 bytes cleared first.
        Tap() {}
        // The round dab's numbers made straight in place, never copied.
        template <class Make>
        explicit Tap(Make&& make) : placed(make()) {}
        std::optional<ci::Image> dab;
        std::optional<PlacedRoundDab> placed;
        std::optional<double> dynamicOpacity;
        [[nodiscard]] ci::Image image() const { return dab ? *dab : placed->image(); }
    };

    [[nodiscard]] ci::Image firstTap(cg::Point at);
    // Adds the dab at the point to the sample's taps when it meets the extent.
    void tapBrush(cg::Point at, std::vector<Tap>& taps);
    [[nodiscard]] static ci::Image tapped(const std::vector<Tap>& taps, ci::Image image);
    // Starts the writes of the taps straight into the accumulator's pixels over the rectangle;
    // false where they must be rendered (a dab with no numbers, ink flow, no pixels to write).
    bool startWritingTaps(const std::vector<Tap>& taps, const cg::Rect& rect);
    void report(const BrushStrokeChange& change);
    void addSegmentRect(const cg::Rect& rect) {
        m_segmentAdded.push_back(rect);
        m_segmentUnion.reset();
    }
    void removeSegmentRects();

    Brush m_brush;
    bool m_isMask;
    cg::Rect m_extent;
    cg::Point m_lastBrushPoint{0, 0};
    cg::Rect m_strokeExtent = cg::Rect::null();
    std::int64_t m_tapCount = 0;
    // Every rectangle added since the last removal, in order; the first m_segmentCut of them
    // are in the set.
    std::vector<cg::Rect> m_segmentAdded;
    mutable qtk::RectSet m_lastStrokeSegmentRects;
    mutable std::size_t m_segmentCut = 0;
    // lastStrokeSegmentUnion() since the last rectangle added or removed: a sample asks for it,
    // and its caller mostly again.
    mutable std::optional<cg::Rect> m_segmentUnion;
    std::shared_ptr<qic::ImageAccumulator> m_accumulator;
    double m_lastTabletPressure = 0;
    std::optional<ci::Image> m_firstTapImage;
};

// The dab over the stroke where each dab has its own opacity: source over, the result's
// alpha capped at the larger of the stroke's and the dab's (dab alpha × opacity), so that
// overlapping dabs never build past the most opaque of them. Kernel "dynamicBrushOpacity";
// the extent is the union.
[[nodiscard]] ci::Image qik_tapped(const ci::Image& dab, const ci::Image& over, double dynamicOpacity);

} // namespace qik
