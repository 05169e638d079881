// CanvasView: the canvas of a document window. It shows the page, zoomed and scrolled, as
// the document widget of a scroll area: its own size is the page's at the zoom plus a margin
// (never smaller than the visible area), and the page sits centred in it. It paints the
// display-space copy of the page's published picture (CanvasDisplayImage) over a checkerboard
// where the page is transparent, with its frame or shadow, the pixel grid and the dimming
// outside a preview extent (each a class of Overlays/), and hands pointer events, in view
// coordinates (y up), to the window's active tool group. Holding the space bar over it pans
// instead.
//
// Over the page lie the overlays: the selection (marching ants or a red tint), the tool
// overlay, the brush sample and the brush outline. The page's part of a frame is kept for
// the visible area, so an ants tick, a pointer move or a scroll redraws overlays over the
// kept pixels and paints no page pixel again. Deferred updates (selection mask, tool
// overlay, cursor readout) go through the main notification queue, one of each per pass of
// the event loop. Main thread.
#pragma once

#include "CorvaloApp/Canvas/CanvasDisplayImage.hpp"
#include "CorvaloApp/Canvas/CanvasGeometry.hpp"
#include "CorvaloApp/Canvas/ImageViewAuxiliaryInfoHost.hpp"
#include "CorvaloApp/Canvas/Overlays/PageBorder.hpp"
#include "CorvaloApp/Canvas/Overlays/SelectionOverlay.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QKeyEvent;
class QMenu;
class QScrollArea;
class QScreen;
class QVariantAnimation;
class QWindow;

namespace fnd {
struct Notification;
}

namespace qic {
class ImageProvider;
}

namespace qik {
class Page;
struct ToolEvent;
class ToolGroup;
} // namespace qik

namespace corvalo {

class ActiveToolGroupSource;
class CanvasDropTarget;

// The deferred updates of a canvas view, posted with the view as object.
inline constexpr std::string_view needsUpdateSelectionMaskNotification =
    "com.quorvin-it.ImageView.NeedsUpdateSelectionMaskNotification";
inline constexpr std::string_view needsUpdateToolOverlayNotification =
    "com.quorvin-it.ImageView.NeedsUpdateToolOverlayNotification";
inline constexpr std::string_view needsUpdateMousePositionDisplayNotification =
    "com.quorvin-it.ImageView.NeedsUpdateMousePositionDisplay";
// The cursor readout's point (cg::Point, view coordinates); without it the readout clears.
inline constexpr std::string_view mousePositionKey = "Mouse Position";
// The side of the badge shown while the selection is hidden, and how far in its centre lies.
inline constexpr int hiddenSelectionBadgeSide = 24;
inline constexpr int hiddenSelectionBadgeInset = 24;

class CanvasView final : public QWidget, public qik::ImageKitView {
public:
    // Becomes the scroll area's widget.
    explicit CanvasView(QScrollArea& scrollArea, ActiveToolGroupSource* tools = nullptr);
    ~CanvasView() override;

    [[nodiscard]] std::shared_ptr<qik::Page> page() const override { return m_page.lock(); }
    void setPage(const std::shared_ptr<qik::Page>& page);
    // What the canvas shows of the page: the page itself (none means the page too), or one
    // of its layer canvases or masks, over the checkerboard.
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override { return m_focusedItem.lock(); }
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
    // The page's size or colour space changed: the display copy is made again.
    void pageExtentDidChange();
    // The page took another selection mask: the view shows (and listens to) that one.
    void pageSelectionMaskDidChange();
    void updateDisplayColorSpace();

    // Reports to the bar; setting the host sends it every report once.
    void setAuxiliaryInfoHost(std::weak_ptr<ImageViewAuxiliaryInfoHost> host);
    void updateAuxiliaryInfo();

    // How the selection is shown. Assigning runs selectionDisplayTypeDidChange().
    [[nodiscard]] SelectionDisplayType selectionDisplayType() const { return m_selectionDisplayType; }
    void setSelectionDisplayType(SelectionDisplayType type);
    // Ants from the tint, the tint from anything else.
    void toggleSelectionDisplayType();
    void selectionDisplayTypeDidChange();
    [[nodiscard]] const SelectionOverlay& selectionOverlay() const { return m_selection; }
    // The badge in the visible area's top-left corner while the selection is hidden.
    [[nodiscard]] const QWidget* hiddenSelectionBadge() const { return m_badge; }

    // The marching ants' clock: runs only for a non-empty mask shown as ants in a window
    // that is exposed. Each tick moves the phase on by one, 0 to 7.
    void startSelectionAnimation();
    [[nodiscard]] bool isAnimatingSelection() const { return m_antsTimer.isActive(); }
    [[nodiscard]] int marchingAntsOffset() const { return m_marchingAntsOffset; }
    [[nodiscard]] int marchingAntsInterval() const { return m_antsTimer.interval(); }
    void advanceMarchingAnts();
    // The window was exposed, hidden or minimised.
    void windowOcclusionDidChange();

