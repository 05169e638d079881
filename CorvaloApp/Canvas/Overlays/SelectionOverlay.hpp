// SelectionOverlay: the canvas's view of the page's selection mask, taken from the mask's
// image when the mask changes (never per frame), and the two ways of showing it: marching
// ants (black and white diagonal dashes along the edge of the mask cut at one half, moving
// one step per tick) and a red tint at three quarters over what is not selected. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace corvalo {

// The ants' dashes: each of black and white this many device pixels wide.
[[nodiscard]] inline double antsStripeWidth(double backingScale) { return 4 * backingScale; }
// The ants' line across the edge, in device pixels: one pixel on either side, widened on a
// display of more than one device pixel per point.
[[nodiscard]] inline double antsLineWidth(double backingScale) { return backingScale > 1 ? 6 : 2; }
// The phase steps of the ants: 0 to 7, one cycle in 0.8 s.
inline constexpr int antsPhaseCount = 8;
inline constexpr int antsTickMilliseconds = 100;
inline constexpr double colorOverlayOpacity = 0.75;

class SelectionOverlay {
public:
    // Takes the mask's image over a width × height page (page pixels, rows down from the
    // top, as the page's image counts them). An empty mask is dropped.
    void update(const ci::Image& maskImage, int width, int height, bool isEmpty);
    // The same, when only the boxes `changed` (page coordinates, as the mask's reports give
    // them) may differ from the mask taken last: only those parts (boxes near one another
    // joined) are taken again into the kept mask, and only the edges along their pixels are
    // found again. Returns those parts (page pixels, none when nothing of the page changed), or
    // nothing when the whole mask was taken or dropped: without a kept mask of this size, for
    // an empty mask, an infinite change or a failure.
    std::optional<std::vector<QRect>> update(const ci::Image& maskImage, int width, int height, bool isEmpty,
                                             std::span<const cg::Rect> changed);
    void clear();
    [[nodiscard]] bool isEmpty() const { return m_mask.isNull(); }
    // One level per page pixel, top row first.
    [[nodiscard]] const QImage& mask() const { return m_mask; }
    // The edge of the selection (cut at one half) as lines between page pixels, in page
    // coordinates (y down); the page's border counts as unselected outside.
    [[nodiscard]] const std::vector<QLineF>& edges() const { return m_edges; }
    // The box of every edge's ends (page coordinates), kept from the last change; null
    // without edges.
    [[nodiscard]] const QRectF& edgeBounds() const { return m_edgeBounds; }
    // The tint, page-sized and premultiplied, in the given red (the display's); kept until
    // the red changes or the whole mask is taken, and laid again only over the parts taken
    // since.
    [[nodiscard]] const QImage& colorOverlay(QColor red) const;

    // Draws the ants over the page rectangle (widget coordinates, y down). The dashes are
    // laid from stripeOrigin, the bottom-left of the visible area, as the display counts.
    void paintMarchingAnts(QPainter& painter, const QRectF& pageRect, const QRectF& exposed, int phase,
                           double backingScale, QPointF stripeOrigin) const;

private:
    // A run of edge along a line, from `start` to `end` (page pixels along it).
    struct Run {
        int start = 0, end = 0;
    };
    // Renders `part` of the mask (page pixels, rows down from the top) into the same pixels of
    // `mask`; false when the render fails.
    [[nodiscard]] bool renderInto(QImage& mask, const ci::Image& maskImage, const QRect& part);
    // Finds again the edges along the pixels of each of `parts` of the kept mask (its whole
    // rectangle: all of them), and lays out every edge in order.
    void takeEdges(std::span<const QRect> parts);
    // Lays the tint over `part` from the kept mask, by m_tint.
    void tintInto(const QRect& part) const;

    QImage m_mask;
    std::vector<QLineF> m_edges;
    // The edges by line: m_rowRuns[y] along the line above row y (0 … height), from the
    // left; m_columnRuns[x] along the line left of column x (0 … width), from the top.
    std::vector<std::vector<Run>> m_rowRuns;
    std::vector<std::vector<Run>> m_columnRuns;
    // Scratch of the edge search, kept from change to change with its memory.
    std::vector<Run> m_freshRuns, m_spliced;
    std::vector<std::vector<Run>> m_freshColumnRuns;
    QRectF m_edgeBounds;
    std::vector<std::byte> m_band;
    // A row of the page's outside (nothing selected), page-wide, for the lines along its border.
    std::vector<uchar> m_outsideRow;
    mutable QImage m_overlay;
    mutable QColor m_overlayRed;
    // The tint of each mask level in m_overlayRed.
    mutable std::array<QRgb, 256> m_tint{};
    // The parts taken since the tint was laid.
    mutable std::vector<QRect> m_overlayStale;
};

} // namespace corvalo
