// PageAlignmentControl: the anchor of the canvas size dialog, a square where the page's
// thumbnail sits at one of nine places of a 3 × 3 grid over a light checkerboard; a press in
// one of the view's thirds moves it there, a drag carries it along, and the arrow keys step it
// a place (stopping at the edges). Picking reads the press with y growing upward,
// so the top row is the upper third of the view. Main thread.
#pragma once

#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include <QImage>
#include <QRectF>
#include <QWidget>

namespace corvalo {

class PageAlignmentControl final : public QWidget {
public:
    PageAlignmentControl(QImage thumbnail, QWidget* parent);

    [[nodiscard]] qik::Anchor anchor() const { return m_anchor; }
    void setAnchor(qik::Anchor anchor);
    // The icon's rectangle in the widget (y down): 0.6 of each side, made integral.
    [[nodiscard]] QRectF pageIconRect() const;
    // The side of a checkerboard square at the device pixel ratio: 6 points at 1×.
    [[nodiscard]] static double checkerboardSquare(double devicePixelRatio) { return 6 * devicePixelRatio; }
    // The anchor of a point given y-up (x, y from the bottom-left corner) in a w × h area.
    [[nodiscard]] static qik::Anchor anchorAt(double x, double y, double w, double h);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override { return {90, 90}; }

private:
    QImage m_thumbnail;
    qik::Anchor m_anchor = qik::Anchor::center;
};

} // namespace corvalo