    // The brush outline follows the pointer; the brush sample shows in the middle of the
    // visible area for a moment and fades.
    [[nodiscard]] bool isShowingBrushOutline() const { return m_isShowingBrushOutline; }
    void setShowingBrushOutline(bool showing);
    [[nodiscard]] double brushOutlineOpacity() const { return m_brushOutlineOpacity; }
    void setBrushOutlineOpacity(double opacity);
    [[nodiscard]] bool isShowingBrushSample() const { return m_isShowingBrushSample; }
    void setShowingBrushSample(bool showing);
    [[nodiscard]] double brushSampleOpacity() const { return m_brushSampleOpacity; }
    void setBrushSampleOpacity(double opacity);
    void showBrushSample();

    // Deferred updates, coalesced per view on the main notification queue.
    void postMousePosition(std::optional<cg::Point> viewPoint);
    void postSelectionMaskUpdate();
    void postToolOverlayUpdate();
    [[nodiscard]] bool hasToolOverlay() const { return m_hasToolOverlay; }
    // The focused item's colour at a page point (y down), none outside the page (or its
    // preview extent) and without a page.
    [[nodiscard]] std::optional<qic::PixelRGBA32> sampleColor(const cg::Point& pagePoint);

    // The working state under the keys "zoomFactor" (float), "autoFittingZoom" (bool),
    // "scrollPosition" (point), "showingPixelGrid" (bool) and "selectionDisplayType"
    // (integer). Restoring leaves a missing key, or one of another type, as it is.
    [[nodiscard]] QVariantMap encodeRestorableState() const;
    void restoreState(const QVariantMap& state);
    // Told whenever the restorable state changed.
    void setRestorableStateChangeHandler(std::function<void()> handler) {
        m_restorableStateChanged = std::move(handler);
    }

    // The page's part of the frame is painted again (in a rectangle of the widget).
    void setNeedsDisplay() { invalidatePage(); }
    void setNeedsDisplayInRect(const QRect& rect) { invalidatePage(rect); }
    // How often the page's part of the frame was painted, for the tests of what redraws.
    [[nodiscard]] int pageFramePaints() const { return m_pageFramePaints; }

    [[nodiscard]] CanvasGeometry geometry() const;
    [[nodiscard]] const CanvasDisplayImage& displayImage() const { return m_displayImage; }
    [[nodiscard]] bool isInPanningMode() const override { return m_isInPanningMode; }
    // The pointer's shape over the canvas for an event: the hand while panning (closed while
    // the page is dragged), else the shape the active tool group asks for, else the plain
    // pointer. Also for the window when a tool asks for a refresh, with the current event.
    void updateCursor(const qik::ToolEvent& event);
    // The active tool's contextual menu for the canvas: that of the current options panel of
    // the active group; none when a link is missing.
    [[nodiscard]] QMenu* menuForEvent() const;
    // The canvas's own menu where the tool offers none: the window's main-menu items for
    // editing and zooming (shared, so they answer and validate as there); none in a window
    // without a main menu.
    [[nodiscard]] QMenu* canvasMenu();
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
    // With alignToPixels, an image of finite, non-empty extent is also scaled onto its extent
    // with every edge moved outwards to the device pixel grid, so it covers whole pixels.
    [[nodiscard]] ci::Image convertImageFromPage(const ci::Image& image, bool alignToPixels) const override;

    // Drops of layers, pages and image files (see CanvasDropTarget).
    [[nodiscard]] CanvasDropTarget& dropTarget() const { return *m_dropTarget; }

    [[nodiscard]] QSize sizeHint() const override;
    // The visible part of the view, in Qt widget coordinates.
    [[nodiscard]] QRect visibleArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click, told to the tool by its click count of 2.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    // Ctrl with the wheel zooms about the pointer; the wheel alone scrolls (the scroll area's).
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Receiver;

