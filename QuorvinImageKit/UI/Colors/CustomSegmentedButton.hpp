// CustomSegmentedButton: a row of segments drawn and tracked by the control itself, the base of
// the colour wells. Segments sit left to right, each its width wide, with a 1-point gap between
// neighbours, inside the bounds inset by 3 points; the row is 20 points high.
//
// The geometry is computed y-up (origin at the bottom left, as the layout rules are written) by
// the free functions below and flipped once into widget coordinates by segmentRect().
//
// A left press on a segment pushes it and tracks it; pushed follows whether the pointer is
// inside; a release inside a segment with an action runs it. A right press, or a left one with
// Control, on a segment with a menu pops the menu up and pushes nothing. A draggable segment
// moved more than 5 points (the larger axis distance) from the press calls dragSegment().
// Main thread.
#pragma once

#include <QIcon>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class QMenu;

namespace qik::ui {

inline constexpr double kSegmentHeight = 20.0;
inline constexpr double kSegmentInset = 3.0;
inline constexpr double kSegmentDragThreshold = 5.0;

// The rectangle, y-up, of segment `index` among segments of the given widths in bounds of the
// given size; none for an index outside the list. `vibrant` keeps the content rectangle where
// the inset puts it; otherwise it sits 1 point lower.
[[nodiscard]] std::optional<QRectF> segmentRectYUp(std::span<const double> widths, int index, QSizeF bounds,
                                                   bool vibrant = false);
// −1 + Σ(width + 1) by 20; a row without segments is −1 wide (no natural width).
[[nodiscard]] QSizeF segmentedIntrinsicSize(std::span<const double> widths);
// Whether a drag from `press` to `now` has left the threshold: the larger axis distance is
// compared, and exactly 5 points is not enough.
[[nodiscard]] bool segmentDragStarted(QPointF press, QPointF now);

class CustomSegmentedButton : public QWidget {
public:
    struct Segment {
        double width = 20.0;
        bool usesFullHeightSeparator = false;
        bool isTrackable = false;
        bool isSelected = false;
        bool isPushed = false;
        bool isActive = false;
        bool isHighlighted = false;
        bool isDraggable = false;
        QIcon image;
        std::function<void()> action;
        QMenu* menu = nullptr;
        QString toolTip;
    };

    explicit CustomSegmentedButton(QWidget* parent = nullptr);
    ~CustomSegmentedButton() override;

    [[nodiscard]] const std::vector<Segment>& segments() const { return m_segments; }
    [[nodiscard]] Segment& segment(int index) { return m_segments.at(static_cast<std::size_t>(index)); }
    void setSegments(std::vector<Segment> segments);

    // Widget coordinates; the null rectangle for an index outside the list.
    [[nodiscard]] QRectF segmentRect(int index) const;
    // The segment rectangle grown by 1 point left and right, so that a repaint covers the gaps.
    [[nodiscard]] QRectF widenedSegmentRect(int index) const;
    [[nodiscard]] std::optional<int> segmentAt(QPointF point) const;
    [[nodiscard]] std::optional<int> trackedSegment() const { return m_trackedSegment; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The segment's own content, over its state background and image, under the pushed and
    // highlighted overlays; the painter's state is saved around the call.
    virtual void drawSegment(QPainter& painter, int index);
    // A draggable segment left the threshold; its pushed state is already cleared.
    virtual void dragSegment(int index, QMouseEvent* event);
    // The tip shown over a segment; the segment's own text unless replaced.
    [[nodiscard]] virtual QString toolTipForSegment(int index) const;
    void updateSegment(int index);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] std::vector<double> widths() const;
    [[nodiscard]] QRectF contentRect() const;

    std::vector<Segment> m_segments;
    std::optional<int> m_trackedSegment;
    QPointF m_mouseDownPoint;
};

} // namespace qik::ui
