// CanvasView: the canvas of a document window. It shows the page, zoomed and scrolled, as
// the document widget of a scroll area: its own size is the page's at the zoom plus a margin
// (never smaller than the visible area), and the page sits centred in it. It paints the
// display-space copy of the page's published picture (CanvasDisplayImage) over a checkerboard
// where the page is transparent, with its frame or shadow and the pixel grid, and hands
// pointer events, in view coordinates (y up), to the window's active tool group. Holding the
// space bar over it pans instead. Main thread.
#pragma once

#include "CorvaloApp/Canvas/CanvasDisplayImage.hpp"
#include "CorvaloApp/Canvas/CanvasGeometry.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string_view>

class QScrollArea;
class QScreen;
class QWindow;

namespace qic {
class ImageProvider;
}

namespace qik {
class Page;
struct ToolEvent;
} // namespace qik

namespace corvalo {

class ActiveToolGroupSource;

enum class BorderType { none, frame, shadow };
[[nodiscard]] std::optional<BorderType> borderType(std::string_view rawValue);

class CanvasView final : public QWidget, public qik::ImageKitView {
public:
    // Becomes the scroll area's widget.
    explicit CanvasView(QScrollArea& scrollArea, ActiveToolGroupSource* tools = nullptr);
    ~CanvasView() override;

    [[nodiscard]] std::shared_ptr<qik::Page> page() const { return m_page.lock(); }
    void setPage(const std::shared_ptr<qik::Page>& page);
    // What the canvas shows of the page: the page itself (none means the page too), or one
    // of its layer canvases or masks, over the checkerboard.
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const { return m_focusedItem.lock(); }
    void setFocusedItem(const std::shared_ptr<qic::ImageProvider>& item);

    // Zoom: device pixels per page pixel, kept within [1/32, 64]. A change keeps the visible
    // centre (or the anchor set by a gesture) where it is in the window.
    [[nodiscard]] double zoomFactor() const override { return m_zoomFactor; }
    void setZoomFactor(double zoomFactor);
    // The explicit zooms end auto-fitting.
    void zoomIn();
    void zoomOut();
    void zoom1To1();
    // Fits on the next pass of the event loop, centres the page, and keeps fitting.
    void zoomToFit();
    void centerPage();
    // A pinch of magnification m about a point of the view (Qt coordinates).
    void magnify(double magnification, QPointF at);
    [[nodiscard]] bool isAutoFittingZoom() const { return m_isAutoFittingZoom; }
    // While on, page and viewport size changes fit the page again.
    void setAutoFittingZoom(bool fitting) { m_isAutoFittingZoom = fitting; }

    [[nodiscard]] BorderType borderType() const { return m_borderType; }
    void setBorderType(BorderType type);
    [[nodiscard]] bool isShowingPixelGrid() const { return m_isShowingPixelGrid; }
    void setShowsPixelGrid(bool shows);
    [[nodiscard]] double pixelGridOpacity() const { return m_pixelGridOpacity; }
    // The space pixels are converted into; sRGB unless the desktop names a profile.
    void setDisplayColorSpace(const cg::ColorSpace& space);

    [[nodiscard]] CanvasGeometry geometry() const;
    [[nodiscard]] const CanvasDisplayImage& displayImage() const { return m_displayImage; }
    [[nodiscard]] bool isInPanningMode() const { return m_isInPanningMode; }
    // Device pixels per point of the window the view is in (1 offscreen).
    [[nodiscard]] double backingScale() const;
    // Qt widget coordinates (y down) → view coordinates (y up), the one flip at the boundary.
    [[nodiscard]] cg::Point viewPoint(QPointF widgetPoint) const;

    // ImageKitView
    [[nodiscard]] cg::Rect bounds() const override;
    [[nodiscard]] cg::Rect visibleRect() const override;
    void setInPanningMode(bool panning) override { setPanningMode(panning); }
    [[nodiscard]] double backingScaleFactor() const override { return backingScale(); }
    [[nodiscard]] cg::Point convertPointFromWindow(const cg::Point& windowPoint) const override;
    [[nodiscard]] cg::Point convertPointToPage(const cg::Point& viewPoint) const override;
    [[nodiscard]] cg::Point convertPointFromPage(const cg::Point& pagePoint) const override;
    [[nodiscard]] cg::Rect convertRectToPage(const cg::Rect& viewRect) const override;
    [[nodiscard]] cg::Rect convertRectFromPage(const cg::Rect& pageRect) const override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Receiver;

    void pageImageDidChange(const cg::Rect& rect);
    void reloadDisplayImage();
    void setSource(std::shared_ptr<qic::ImageProvider> source);
    [[nodiscard]] bool showsPageItself() const;
    void updateSize();
    void applyZoom(double zoomFactor);
    void setPanningMode(bool panning);
    // The window's screen decides the display space and, with its scale, the zoom.
    void watchWindow();
    void screenDidChange(QScreen* screen);
    void sendToTool(const qik::ToolEvent& event, float pressure);
    [[nodiscard]] QRectF qtRect(const cg::Rect& viewRect) const;
    void paintBorder(QPainter& painter, const QRectF& border) const;
    void paintPixelGrid(QPainter& painter, const QRectF& pageRect, const QRectF& exposed, double alpha) const;

    QScrollArea& m_scrollArea;
    // Compared in the application-wide event filter without calling into the scroll area,
    // which may be half destroyed when its own teardown moves the focus.
    QPointer<QWidget> m_viewport;
    ActiveToolGroupSource* m_tools;
    std::weak_ptr<qik::Page> m_page;
    std::weak_ptr<qic::ImageProvider> m_focusedItem;
    // Whose reports the view takes: the page's cache node, or the focused canvas.
    std::shared_ptr<qic::ImageProvider> m_source;
    std::shared_ptr<Receiver> m_receiver;
    CanvasDisplayImage m_displayImage;
    cg::ColorSpace m_displayColorSpace;
    double m_zoomFactor = 1;
    bool m_isAutoFittingZoom = true;
    bool m_fitPending = false;
    std::optional<cg::Point> m_zoomAnchorInPage;
    BorderType m_borderType = BorderType::shadow;
    bool m_isShowingPixelGrid = false;
    double m_pixelGridOpacity = 0;
    QPointer<QWindow> m_watchedWindow;
    double m_lastBackingScale = 0;
    bool m_pointerInside = false;
    bool m_isInPanningMode = false;
    bool m_panning = false;
    QPointF m_panStart;
    QPoint m_panScrollStart;
    // A tablet press reached the tool: the mouse events Qt makes from it are dropped.
    bool m_tabletDown = false;
};

} // namespace corvalo