    void imageDidChange(const qic::ImageProvider* sender, const cg::Rect& rect);
    // Copies rect of the published picture; the page's first picture is painted at once
    // unless paintsFirstPicture is false (a paint of the whole view is on its way).
    void pageImageDidChange(const cg::Rect& rect, bool paintsFirstPicture = true);
    // Whether the shown source has a picture to copy (the page's cache: one is published).
    [[nodiscard]] bool sourceHasPicture() const;
    // Takes the mask again where it may have changed (boxes in page coordinates); by default,
    // a change of unknown extent, everywhere.
    void updateSelectionMask(const std::vector<cg::Rect>& changed = {cg::Rect::infinite()});
    // A page area (page pixels, y down) in the widget, grown by the ants' line, within the
    // visible area.
    [[nodiscard]] QRect pageAreaInView(const QRectF& pageArea) const;
    void updateToolOverlay();
    void updateMousePositionDisplay(const fnd::Notification& notification);
    void observePage(const std::shared_ptr<qik::Page>& page);
    void stopSelectionAnimation();
    void restorableStateDidChange();
    void viewDidScroll();
    void hideBrushSample();
    // The view's identity in its notifications: the image-view interface, as the document
    // controller and the tools know it (the widget base lies at another address).
    [[nodiscard]] const void* notificationSender() const { return static_cast<const qik::ImageKitView*>(this); }
    // The page's part of the frame changed there (everything by default).
    void invalidatePage(const QRect& rect);
    void invalidatePage();
    // What painting the page's part needs of the model, as values.
    struct PageLook {
        CanvasGeometry geometry;
        bool hasPage = false;
        std::optional<cg::Rect> previewExtent;
        // The page's own picture shows its background (the page itself is shown and is not
        // transparent); else the checkerboard lies under the picture.
        bool showsBackground = false;
        // The background's colour, taken only where a preview extent shows it outside the
        // picture.
        QColor backgroundColor;
    };
    [[nodiscard]] PageLook pageLook() const;
    // Reads the display copy, the view's own settings and the look; never the model.
    void paintPage(QPainter& painter, const QRect& exposed, const PageLook& look);
    void paintOverlays(QPainter& painter, const QRegion& exposed);
    void paintToolOverlay(QPainter& painter, const QRegion& exposed);
    void paintBrushImages(QPainter& painter, const QRect& exposed);
    [[nodiscard]] std::optional<ci::Image> brushImage() const;
    [[nodiscard]] QRect brushOverlayRect() const;
    void updateBrushOverlay();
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
    void pressButton(QMouseEvent* event, int clickCount);
    // A pressure change of the pen held still.
    void sendPressureChange(const qik::ToolEvent& event);
    // Hands the group a modifier change that no key event of this window told it (keys
    // pressed while another window had them, or taken by the window manager): the pointer
    // event that shows it is its first sign here.
    void catchUpModifiers(qik::ToolGroup& group, const qik::ToolEvent& event);
    // A modifier key went down or up in this window: the window hands that change over itself.
    void noteModifierKey(const QKeyEvent& event);
    // An event of the pointer at a point of the widget, in the view's and the window's y-up
    // coordinates.
    [[nodiscard]] qik::ToolEvent pointerEvent(qik::ToolEvent::Kind kind, QPointF widgetPoint,
                                              Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] QRectF qtRect(const cg::Rect& viewRect) const;
    void paintPageImage(QPainter& painter, const QRectF& pageRect, const QRectF& exposed) const;

    QScrollArea& m_scrollArea;
    // Compared in the application-wide event filter without calling into the scroll area,
    // which may be half destroyed when its own teardown moves the focus.
    QPointer<QWidget> m_viewport;
    QPointer<QMenu> m_canvasMenu;
    ActiveToolGroupSource* m_tools;
    std::weak_ptr<qik::Page> m_page;
    std::weak_ptr<qic::ImageProvider> m_focusedItem;
    // Whose reports the view takes: the page's cache node, or the focused canvas, and the
    // page's selection mask.
    std::shared_ptr<qic::ImageProvider> m_source;
    std::shared_ptr<qic::ImageProvider> m_selectionMask;
    std::shared_ptr<Receiver> m_receiver;
    CanvasDisplayImage m_displayImage;
    // The page's extent the copy was made for, and the picture it last copied whole.
    cg::Rect m_displayedExtent = cg::Rect::null();
    std::optional<ci::Image> m_wholeCopyOf;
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
    // Where the pen last was and how hard it pressed, while it is down.
    QPointF m_lastTabletPoint;
    float m_lastTabletPressure = 0;
    // Where the pointer was last seen over the view (widget coordinates).
    std::optional<QPointF> m_pointer;
    // The modifiers (tool bits) the active group last heard of; tools start with none.
    std::uint32_t m_toolModifiers = 0;

    std::weak_ptr<ImageViewAuxiliaryInfoHost> m_host;
    SelectionDisplayType m_selectionDisplayType = SelectionDisplayType::marchingAnts;
    SelectionOverlay m_selection;
    // The mask's reported changes not yet taken into m_selection, each box apart (a soft edge
    // round the page's border is thin boxes whose one box is the page).
    std::vector<cg::Rect> m_pendingSelectionChanges;
    QTimer m_antsTimer;
    int m_marchingAntsOffset = 0;
    QWidget* m_badge = nullptr;
    bool m_isShowingBrushOutline = false;
    double m_brushOutlineOpacity = 1;
    bool m_isShowingBrushSample = false;
    double m_brushSampleOpacity = 0;
    QTimer m_hideBrushSampleTimer;
    QVariantAnimation* m_brushSampleFade = nullptr;
    // Where the brush images were last drawn, to be cleared when they move.
    QRect m_brushOverlayRect;
    bool m_hasToolOverlay = false;
    // The memory of the layer the tool draws its overlay into, kept between paints.
    std::vector<std::uint32_t> m_toolOverlayPixels;
    qic::ColorSampler m_colorSampler;
    std::function<void()> m_restorableStateChanged;
    QPoint m_lastScroll;

    // The page's part of the frame over the visible area, and where it is up to date.
    QImage m_frame;
    QPoint m_frameOrigin;
    QRegion m_frameValid;
    int m_pageFramePaints = 0;
    std::unique_ptr<CanvasDropTarget> m_dropTarget;
};

} // namespace corvalo
