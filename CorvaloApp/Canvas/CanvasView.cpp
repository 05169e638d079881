/*
 * Shows a page, or one item of it, inside a scroll area and turns pointer, pen, wheel and key
 * input into tool events. Providers report changes through a receiver that hops to the main
 * thread; the changed part is copied into a display image, painted into a kept frame of the
 * visible area, and put on screen with selection, tool overlay and brush laid over it. Page
 * changes go through invalidatePage, which marks the frame stale, while overlay changes call
 * update alone and reuse the frame. Geometry is worked out afresh from page, zoom and widget size,
 * so zooming measures its anchor before and after the size changes. Slower followers, such as the
 * selection mask, the tool overlay and the cursor readout, are posted to a notification queue and
 * handled later.
 */
#include "CorvaloApp/Canvas/CanvasView.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Canvas/CanvasLog_p.hpp"
#include "CorvaloApp/Canvas/DisplayColorSpace.hpp"
#include "CorvaloApp/Canvas/Overlays/BrushOverlay.hpp"
#include "CorvaloApp/Canvas/Overlays/Checkerboard.hpp"
#include "CorvaloApp/Canvas/Overlays/PixelGrid.hpp"
#include "CorvaloApp/Canvas/Overlays/PreviewDimming.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Tools/CurrentEventRecorder.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabletEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace corvalo {

// Maps a stored integer to a display type. restoreState passes whatever was saved, so -1 or 3
// gives no value and the present type stays, instead of a cast making an enumerator that matches
// no comparison.
std::optional<SelectionDisplayType> selectionDisplayType(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<SelectionDisplayType>(rawValue);
}

// The logarithm to base 64, which makes equal zoom ratios equal slider distances: 1 gives 0, 8
// gives 0.5, 64 gives 1, and the smallest zoom 0.03125 gives about -0.83. The zoom must be above
// zero.
double sliderZoomFactor(double zoomFactor) { return std::log(zoomFactor) / std::log(64.0); }

// The view's side of the page cache's change reports. Reports hop to the main thread
// before anything else happens; the view compares the sender there.
class CanvasView::Receiver final : public qic::ImageConsumer {
public:
    explicit Receiver(CanvasView* view) : m_view(view) {}
    // Called by the view's destructor. Taking the lock waits for a report that is just being
    // posted from another thread; later reports find no view and return. The receiver is shared
    // with the providers, so it may outlive the view.
    void detach() {
        std::lock_guard lock(m_mutex);
        m_view = nullptr;
    }
    // May run on the thread that changed the image. The lock is held until the call is queued, so
    // the view cannot finish its destructor in between.
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override {
        std::lock_guard lock(m_mutex);
        if (!m_view) {
            return;
        }
        QPointer<CanvasView> view(m_view);
        // Kept as an identity only: by the time the queued call runs the provider may be gone, so
        // imageDidChange compares this address and never reads through it.
        const qic::ImageProvider* from = &sender;
        QMetaObject::invokeMethod(
            m_view,
            [view, from, rect] {
                if (view) {
                    view->imageDidChange(from, rect);
                }
            },
            Qt::QueuedConnection);
    }

private:
    // Guards m_view between reports on other threads and detach on the view's.
    std::mutex m_mutex;
    CanvasView* m_view;
};

namespace {

// Tells a real mouse event from one that Qt or the system made out of pen or touch input. The
// press, move and release handlers drop the latter while the pen is down, because tabletEvent has
// already given the tool the same stroke.
bool isPointerEvent(const QMouseEvent& event) {
    return event.source() == Qt::MouseEventNotSynthesized || event.source() == Qt::MouseEventSynthesizedByApplication;
}

// The badge of a hidden selection: a dashed square crossed out, 24 points a side.
class HiddenSelectionBadge final : public QWidget {
public:
    explicit HiddenSelectionBadge(QWidget* parent) : QWidget(parent) {
        setObjectName("hiddenSelectionBadge");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(hiddenSelectionBadgeSide, hiddenSelectionBadgeSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        QPen dashes(Qt::white, 1.5, Qt::DashLine);
        p.setPen(dashes);
        p.setBrush(Qt::NoBrush);
        // Six points in on each side leaves a square of 12 points in the 24-point badge; the
        // crossing line runs 2 points past its corners.
        const QRectF square = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.drawRect(square);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(square.bottomLeft() + QPointF(-2, 2), square.topRight() + QPointF(2, -2));
    }
};

// Reads the background image at one point, (0, 0), and takes that as the colour of the whole
// background. The result is opaque whatever the alpha read; a fully transparent or missing colour
// falls through to white.
QColor pageBackgroundColor(const qik::Page& page) {
    try {
        // The components are premultiplied, so dividing by alpha brings the plain colour back: red
        // 0.25 at alpha 0.5 is 0.5. The alpha test keeps the division from zero, and the clamp
        // keeps wide-range values within what QColor takes here.
        if (const auto c = qic::color(page.backgroundImage(), {0, 0}); c && c->alpha() > 0) {
            return QColor::fromRgbF(std::clamp(c->red() / c->alpha(), 0.0F, 1.0F),
                                    std::clamp(c->green() / c->alpha(), 0.0F, 1.0F),
                                    std::clamp(c->blue() / c->alpha(), 0.0F, 1.0F));
        }
    } catch (const std::exception&) {
        // An unrenderable background shows as white, the default page's.
    }
    return Qt::white;
}

// Moves an image's pixels by (dx, dy), rows and columns that come from outside left as they
// were (they are painted again).
void shiftPixels(QImage& image, int dx, int dy) {
    const int w = image.width();
    const int h = image.height();
    // Shifted by its whole width or height, the image keeps nothing of use. The pixels stay as
    // they are, and paintEvent then finds no valid part of the frame left in sight and paints all
    // of it.
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        return;
    }
    const int rows = h - std::abs(dy);
    // Four bytes a pixel, so the image must be in a 32-bit format. With a width of 100 and dx of
    // -10, 360 bytes of each row move from byte 40 to byte 0: column 10 lands in column 0.
    const auto bytes = static_cast<std::size_t>(w - std::abs(dx)) * 4;
    const int toX = std::max(dx, 0) * 4;
    const int fromX = std::max(-dx, 0) * 4;
    // memmove, not memcpy: with dy at 0 a row is copied onto itself and the two ranges overlap.
    const auto moveRow = [&](int from, int to) {
        std::memmove(image.scanLine(to) + toX, image.constScanLine(from) + fromX, bytes);
    };
    // The order of rows keeps a source row from being overwritten before it is read. Moving down
    // starts at the bottom: for 100 rows and dy of 3, row 96 goes to 99 first, then 95 to 98.
    // Moving up, or only sideways, starts at the top.
    if (dy > 0) {
        for (int y = rows - 1; y >= 0; --y) {
            moveRow(y, y + dy);
        }
    } else {
        for (int y = 0; y < rows; ++y) {
            moveRow(y - dy, y);
        }
    }
}

// One context for the whole process, made at the first brush overlay and then kept, so painting
// does not build a new one each time.
const ci::Context& overlayContext() {
    static const ci::Context context;
    return context;
}

} // namespace

CanvasView::CanvasView(QScrollArea& scrollArea, ActiveToolGroupSource* tools)
    : m_scrollArea(scrollArea), m_tools(tools), m_receiver(std::make_shared<Receiver>(this)),
      m_displayColorSpace(cg::ColorSpace::sRGB()), m_dropTarget(std::make_unique<CanvasDropTarget>(*this)) {
    setObjectName("canvasView");
    setAcceptDrops(true);
    // Tracking on for mouse and pen: without it moves arrive only with a button held or the pen
    // down, and the hover outline, the tool's cursor and the position readout would stand still.
    setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking);
    // Qt no longer clears the widget before a paint, so paintEvent has to cover each exposed pixel
    // itself; paintPage begins with a full background fill for that reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll area leaves the view's size alone, as updateSize decides it. setWidget hands the
    // view to the scroll area, which from then on owns and deletes it.
    m_scrollArea.setWidgetResizable(false);
    m_scrollArea.setBackgroundRole(QPalette::Dark);
    m_scrollArea.setWidget(this);
    m_viewport = m_scrollArea.viewport();
    m_viewport->installEventFilter(this);
    // The space bar is watched for the whole application: the key goes to whatever has the
    // focus, while the pointer decides whether it pans the canvas.
    qApp->installEventFilter(this);

    m_antsTimer.setInterval(antsTickMilliseconds);
    connect(&m_antsTimer, &QTimer::timeout, this, [this] { advanceMarchingAnts(); });
    m_hideBrushSampleTimer.setSingleShot(true);
    m_hideBrushSampleTimer.setInterval(0);
    connect(&m_hideBrushSampleTimer, &QTimer::timeout, this, [this] { hideBrushSample(); });

    // The badge sits over the visible area, above the canvas, and takes no pointer events.
    m_badge = new HiddenSelectionBadge(m_viewport);
    m_badge->hide();

    auto& center = fnd::NotificationCenter::defaultCenter();
    // The view posts these three notifications itself, with the same notificationSender(), so each
    // observer asks for that sender. The pending mask rectangles are swapped out before the update
    // runs: reports that come in meanwhile start a new list and are not lost.
    center.addObserver(
        needsUpdateSelectionMaskNotification, notificationSender(),
        [this](const fnd::Notification&) { updateSelectionMask(std::exchange(m_pendingSelectionChanges, {})); }, this);
    center.addObserver(
        needsUpdateToolOverlayNotification, notificationSender(),
        [this](const fnd::Notification&) { updateToolOverlay(); }, this);
    center.addObserver(
        needsUpdateMousePositionDisplayNotification, notificationSender(),
        [this](const fnd::Notification& n) { updateMousePositionDisplay(n); }, this);

    for (QScrollBar* bar : {m_scrollArea.horizontalScrollBar(), m_scrollArea.verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { viewDidScroll(); });
    }
    updateSize();
}

// Drops: the answer at entry holds while the drag stays over the view.

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    // The source widget is null for a drag from another application. Ignoring the entry lets Qt
    // offer the drag to the parent widgets.
    if (m_dropTarget->dragEntered(*event->mimeData(), event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_dropTarget->isDropTarget()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropTarget->dragExited();
    QWidget::dragLeaveEvent(event);
}

void CanvasView::dropEvent(QDropEvent* event) {
    if (m_dropTarget->performDrop(*event->mimeData(), event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

CanvasView::~CanvasView() {
    // Observers go first, so that nothing delivered while the members are torn down calls back
    // into a half-destroyed view.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    // What waits in the queue for this view goes with it.
    for (const auto name : {needsUpdateSelectionMaskNotification, needsUpdateToolOverlayNotification,
                            needsUpdateMousePositionDisplayNotification}) {
        fnd::NotificationQueue::defaultQueue().dequeueNotifications(
            fnd::Notification{std::string(name), notificationSender(), {}, {}},
            fnd::NotificationQueue::onName | fnd::NotificationQueue::onSender);
    }
    // Detached before the receiver is taken off the providers: a report may already be on its way
    // on another thread, and removal alone would not stop it from reaching the view.
    m_receiver->detach();
    if (m_source) {
        m_source->removeImageConsumer(*m_receiver);
    }
    if (m_selectionMask) {
        m_selectionMask->removeImageConsumer(*m_receiver);
    }
}

// Swaps the page in a fixed order: the page pointer first, because setSource sizes the new display
// copy from it, then the view's size, then the mask. The fit comes last and is queued, so it sees
// the sizes that result. The focused item is dropped, since it was chosen with the earlier page.
void CanvasView::setPage(const std::shared_ptr<qik::Page>& page) {
    const auto old = m_page.lock();
    if (page == old) {
        return;
    }
    m_page = page;
    m_focusedItem.reset();
    observePage(page);
    setSource(page ? std::static_pointer_cast<qic::ImageProvider>(page->outputImageCache()) : nullptr);
    updateSize();
    updateSelectionMask();
    if (!page) {
        stopSelectionAnimation();
    } else if (m_isAutoFittingZoom) {
        zoomToFit();
    }
    invalidatePage();
}

// Also called for the page already shown when its mask object is replaced. Everything is therefore
// unregistered first, or the same page would be observed twice and each change handled twice.
void CanvasView::observePage(const std::shared_ptr<qik::Page>& page) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Whatever page was watched before.
    center.removeObserver(this, qik::pageColorSpaceDidChangeNotification, nullptr);
    center.removeObserver(this, qik::Page::extentDidChangeNotification, nullptr);
    if (m_selectionMask) {
        m_selectionMask->removeImageConsumer(*m_receiver);
        m_selectionMask.reset();
    }
    if (!page) {
        return;
    }
    // Converted to a Page pointer before it becomes void: with several base classes a pointer to
    // one of them can hold another address, and a bare address is all the centre gets to match.
    const void* sender = static_cast<const qik::Page*>(page.get());
    center.addObserver(
        qik::pageColorSpaceDidChangeNotification, sender,
        [this](const fnd::Notification&) { updateDisplayColorSpace(); }, this);
    center.addObserver(
        qik::Page::extentDidChangeNotification, sender, [this](const fnd::Notification&) { pageExtentDidChange(); },
        this);
    // The view keeps its own pointer to the mask, so it can still unregister from this one after
    // the page has taken another.
    m_selectionMask = page->selectionMask();
    if (m_selectionMask) {
        m_selectionMask->addImageConsumer(m_receiver);
    }
}

// Null and the page itself both mean "show the page", which is stored as an empty weak pointer.
// Any other provider becomes the source directly and is shown without the page's background, over
// the checkerboard.
void CanvasView::setFocusedItem(const std::shared_ptr<qic::ImageProvider>& item) {
    const auto page = m_page.lock();
    const bool isPage = !item || item.get() == static_cast<qic::ImageProvider*>(page.get());
    if (item == m_focusedItem.lock()) {
        return;
    }
    m_focusedItem = isPage ? std::weak_ptr<qic::ImageProvider>() : item;
    // The page is shown through its cache's published picture, never through a live render.
    setSource(isPage ? (page ? std::static_pointer_cast<qic::ImageProvider>(page->outputImageCache()) : nullptr)
                     : item);
    invalidatePage();
}

// An empty pointer counts as expired, hence as the page. A focused item does not expire while it
// is displayed, because m_source holds it.
bool CanvasView::showsPageItself() const { return m_focusedItem.expired(); }

// Moves the receiver from the old provider to the new one, then rebuilds the copy, for a null
// source too. A report from the old provider that is still queued no longer matches m_source and
// is dropped in imageDidChange.
void CanvasView::setSource(std::shared_ptr<qic::ImageProvider> source) {
    if (m_source) {
        m_source->removeImageConsumer(*m_receiver);
    }
    m_source = std::move(source);
    if (m_source) {
        m_source->addImageConsumer(m_receiver);
    }
    reloadDisplayImage();
}

void CanvasView::setDisplayColorSpace(const cg::ColorSpace& space) {
    if (space == m_displayColorSpace) {
        return;
    }
    // The copy holds pixels already converted for the display, so a new space means converting the
    // whole picture again, not just repainting it.
    m_displayColorSpace = space;
    reloadDisplayImage();
    invalidatePage();
}

// For a page that now has another mask object: the receiver moves to it, and the selection is read
// again in full, with no list of changed parts.
void CanvasView::pageSelectionMaskDidChange() {
    observePage(m_page.lock());
    updateSelectionMask();
}

void CanvasView::updateDisplayColorSpace() {
    reloadDisplayImage();
    invalidatePage();
}

void CanvasView::pageExtentDidChange() {
    // A preview extent alone (the crop tool sets one of the whole page as a window opens)
    // leaves the page's pixels where they were: the copy keeps them.
    const auto page = m_page.lock();
    if (!page || page->extent() != m_displayedExtent) {
        reloadDisplayImage();
    }
    updateSelectionMask();
    updateSize();
    invalidatePage();
    if (m_isAutoFittingZoom && m_page.lock()) {
        zoomToFit();
    }
}

void CanvasView::reloadDisplayImage() {
    const auto page = m_page.lock();
    // Forgotten before the copy is reset. If the same published picture were still noted here,
    // pageImageDidChange would take it as already copied and return, leaving the fresh copy blank.
    m_wholeCopyOf.reset();
    if (!page) {
        m_displayedExtent = cg::Rect::null();
        m_displayImage.reset(0, 0, cg::ColorSpace::deviceRGB(), m_displayColorSpace);
        return;
    }
    // Remembered so that pageExtentDidChange can tell a real change of the page's extent from a
    // change of its preview extent only.
    m_displayedExtent = page->extent();
    const auto size = page->size();
    m_displayImage.reset(static_cast<int>(size.width), static_cast<int>(size.height), page->colorSpace(),
                         m_displayColorSpace);
    // Before the page's first picture is published the copy shows the nothing it was reset
    // to; the picture's announcement copies it when it comes.
    if (m_source && !sourceHasPicture()) {
        invalidatePage();
        return;
    }
    // An infinite rectangle stands for the whole picture.
    pageImageDidChange(cg::Rect::infinite());
}

// Until the first picture is published, the source's output image has an empty extent.
bool CanvasView::sourceHasPicture() const {
    return m_source && !m_source->outputImage(qic::RenderContext::defaultContext()).ciImage().extent().isEmpty();
}

void CanvasView::pageImageDidChange(const cg::Rect& rect, bool paintsFirstPicture) {
    const auto page = m_page.lock();
    if (!page || !m_source) {
        return;
    }
    // The published picture, never a render of the layers.
    const cg::Rect extent = page->extent();
    const ci::Image published = m_source->outputImage(qic::RenderContext::defaultContext()).ciImage();
    // A picture published before the view came to the page is copied whole when it does;
    // its own announcement comes after and finds nothing left to copy.
    if (m_wholeCopyOf && *m_wholeCopyOf == published) {
        return;
    }
    // Both the null and the infinite rectangle ask for everything; neither could be shifted and
    // drawn as a real area.
    const bool whole = rect.isNull() || rect.isInfinite();
    // Cleared before the update, since a partial or unfinished copy no longer equals one published
    // picture. It is set again below only after a whole update that completed.
    m_wholeCopyOf.reset();
    // Asked before the update, which writes the copy and ends its blank state.
    const bool firstPicture = m_displayImage.isBlank();
    // The copy counts from the page's top-left corner at (0, 0), while the picture lies at the
    // extent's origin. With an origin of (-20, 10), a change at (-20, 10) belongs at (0, 0), so
    // both picture and rectangle move by the negated origin.
    const ci::Image picture = published.offset(-extent.origin.x, -extent.origin.y);
    const cg::Rect changed = whole ? cg::Rect{0, 0, extent.size.width, extent.size.height}
                                   : rect.offsetBy(-extent.origin.x, -extent.origin.y);
    if (!m_displayImage.update(picture, changed)) {
        return;
    }
    if (whole && m_displayImage.lastUpdateCompleted()) {
        m_wholeCopyOf = published;
    }
    const CanvasGeometry g = geometry();
    // The changed page pixels (rows down from the top, as the copy's), in the widget.
    const QRect shown = qtRect(g.convertRectFromPage(changed)).toAlignedRect().adjusted(-1, -1, 1, 1);
    invalidatePage(shown);
    // The page's first picture is painted now: a paint waits behind every queued event, and
    // behind the first picture wait its layers' thumbnails, tens of milliseconds of a large file.
    if (firstPicture && paintsFirstPicture) {
        repaint(shown);
    }
}

// Runs on the main thread, queued by the receiver, so the view may have moved on since the report
// was made. Without a page the whole view is painted again.
void CanvasView::imageDidChange(const qic::ImageProvider* sender, const cg::Rect& rect) {
    if (!m_page.lock()) {
        invalidatePage();
        return;
    }
    if (sender == m_source.get()) {
        pageImageDidChange(rect);
    } else if (sender == m_selectionMask.get()) {
        // The reports until the update are kept: it takes only their parts of the mask again.
        // Beyond a bound they are joined into one box, so that reports without an update in
        // between keep to bounded memory.
        constexpr std::size_t kMostPendingReports = 256;
        if (!rect.isNull()) {
            m_pendingSelectionChanges.push_back(rect);
        }
        // The 257th waiting rectangle folds the list into one box that covers them all, and
        // counting goes on from 1. The box may take in unchanged pixels, which costs work but
        // misses nothing.
        if (m_pendingSelectionChanges.size() > kMostPendingReports) {
            cg::Rect all = cg::Rect::null();
            for (const cg::Rect& r : m_pendingSelectionChanges) {
                all = all.unionWith(r);
            }
            m_pendingSelectionChanges.assign(1, all);
        }
        postSelectionMaskUpdate();
    }
    // Any other sender is a provider the view no longer shows: its report is stale.
}

// Asks the view's own native window, else the top-level one. Before either exists it falls back on
// the widget's own ratio.
double CanvasView::backingScale() const {
    const QWindow* window =
        windowHandle() ? windowHandle() : (this->window() ? this->window()->windowHandle() : nullptr);
    return window ? window->devicePixelRatio() : devicePixelRatioF();
}

// Built anew on each call from the present page, zoom and widget size. Two calls around a resize
// or zoom therefore differ, which applyZoom depends on; take one copy where several values must
// agree.
CanvasGeometry CanvasView::geometry() const {
    CanvasGeometry g;
    if (const auto page = m_page.lock()) {
        g.pageSize = cg::Size{static_cast<double>(page->size().width), static_cast<double>(page->size().height)};
    }
    g.zoomFactor = m_zoomFactor;
    g.backingScale = backingScale();
    g.bounds = {static_cast<double>(width()), static_cast<double>(height())};
    return g;
}

// Rounded up, so a fraction of a point never cuts the margin. A page 1000 pixels wide at zoom 1
// and scale 2 takes 500 points, and with 128 on each side the hint is 756.
QSize CanvasView::sizeHint() const {
    CanvasGeometry g = geometry();
    const cg::Size s = g.intrinsicSize();
    return {static_cast<int>(std::ceil(s.width)), static_cast<int>(std::ceil(s.height))};
}

// Turns Qt's downward rows into the view's upward y: in a view 600 high, row 100 becomes y 500.
cg::Point CanvasView::viewPoint(QPointF widgetPoint) const {
    return {widgetPoint.x(), static_cast<double>(height()) - widgetPoint.y()};
}

// The flip back. A rectangle's upper edge is its maxY, so y from 100 to 150 in a view 600 high
// gives top 450 and height 50. The null rectangle, as pageRect returns without a page, becomes an
// empty one before any arithmetic.
QRectF CanvasView::qtRect(const cg::Rect& viewRect) const {
    if (viewRect.isNull()) {
        return {};
    }
    return {viewRect.minX(), static_cast<double>(height()) - viewRect.maxY(), viewRect.size.width,
            viewRect.size.height};
}

cg::Rect CanvasView::bounds() const { return {{0, 0}, {static_cast<double>(width()), static_cast<double>(height())}}; }

// Taken from Qt's visible region, which is empty while the widget is hidden. visibleArea, by
// contrast, goes by the viewport alone and is what painting uses.
cg::Rect CanvasView::visibleRect() const {
    const QRect r = visibleRegion().boundingRect();
    if (r.isEmpty()) {
        return {};
    }
    // Widget rows run down; the view's y runs up from the bottom edge.
    return {{static_cast<double>(r.x()), static_cast<double>(height() - r.y() - r.height())},
            {static_cast<double>(r.width()), static_cast<double>(r.height())}};
}

// Window points count up from the window's bottom-left corner, as pointerEvent writes them into
// locationInWindow. They are flipped into Qt's rows, mapped into this widget, then flipped again
// by the view's own height.
cg::Point CanvasView::convertPointFromWindow(const cg::Point& windowPoint) const {
    const QWidget* top = window();
    const QPointF inWindow(windowPoint.x, top->height() - windowPoint.y);
    return viewPoint(mapFrom(top, inWindow));
}

cg::Point CanvasView::convertPointToPage(const cg::Point& p) const { return geometry().convertPointToPage(p); }
cg::Point CanvasView::convertPointFromPage(const cg::Point& p) const { return geometry().convertPointFromPage(p); }
cg::Rect CanvasView::convertRectToPage(const cg::Rect& r) const { return geometry().convertRectToPage(r); }
cg::Rect CanvasView::convertRectFromPage(const cg::Rect& r) const { return geometry().convertRectFromPage(r); }

ci::Image CanvasView::convertImageFromPage(const ci::Image& image, bool alignToPixels) const {
    ci::Image result = image.transformed(pageToViewTransform());
    const cg::Rect e = result.extent();
    // An empty extent would divide by zero below, and an infinite one has no edges to align.
    if (!alignToPixels || e.isEmpty() || e.isInfinite()) {
        return result;
    }
    // Edges go outward to whole device pixels. At scale 2 an extent from 10.3 to 20.1 becomes 10
    // to 20.5, and the image is stretched from 9.8 to 10.5 points to fill it.
    const double s = backingScale() > 0 ? backingScale() : 1;
    const double minX = std::floor(e.minX() * s) / s;
    const double minY = std::floor(e.minY() * s) / s;
    const double maxX = std::ceil(e.maxX() * s) / s;
    const double maxY = std::ceil(e.maxY() * s) / s;
    // Onto the aligned rectangle itself: a scale about the origin alone would move an image
    // that lies away from it.
    const cg::AffineTransform fit = cg::AffineTransform::translation(minX, minY)
                                        .scaledBy((maxX - minX) / e.width(), (maxY - minY) / e.height())
                                        .translatedBy(-e.minX(), -e.minY());
    return result.transformed(fit);
}

// The view is at least as large as the viewport, so a small page can be centred and the background
// reaches the edges: a hint of 756 in a viewport 1000 wide gives 1000. Larger content makes the
// scroll area scroll.
void CanvasView::updateSize() {
    const QSize viewport = m_scrollArea.viewport()->size();
    const QSize natural = sizeHint();
    const QSize size(std::max(natural.width(), viewport.width()), std::max(natural.height(), viewport.height()));
    if (size != this->size()) {
        resize(size);
    }
}

// Zoom

void CanvasView::setZoomFactor(double zoomFactor) {
    const double clamped = clampedZoomFactor(zoomFactor);
    // With nothing to zoom the anchor must still go, or a magnify at the limit would leave its
    // pointer position behind as the anchor of the next menu zoom.
    if (clamped == m_zoomFactor) {
        m_zoomAnchorInPage.reset();
        return;
    }
    applyZoom(clamped);
}

// Keeps one page point still in the viewport while the zoom changes. The point's place is measured
// at the old zoom, then zoom and size change, then it is measured again and the bars take up the
// difference. The steps cannot be swapped, as each conversion reads the present zoom and size.
void CanvasView::applyZoom(double zoomFactor) {
    QScrollBar& h = *m_scrollArea.horizontalScrollBar();
    QScrollBar& v = *m_scrollArea.verticalScrollBar();
    // The anchor: the given page point, else the page point at the visible centre.
    const QPointF scroll(h.value(), v.value());
    const QSize viewport = m_scrollArea.viewport()->size();
    if (!m_zoomAnchorInPage) {
        m_zoomAnchorInPage =
            convertPointToPage(viewPoint(scroll + QPointF(viewport.width() / 2.0, viewport.height() / 2.0)));
    }
    const cg::Point before = convertPointFromPage(*m_zoomAnchorInPage);
    // The scroll values are the widget coordinates of the viewport's top-left corner, so
    // subtracting them gives the anchor's place within the viewport.
    const QPointF beforeInViewport = QPointF(before.x, height() - before.y) - scroll;
    m_zoomFactor = zoomFactor;
    // Resized before the bars are set: setValue clamps to the bar's range, and that range follows
    // the view's size.
    updateSize();
    const cg::Point after = convertPointFromPage(*m_zoomAnchorInPage);
    const QPointF afterInWidget(after.x, height() - after.y);
    // An anchor at x 500 with a scroll of 200 sits 300 into the viewport. If the zoom moves it to
    // x 900, the bar goes to 600 and the point stays at 300. Near the page's ends the range may
    // stop it short.
    h.setValue(static_cast<int>(std::lround(afterInWidget.x() - beforeInViewport.x())));
    v.setValue(static_cast<int>(std::lround(afterInWidget.y() - beforeInViewport.y())));
    // An anchor serves one zoom only; the next takes the visible centre unless magnify sets a new
    // one.
    m_zoomAnchorInPage.reset();
    invalidatePage();
    if (const auto host = m_host.lock()) {
        host->showZoomFactor(m_zoomFactor);
    }
    // The pointer has not moved, but another page point may lie under it now.
    if (m_pointer) {
        postMousePosition(viewPoint(*m_pointer));
    }
    restorableStateDidChange();
}

// Multiplies by 1.25, and zoomOut divides by the same, so one step back undoes one step forward: 1
// to 1.25 to 1. A zoom chosen by hand ends automatic fitting, even when the limit left the factor
// as it was.
void CanvasView::zoomIn() {
    setZoomFactor(m_zoomFactor * zoomStepFactor);
    m_isAutoFittingZoom = false;
}

void CanvasView::zoomOut() {
    setZoomFactor(m_zoomFactor / zoomStepFactor);
    m_isAutoFittingZoom = false;
}

// At zoom 1 a page pixel covers one device pixel, whatever the backing scale.
void CanvasView::zoom1To1() {
    setZoomFactor(1);
    m_isAutoFittingZoom = false;
}

void CanvasView::zoomToFit() {
    // Each request fits from the sizes of the moment it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The area with no scroll bars: the fitted page brings its margins' scroll bars
            // with it, and fitting to the area they leave would take them away again, and so
            // on for ever.
            const QSize viewport = m_scrollArea.maximumViewportSize();
            // The zoom keeps the old visible centre in place, so the page is centred in a separate
            // step, which also runs when the factor did not change. The flag is set last and makes
            // later viewport or extent changes fit again.
            setZoomFactor(geometry().fitZoomFactor(
                {static_cast<double>(viewport.width()), static_cast<double>(viewport.height())}));
            centerPage();
            m_isAutoFittingZoom = true;
        },
        Qt::QueuedConnection);
}

// Scrolls so that the page's centre meets the viewport's. The bars clamp the values, so a view no
// larger than the viewport stays at 0.
void CanvasView::centerPage() {
    const auto page = m_page.lock();
    if (!page) {
        return;
    }
    const QRectF r = qtRect(geometry().pageRect());
    const QSize viewport = m_scrollArea.viewport()->size();
    m_scrollArea.horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(r.center().x() - viewport.width() / 2.0)));
    m_scrollArea.verticalScrollBar()->setValue(static_cast<int>(std::lround(r.center().y() - viewport.height() / 2.0)));
}

// The magnification is the change, not the factor: 0.1 makes the page 1.1 times as large. The page
// point under the given widget position becomes the anchor, so it stays under the pointer.
void CanvasView::magnify(double magnification, QPointF at) {
    m_zoomAnchorInPage = convertPointToPage(viewPoint(at));
    setZoomFactor(m_zoomFactor * (1 + magnification));
    m_isAutoFittingZoom = false;
}

// Display settings

void CanvasView::setBorderType(BorderType type) {
    if (type == m_borderType) {
        return;
    }
    m_borderType = type;
    invalidatePage();
}

// Beyond repainting, a change is told to the host, marked for window restoration and written to
// the user defaults. The same value returns early and writes nothing.
void CanvasView::setShowsPixelGrid(bool shows) {
    if (shows == m_isShowingPixelGrid) {
        return;
    }
    m_isShowingPixelGrid = shows;
    // pixelGridAlpha takes the grid's strength as an opacity; here it is either full or none.
    m_pixelGridOpacity = shows ? 1.0 : 0.0;
    invalidatePage();
    if (const auto host = m_host.lock()) {
        host->showPixelGridState(shows);
    }
    restorableStateDidChange();
    try {
        fnd::UserDefaults::standard().set(defaults::showPixelGrid, fnd::plist::Value(shows));
    } catch (const std::exception& error) {
        // The setting stays for this session; only its keeping failed.
        canvasLog.log([&] { return std::string("Show Pixel Grid not kept: ") + error.what(); });
    }
}

// Drawing

QRect CanvasView::visibleArea() const {
    if (!m_viewport) {
        return rect();
    }
    // The viewport's rectangle in the view's coordinates, cut to the view. The kept frame covers
    // exactly this area.
    const QRect viewport(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size());
    return viewport.intersected(rect());
}

// Marks the part of the kept frame as out of date as well as asking for a paint. A plain update
// would lay the old frame down again, so whatever changes the page's pixels, border or grid must
// come through here.
void CanvasView::invalidatePage(const QRect& rect) {
    m_frameValid -= rect;
    update(rect);
}

void CanvasView::invalidatePage() {
    m_frameValid = QRegion();
    update();
}

void CanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A picture published while the window was being built is announced only after the
    // window's first paint, which lays out and paints every panel first (tens of
    // milliseconds of a large file's rows): copied now, that first paint shows it.
    if (m_displayImage.isBlank() && sourceHasPicture()) {
        // Passing false leaves out the immediate repaint, as the window's first paint is still to
        // come.
        pageImageDidChange(cg::Rect::infinite(), false);
    }
}

// Works in two layers. Page content goes into m_frame, only where that is stale, and is copied
// from there to the screen; overlays are then drawn straight to the widget and never enter the
// frame. A tick of the ants or a moving brush outline thus costs a copy, not a new painting of the
// page.
void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QRect visible = visibleArea();
    const qreal dpr = devicePixelRatioF();
    // The frame holds device pixels: a visible area of 800 × 600 at ratio 2 needs 1600 × 1200.
    // Another size or ratio discards the frame and all its valid parts.
    const QSize frameSize = visible.size() * dpr;
    if (m_frame.size() != frameSize || m_frame.devicePixelRatio() != dpr) {
        m_frame = QImage(frameSize, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(dpr);
        m_frameOrigin = visible.topLeft();
        m_frameValid = QRegion();
    } else if (m_frameOrigin != visible.topLeft()) {
        // A scroll: what stays in sight moves with it, in place.
        const QPointF shift = QPointF(m_frameOrigin - visible.topLeft()) * dpr;
        shiftPixels(m_frame, static_cast<int>(std::lround(shift.x())), static_cast<int>(std::lround(shift.y())));
        m_frameOrigin = visible.topLeft();
    }
    // The valid region is in widget coordinates, so a scroll does not move it. Cutting it to the
    // visible area drops what went out of sight, and the strip that came in counts as stale below.
    m_frameValid &= visible;
    const QRegion fromFrame = QRegion(exposed) & visible;
    const QRegion stale = fromFrame - m_frameValid;
    // What the page's part needs of the model, taken once before any of it is painted.
    std::optional<PageLook> look;
    if (!stale.isEmpty() && !m_frame.isNull()) {
        look = pageLook();
        QPainter framePainter(&m_frame);
        // Lets paintPage work in widget coordinates: the visible area's corner lands at the
        // frame's (0, 0), and the frame's pixel ratio takes care of the scale.
        framePainter.translate(-m_frameOrigin);
        framePainter.setClipRegion(stale);
        paintPage(framePainter, stale.boundingRect(), *look);
        m_frameValid += stale;
        ++m_pageFramePaints;
    }
    if (!m_frame.isNull()) {
        for (const QRect& r : fromFrame) {
            // The source rectangle is in the frame's device pixels, measured from its origin; the
            // target is in widget points.
            painter.drawImage(r, m_frame, QRectF(QPointF(r.topLeft() - m_frameOrigin) * dpr, QSizeF(r.size()) * dpr));
        }
    }
    // What lies outside the visible area (a render of the whole view) is painted directly.
    const QRegion direct = QRegion(exposed) - (m_frame.isNull() ? QRegion() : QRegion(visible));
    if (!direct.isEmpty()) {
        painter.save();
        painter.setClipRegion(direct);
        // Reuses the look taken for the frame, if there was one, so both parts of one paint show
        // the page in the same state.
        if (!look) {
            look = pageLook();
        }
        paintPage(painter, direct.boundingRect(), *look);
        ++m_pageFramePaints;
        painter.restore();
    }
    paintOverlays(painter, event->region());
}

// Gathers what paintPage needs from the page, so that it does not ask the model again while it
// paints. Without a page only the geometry is filled in, and paintPage stops after the background.
CanvasView::PageLook CanvasView::pageLook() const {
    PageLook look;
    look.geometry = geometry();
    const auto page = m_page.lock();
    if (!page) {
        return look;
    }
    look.hasPage = true;
    look.previewExtent = page->previewExtent();
    // The background belongs to the page's own picture. A focused layer or mask is shown without
    // it, and then the checkerboard is drawn behind.
    look.showsBackground = page->backgroundType() != qik::PageBackground::transparent && showsPageItself();
    // Only a preview extent shows the background outside the picture.
    if (look.showsBackground && look.previewExtent) {
        look.backgroundColor = pageBackgroundColor(*page);
    }
    return look;
}

// Paints from back to front: canvas background, border, page background or checkerboard, picture
// with grid, and the dimming outside a preview extent. Callers set the clip; the exposed rectangle
// only limits how much of the picture is drawn and dimmed.
void CanvasView::paintPage(QPainter& painter, const QRect& exposedRect, const PageLook& look) {
    const QRectF exposed = exposedRect;
    // What the page does not cover shows the window's canvas background.
    painter.fillRect(exposed, palette().color(QPalette::Dark));
    const QImage& image = m_displayImage.image();
    if (!look.hasPage || image.isNull()) {
        return;
    }
    const CanvasGeometry& g = look.geometry;
    const QRectF pageRect = qtRect(g.pageRect());
    // With a preview extent the border and the backing go around it, and what lies outside
    // it is dimmed.
    const std::optional<cg::Rect>& previewExtent = look.previewExtent;
    const QRectF preview = previewExtent ? qtRect(g.convertRectFromPage(*previewExtent)) : QRectF();
    // Drawn before the backing and the picture, which cover whatever of it reaches inside the
    // page.
    if (m_borderType != BorderType::none) {
        const PageBorder border(m_borderType, backingScale());
        border.paint(painter, previewExtent ? preview : pageRect, m_displayImage.displayColor(border.pageColor()));
    }

    const double s = g.backingScale > 0 ? g.backingScale : 1.0;
    if (look.showsBackground && previewExtent) {
        painter.fillRect(preview, m_displayImage.displayColor(look.backgroundColor));
    }
    // The page's own picture holds its background; a layer canvas or mask lies on the checker.
    if (!look.showsBackground) {
        // The checker's greys are the page's: shown as the display shows the page.
        const Checkerboard checker(m_displayImage.displayColor(Checkerboard::pageLightColor()),
                                   m_displayImage.displayColor(Checkerboard::pageWhiteColor()),
                                   checkerSquareSide(m_zoomFactor, s) / s, pageRect.topLeft());
        // The preview extent may reach past the page or lie within it, so both areas get the
        // checkerboard. The squares are placed from the page's corner and meet without a seam.
        if (previewExtent) {
            checker.fill(painter, preview);
        }
        checker.fill(painter, pageRect);
    }

    paintPageImage(painter, pageRect, exposed);
    if (previewExtent) {
        PreviewDimming(palette().color(QPalette::Dark)).paint(painter, preview, exposedRect);
    }
}

void CanvasView::paintPageImage(QPainter& painter, const QRectF& pageRect, const QRectF& exposed) const {
    const QImage& image = m_displayImage.image();
    // Only the exposed page pixels are drawn.
    const QRectF visible = exposed.intersected(pageRect);
    if (visible.isEmpty()) {
        return;
    }
    // Widget points per page pixel. With a page of 100 pixels shown 200 points wide from x 0 this
    // is 2; an exposed strip from 31 to 75 then takes pixels 15 to 38 and draws them at 30 to 76.
    // Rounding outward to whole page pixels keeps them where a full paint would put them.
    const double perPixelX = pageRect.width() / image.width();
    const double perPixelY = pageRect.height() / image.height();
    const int left =
        std::clamp(static_cast<int>(std::floor((visible.left() - pageRect.left()) / perPixelX)), 0, image.width());
    const int top =
        std::clamp(static_cast<int>(std::floor((visible.top() - pageRect.top()) / perPixelY)), 0, image.height());
    const int right =
        std::clamp(static_cast<int>(std::ceil((visible.right() - pageRect.left()) / perPixelX)), 0, image.width());
    const int bottom =
        std::clamp(static_cast<int>(std::ceil((visible.bottom() - pageRect.top()) / perPixelY)), 0, image.height());
    if (right <= left || bottom <= top) {
        return;
    }
    const QRect source(left, top, right - left, bottom - top);
    const QRectF target(pageRect.left() + left * perPixelX, pageRect.top() + top * perPixelY,
                        source.width() * perPixelX, source.height() * perPixelY);
    painter.save();
    // Added to the caller's clip instead of replacing it, since whole page pixels can reach past
    // the exposed part.
    painter.setClipRect(pageRect, Qt::IntersectClip);
    // From zoom 2 upward pixels are shown as hard squares; below that they are smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !samplesNearest(m_zoomFactor));
    // A copy not yet written is transparent: drawing it would show nothing.
    if (!m_displayImage.isBlank()) {
        painter.drawImage(target, image, source);
    }
    painter.restore();

    // The grid is drawn only over the pixels painted just now, on the same target, and only where
    // the zoom gives it an alpha.
    if (const auto alpha = pixelGridAlpha(m_zoomFactor, m_pixelGridOpacity)) {
        PixelGrid(*alpha, backingScale()).paint(painter, pageRect, image.size(), target);
    }
}

// Input

void CanvasView::setPanningMode(bool panning) {
    if (panning == m_isInPanningMode) {
        return;
    }
    // Set before the cursor is updated below, because updateCursor reads it to choose between the
    // hand and the tool's shape.
    m_isInPanningMode = panning;
    if (!panning) {
        // Letting go of the space bar in the middle of a drag ends the drag too.
        m_panning = false;
    }
    // No brush outline under the hand.
    setShowingBrushOutline(!panning);
    // The hand, or the tool's shape again where the pointer is, with the keys held now.
    updateCursor(pointerEvent(qik::ToolEvent::Kind::mouseMoved, m_pointer.value_or(QPointF()),
                              QGuiApplication::queryKeyboardModifiers()));
}

// Gives the location twice, in the view and in the window, both with y upwards. Click count,
// timestamp and pressure are left for the caller to fill in.
qik::ToolEvent CanvasView::pointerEvent(qik::ToolEvent::Kind kind, QPointF widgetPoint,
                                        Qt::KeyboardModifiers modifiers) const {
    qik::ToolEvent event;
    event.kind = kind;
    event.locationInView = viewPoint(widgetPoint);
    event.modifiers = qik::ui::toolModifiers(modifiers);
    if (const QWidget* top = window()) {
        const QPointF inWindow = mapTo(top, widgetPoint);
        event.locationInWindow = {inWindow.x(), top->height() - inWindow.y()};
    }
    return event;
}

// Panning goes before any tool: a closed hand while dragging, an open one otherwise. With no
// active tool group the view gives up its own cursor and shows its parent's.
void CanvasView::updateCursor(const qik::ToolEvent& event) {
    if (m_isInPanningMode) {
        setCursor(m_panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return;
    }
    qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr;
    if (!group) {
        unsetCursor();
        return;
    }
    setCursor(qik::ui::makeCursor(group->cursor(event, *this), backingScale()));
}

// Follows the active tool group to its panel and that panel's current tool. If any link is absent
// the answer is null, and contextMenuEvent opens the canvas's own menu instead.
QMenu* CanvasView::menuForEvent() const {
    qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr;
    if (!group) {
        return nullptr;
    }
    const auto* panel = dynamic_cast<const qik::ui::ToolGroupViewController*>(group->viewController());
    const qik::ui::ToolViewController* toolPanel = panel ? panel->currentToolViewController() : nullptr;
    return toolPanel ? toolPanel->panelUi().toolContextMenu.get() : nullptr;
}

// Built on first use and then kept. An empty id in the layout makes a separator, and an id the
// main menu does not know is left out. The entries are the main menu's own actions, so their state
// is shared; it is brought up to date on every call, just before the menu opens.
QMenu* CanvasView::canvasMenu() {
    MainMenu* mainMenu = MainMenu::of(this);
    if (!mainMenu) {
        return nullptr;
    }
    if (!m_canvasMenu) {
        m_canvasMenu = new QMenu(this);
        m_canvasMenu->setObjectName("canvasContextMenu");
        for (const std::string_view id : canvasContextMenuLayout()) {
            if (id.empty()) {
                m_canvasMenu->addSeparator();
            } else if (QAction* item = mainMenu->action(id)) {
                m_canvasMenu->addAction(item);
            }
        }
    }
    mainMenu->validate(*m_canvasMenu);
    return m_canvasMenu;
}

void CanvasView::contextMenuEvent(QContextMenuEvent* event) {
    // Taken either way: the scroll area shows no menu of its own.
    event->accept();
    QMenu* menu = menuForEvent();
    if (!menu) {
        if (QMenu* own = canvasMenu(); own && !own->isVisible()) {
            setShowingBrushOutline(false);
            // The menu object is used again, so the connection must end after one closing;
            // otherwise each opening would add another.
            connect(
                own, &QMenu::aboutToHide, this, [this] { setShowingBrushOutline(true); }, Qt::SingleShotConnection);
            own->popup(event->globalPos());
        }
        return;
    }
    // Already open: going on would announce a second opening to the tool group for a single
    // closing.
    if (menu->isVisible()) {
        return;
    }
    // m_tools needs no test here, as menuForEvent returns a menu only when there is a tool source.
    if (qik::ToolGroup* group = m_tools->activeToolGroup()) {
        group->willOpenContextMenu(menu);
    }
    // No outline under an open menu.
    setShowingBrushOutline(false);
    connect(
        menu, &QMenu::aboutToHide, this,
        [this, menu = QPointer<QMenu>(menu)] {
            if (qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr) {
                group->didCloseContextMenu(menu);
            }
            setShowingBrushOutline(true);
        },
        Qt::SingleShotConnection);
    menu->popup(event->globalPos());
}

// Tells the tools about a modifier change they have not heard of, for instance Shift pressed while
// another window had the focus. A click with Shift then arrives as flagsChanged with Shift
// followed by mouseDown. Nothing is sent when the modifiers match the last known ones.
void CanvasView::catchUpModifiers(qik::ToolGroup& group, const qik::ToolEvent& event) {
    if (event.modifiers == m_toolModifiers) {
        return;
    }
    // Stored before the call, so an exception from the tool does not make the same change be sent
    // again with the next event.
    m_toolModifiers = event.modifiers;
    // The change comes before the press or release that shows it.
    qik::ToolEvent change = event;
    // Before a press the button is still up, which is a plain move; before a release it is still
    // down, which is a drag.
    if (change.kind == qik::ToolEvent::Kind::mouseDown) {
        change.kind = qik::ToolEvent::Kind::mouseMoved;
    } else if (change.kind == qik::ToolEvent::Kind::mouseUp) {
        change.kind = qik::ToolEvent::Kind::mouseDragged;
    }
    try {
        group.flagsChanged(change);
    } catch (const std::exception& error) {
        // As from the window: modifier changes only leave a line.
        canvasLog.log([&] { return std::string("Tool error: ") + error.what(); });
    }
}

// Records the change without calling the tool, so that catchUpModifiers does not report it a
// second time with the next pointer event. Keys other than modifiers change nothing.
void CanvasView::noteModifierKey(const QKeyEvent& event) {
    // Qt gives the modifiers before the change with a modifier key's press and after it with
    // its release: the key says which way it went.
    Qt::KeyboardModifiers flag = Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Shift:
        flag = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        flag = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        flag = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
        flag = Qt::MetaModifier;
        break;
    default:
        return;
    }
    // Adding the flag on a press and removing it on a release gives the same result whether or not
    // Qt had counted the change: Shift pressed with no modifiers reported still yields Shift.
    const Qt::KeyboardModifiers after =
        event.type() == QEvent::KeyPress ? (event.modifiers() | flag) : (event.modifiers() & ~flag);
    m_toolModifiers = qik::ui::toolModifiers(after);
}

// The way by which mouse and pen strokes reach the tool group. Modifiers are caught up first, and
// exceptions end here, as they must not travel through Qt's event handling. A release carries no
// pressure to the tool.
void CanvasView::sendToTool(const qik::ToolEvent& event, float pressure) {
    qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr;
    if (!group) {
        return;
    }
    catchUpModifiers(*group, event);
    try {
        switch (event.kind) {
        case qik::ToolEvent::Kind::mouseDown:
            group->mouseDown(*this, event, pressure);
            break;
        case qik::ToolEvent::Kind::mouseDragged:
            group->mouseDragged(*this, event, pressure);
            break;
        case qik::ToolEvent::Kind::mouseUp:
            group->mouseUp(*this, event);
            break;
        case qik::ToolEvent::Kind::mouseMoved:
            group->mouseMoved(*this, event);
            break;
        }
    } catch (const std::exception& error) {
        // Presses and releases are shown; the many moves and drags only leave a line.
        if (event.kind == qik::ToolEvent::Kind::mouseDown || event.kind == qik::ToolEvent::Kind::mouseUp) {
            qik::presentError(std::current_exception());
        } else {
            canvasLog.log([&] { return std::string("Tool error: ") + error.what(); });
        }
    }
}

// Sent by tabletEvent while the pen rests on one point. It goes out without catching up modifiers,
// which wait for the next event through sendToTool.
void CanvasView::sendPressureChange(const qik::ToolEvent& event) {
    qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr;
    if (!group) {
        return;
    }
    try {
        group->pressureChange(*this, event);
    } catch (const std::exception& error) {
        canvasLog.log([&] { return std::string("Tool error: ") + error.what(); });
    }
}

void CanvasView::mousePressEvent(QMouseEvent* event) { pressButton(event, 1); }

// A polygon's double click finishes it; nothing else asks for the count.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) { pressButton(event, 2); }

// Shared by single and double clicks, which differ only in the count. The order of the tests
// matters: duplicates of the pen's strokes are dropped first, then panning takes a press of any
// button, and only then must it be the left one.
void CanvasView::pressButton(QMouseEvent* event, int clickCount) {
    if (!isPointerEvent(*event) && m_tabletDown) {
        return;
    }
    if (m_isInPanningMode) {
        m_panning = true;
        // Global coordinates, because the view itself moves under the pointer as it scrolls; a
        // position within the view would shift with every step. The bars' values at the press are
        // the other half of the reference.
        m_panStart = event->globalPosition();
        m_panScrollStart = {m_scrollArea.horizontalScrollBar()->value(), m_scrollArea.verticalScrollBar()->value()};
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (m_tools && m_tools->activeToolGroup()) {
        setShowingBrushOutline(!m_tools->hideBrushOutlineWhileDragging());
    }
    // Through pointerEvent, as the moves are: tools hit-test the press's window location.
    qik::ToolEvent press = pointerEvent(qik::ToolEvent::Kind::mouseDown, event->position(), event->modifiers());
    press.clickCount = clickCount;
    // Qt counts milliseconds, tool events count seconds: 1500 becomes 1.5. A mouse has no pressure
    // of its own, so a press is sent with full pressure.
    press.timestamp = static_cast<double>(event->timestamp()) / 1000;
    sendToTool(press, 1.0F);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    // Kept up to date even for events dropped below, since the space bar asks it whether the
    // pointer is over the canvas.
    m_pointerInside = rect().contains(event->position().toPoint());
    if (!isPointerEvent(*event) && m_tabletDown) {
        return;
    }
    m_pointer = event->position();
    if (m_brushOutlineOpacity < 1) {
        // The pen left and came back: the outline shows at once.
        setBrushOutlineOpacity(1);
    }
    if (m_panning) {
        // The page follows the pointer.
        const QPointF delta = event->globalPosition() - m_panStart;
        // Measured from the start of the drag, not from the last move, so rounding does not add
        // up. Dragging 30 to the right lowers the scroll by 30, and the page moves right.
        m_scrollArea.horizontalScrollBar()->setValue(m_panScrollStart.x() - static_cast<int>(std::lround(delta.x())));
        m_scrollArea.verticalScrollBar()->setValue(m_panScrollStart.y() - static_cast<int>(std::lround(delta.y())));
        return;
    }
    // The buttons held, not the button of the event: a move has no button of its own.
    const bool dragging = (event->buttons() & Qt::LeftButton) != 0;
    qik::ToolEvent toolEvent =
        pointerEvent(dragging ? qik::ToolEvent::Kind::mouseDragged : qik::ToolEvent::Kind::mouseMoved,
                     event->position(), event->modifiers());
    toolEvent.timestamp = static_cast<double>(event->timestamp()) / 1000;
    sendToTool(toolEvent, dragging ? 1.0F : 0.0F);
    if (!dragging) {
        // Tools whose shape depends on what lies under the pointer ask for it on every move.
        qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr;
        if (group && group->wantsContiniuousCursorUpdates()) {
            updateCursor(toolEvent);
        }
    }
    // The outline follows the pointer over the kept frame.
    updateBrushOverlay();
    postMousePosition(viewPoint(event->position()));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (!isPointerEvent(*event) && m_tabletDown) {
        return;
    }
    if (m_panning) {
        m_panning = false;
        // The press that began a pan was not passed on, so neither is this release; only the
        // cursor changes back from the closed hand.
        updateCursor(pointerEvent(qik::ToolEvent::Kind::mouseMoved, event->position(), event->modifiers()));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    postMousePosition(viewPoint(event->position()));
    qik::ToolEvent release = pointerEvent(qik::ToolEvent::Kind::mouseUp, event->position(), event->modifiers());
    release.clickCount = 1;
    release.timestamp = static_cast<double>(event->timestamp()) / 1000;
    sendToTool(release, 0.0F);
    // Brings back the outline that the press may have hidden for the length of the drag.
    setShowingBrushOutline(true);
}

void CanvasView::tabletEvent(QTabletEvent* event) {
    // Accepted, so the tool sees the pen once; the mouse events Qt may still make are dropped.
    event->accept();
    // Starts as a plain move; each case copies it and sets its own kind.
    qik::ToolEvent base = pointerEvent(qik::ToolEvent::Kind::mouseMoved, event->position(), event->modifiers());
    base.timestamp = static_cast<double>(event->timestamp()) / 1000;
    const auto pressure = static_cast<float>(event->pressure());
    switch (event->type()) {
    case QEvent::TabletPress: {
        m_tabletDown = true;
        m_lastTabletPoint = event->position();
        m_lastTabletPressure = pressure;
        auto e = base;
        e.kind = qik::ToolEvent::Kind::mouseDown;
        e.clickCount = 1;
        sendToTool(e, pressure);
        break;
    }
    case QEvent::TabletMove: {
        auto e = base;
        e.kind = m_tabletDown ? qik::ToolEvent::Kind::mouseDragged : qik::ToolEvent::Kind::mouseMoved;
        // Drivers also report a resting pen. At the same position a change from 0.4 to 0.6 goes
        // out as a pressure change of 0.6, and a report with nothing new sends nothing at all.
        if (m_tabletDown && event->position() == m_lastTabletPoint) {
            // The pen pressed harder or softer without moving: no drag, the stroke's dab changes.
            if (pressure != m_lastTabletPressure) {
                m_lastTabletPressure = pressure;
                e.pressure = pressure;
                sendPressureChange(e);
            }
            break;
        }
        m_lastTabletPoint = event->position();
        m_lastTabletPressure = pressure;
        // A pen that hovers puts no pressure on the page, whatever its event says.
        sendToTool(e, m_tabletDown ? pressure : 0.0F);
        break;
    }
    case QEvent::TabletRelease: {
        m_tabletDown = false;
        auto e = base;
        e.kind = qik::ToolEvent::Kind::mouseUp;
        sendToTool(e, 0.0F);
        break;
    }
    default:
        break;
    }
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    // Without Control, or without a page, the event is left for the scroll area, which scrolls
    // with it.
    if (!(event->modifiers() & Qt::ControlModifier) || !m_page.lock()) {
        event->ignore();
        return;
    }
    // A notch (120) zooms by a quarter octave; touchpads' smaller steps zoom as far in sum.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        // One notch multiplies the zoom by about 1.19, and four notches double it. Four touchpad
        // steps of 30 multiply to the same factor as one notch. magnify adds 1 to what it gets,
        // hence the subtraction.
        magnify(std::pow(2.0, notches / 4) - 1, event->position());
    }
    event->accept();
}

void CanvasView::enterEvent(QEnterEvent* event) {
    m_pointerInside = true;
    // Where the pointer is comes from the events: the window system may not say otherwise.
    m_pointer = event->position();
    postMousePosition(viewPoint(event->position()));
    setShowingBrushOutline(true);
    const qik::ToolEvent toolEvent =
        pointerEvent(qik::ToolEvent::Kind::mouseMoved, event->position(), QGuiApplication::queryKeyboardModifiers());
    if (qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr) {
        // Keys may have changed while the pointer was elsewhere, so the tool hears of them before
        // it is told of the entry.
        catchUpModifiers(*group, toolEvent);
        group->mouseEntered(toolEvent);
    }
    // Entering is where the pointer takes the canvas's shape.
    updateCursor(toolEvent);
    QWidget::enterEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
    // Only the flag changes; m_pointer keeps the last point, which the exit event below and a
    // later cursor update still use. The empty position clears the readout.
    m_pointerInside = false;
    postMousePosition(std::nullopt);
    setShowingBrushOutline(false);
    if (qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr) {
        group->mouseExited(pointerEvent(qik::ToolEvent::Kind::mouseMoved, m_pointer.value_or(QPointF()),
                                        QGuiApplication::queryKeyboardModifiers()));
    }
    QWidget::leaveEvent(event);
}

// The native window exists only once the top-level widget is being shown, so event() calls this at
// each Show. If the view has come under another window, the old one's signals are disconnected
// first.
void CanvasView::watchWindow() {
    QWindow* window = this->window() ? this->window()->windowHandle() : nullptr;
    if (!window || window == m_watchedWindow) {
        return;
    }
    if (m_watchedWindow) {
        disconnect(m_watchedWindow, nullptr, this, nullptr);
    }
    m_watchedWindow = window;
    connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) { screenDidChange(screen); });
    connect(window, &QWindow::windowStateChanged, this, [this] { windowOcclusionDidChange(); });
    connect(window, &QWindow::visibleChanged, this, [this] { windowOcclusionDidChange(); });
    // The starting scale for screenDidChange. It is only noted, so the first showing does not
    // change the zoom.
    m_lastBackingScale = window->devicePixelRatio();
    setDisplayColorSpace(displayColorSpace(window->screen()));
    windowOcclusionDidChange();
}

void CanvasView::screenDidChange(QScreen* screen) {
    const double scale = m_watchedWindow ? m_watchedWindow->devicePixelRatio() : 0;
    // The page keeps its size in points on a display of another scale, fractional too.
    if (scale > 0 && m_lastBackingScale > 0 && scale != m_lastBackingScale) {
        // Size in points is pixels times zoom divided by scale. Moving from scale 1 to 2, a zoom
        // of 1 becomes 2, and a page of 1000 pixels stays 1000 points wide.
        setZoomFactor(zoomFactorAfterBackingChange(m_zoomFactor, m_lastBackingScale, scale));
    }
    // Stored after the comparison. A scale of 0 counts as unknown, and the next change then leaves
    // the zoom alone.
    m_lastBackingScale = scale;
    setDisplayColorSpace(displayColorSpace(screen));
}

bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Done before the base class passes the event on to showEvent, so the display's colour
        // space is set before a first picture is copied there.
        watchWindow();
    }
    if (event->type() == QEvent::WindowActivate) {
        setShowingBrushOutline(true);
    } else if (event->type() == QEvent::WindowDeactivate) {
        setShowingBrushOutline(false);
        postMousePosition(std::nullopt);
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports the change since its last event, which is the form magnify
            // takes.
            magnify(gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

// Serves two installations, on the viewport and on the application, so it is called for events of
// other objects too. It returns false to let them go on to their receivers; only the space bar in
// its panning role is swallowed.
bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != nullptr && watched == m_viewport.data() && event->type() == QEvent::Resize) {
        updateSize();
        if (m_isAutoFittingZoom && m_page.lock()) {
            zoomToFit();
        }
        return false;
    }
    if (watched != nullptr && watched == m_watchedWindow.data() && event->type() == QEvent::Expose) {
        // Queued: the window's state is current only after the event.
        QMetaObject::invokeMethod(
            this, [this] { windowOcclusionDidChange(); }, Qt::QueuedConnection);
        return false;
    }
    // Qt sends the pen's proximity events to the application object, so only the application-wide
    // filter can see them.
    if (event->type() == QEvent::TabletEnterProximity) {
        setBrushOutlineOpacity(1);
        return false;
    }
    if (event->type() == QEvent::TabletLeaveProximity) {
        QMetaObject::invokeMethod(
            this, [this] { setBrushOutlineOpacity(0); }, Qt::QueuedConnection);
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The same key press also passes through here for the native window, and keys of other windows
    // do as well; only those for a widget of this window count.
    if (auto* receiver = qobject_cast<QWidget*>(watched); receiver && receiver->window() == window()) {
        noteModifierKey(*key);
    }
    if (key->key() != Qt::Key_Space) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        if (m_isInPanningMode) {
            // Repeats (and on X11 the press of each repeat's release/press pair) keep panning.
            return true;
        }
        // With the pointer elsewhere the space goes to the widget with the focus, so typing and
        // buttons keep working.
        if (!key->isAutoRepeat() && m_pointerInside && isVisible()) {
            setPanningMode(true);
            // The active tool sees the press too: a tool that takes the spacebar for a drag
            // of its own (the selection tools) ends the panning again.
            if (qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr) {
                if (const auto toolEvent = qik::ui::CurrentEventRecorder::toolEvent(*key)) {
                    try {
                        static_cast<void>(group->keyDown(*toolEvent));
                    } catch (...) {
                        qik::presentError(std::current_exception());
                    }
                }
            }
            // Swallowed, or the focused widget would also type a space or press its button while
            // the canvas pans.
            return true;
        }
        return false;
    }
    // No panning, for instance because a tool ended it after the press: the release goes on to the
    // focused widget.
    if (!m_isInPanningMode) {
        return false;
    }
    // A release that belongs to an automatic repeat is swallowed without ending the pan; only the
    // real one does.
    if (!key->isAutoRepeat()) {
        setPanningMode(false);
    }
    return true;
}

// Host, selection display and restoration

void CanvasView::setAuxiliaryInfoHost(std::weak_ptr<ImageViewAuxiliaryInfoHost> host) {
    // Held weakly, so the view does not keep its host alive; each use locks it and does nothing if
    // it has gone. A new host gets the present values at once.
    m_host = std::move(host);
    updateAuxiliaryInfo();
}

void CanvasView::updateAuxiliaryInfo() {
    const auto host = m_host.lock();
    if (!host) {
        return;
    }
    host->showZoomFactor(m_zoomFactor);
    // No position or colour is known to a new host; both appear with the next report of the
    // pointer.
    host->showMousePosition(std::nullopt);
    host->showColor(std::nullopt);
    host->showPixelGridState(m_isShowingPixelGrid);
    host->showSelectionDisplayType(m_selectionDisplayType);
}

void CanvasView::restorableStateDidChange() {
    if (m_restorableStateChanged) {
        m_restorableStateChanged();
    }
}

void CanvasView::setSelectionDisplayType(SelectionDisplayType type) {
    m_selectionDisplayType = type;
    selectionDisplayTypeDidChange();
}

// The overlay turns into marching ants, and both other types turn into the overlay, so toggling
// also brings a hidden selection back.
void CanvasView::toggleSelectionDisplayType() {
    setSelectionDisplayType(m_selectionDisplayType == SelectionDisplayType::colorOverlay
                                ? SelectionDisplayType::marchingAnts
                                : SelectionDisplayType::colorOverlay);
}

// Runs for a repeated type as well, since the setter does not compare. The selection lies over the
// kept page, so a plain update is enough.
void CanvasView::selectionDisplayTypeDidChange() {
    update();
    if (m_selectionDisplayType == SelectionDisplayType::marchingAnts) {
        startSelectionAnimation();
    } else {
        stopSelectionAnimation();
    }
    const bool hidden = m_selectionDisplayType == SelectionDisplayType::hidden;
    if (hidden) {
        // The badge's centre lies 24 points in from the visible area's left and top edges.
        m_badge->move(hiddenSelectionBadgeInset - hiddenSelectionBadgeSide / 2,
                      hiddenSelectionBadgeInset - hiddenSelectionBadgeSide / 2);
        // Raised above other children of the viewport, the canvas among them.
        m_badge->raise();
    }
    m_badge->setVisible(hidden);
    if (const auto host = m_host.lock()) {
        host->showSelectionDisplayType(m_selectionDisplayType);
    }
    restorableStateDidChange();
}

// Keys and value types must agree with restoreState, which ignores an entry of an unexpected type.
// The zoom is stored as a float, so it comes back with that precision.
QVariantMap CanvasView::encodeRestorableState() const {
    QVariantMap state;
    state.insert("zoomFactor", static_cast<float>(m_zoomFactor));
    state.insert("autoFittingZoom", m_isAutoFittingZoom);
    state.insert("scrollPosition",
                 QPointF(m_scrollArea.horizontalScrollBar()->value(), m_scrollArea.verticalScrollBar()->value()));
    state.insert("showingPixelGrid", m_isShowingPixelGrid);
    state.insert("selectionDisplayType", static_cast<qlonglong>(m_selectionDisplayType));
    return state;
}

namespace {

// Goes by the stored type, not by whether QVariant could convert: a text or a bool is refused
// instead of being read as some zoom.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Floating-point values are left out, as their conversion would round them to a display type
// nobody saved.
bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

// Each entry stands alone: one that is absent or of the wrong type leaves its setting as it is.
// The zoom comes before the scroll position, because the bars accept only values within the range
// the zoomed view gives them.
void CanvasView::restoreState(const QVariantMap& state) {
    // The restored zoom leaves the scroll position alone: it is restored next.
    if (const QVariant zoom = state.value("zoomFactor"); isNumber(zoom)) {
        // applyZoom scrolls to hold the visible centre, so the bars' values are saved and put back
        // around it.
        const QPoint scroll(m_scrollArea.horizontalScrollBar()->value(), m_scrollArea.verticalScrollBar()->value());
        setZoomFactor(zoom.toDouble());
        m_scrollArea.horizontalScrollBar()->setValue(scroll.x());
        m_scrollArea.verticalScrollBar()->setValue(scroll.y());
    }
    if (const QVariant fitting = state.value("autoFittingZoom"); fitting.typeId() == QMetaType::Bool) {
        // Sets the flag alone; the stored zoom stays until the next change of viewport or extent
        // fits the page again.
        m_isAutoFittingZoom = fitting.toBool();
        restorableStateDidChange();
    }
    if (const QVariant scroll = state.value("scrollPosition");
        scroll.typeId() == QMetaType::QPointF || scroll.typeId() == QMetaType::QPoint) {
        const QPointF at = scroll.toPointF();
        m_scrollArea.horizontalScrollBar()->setValue(static_cast<int>(std::lround(at.x())));
        m_scrollArea.verticalScrollBar()->setValue(static_cast<int>(std::lround(at.y())));
    }
    if (const QVariant grid = state.value("showingPixelGrid"); grid.typeId() == QMetaType::Bool) {
        setShowsPixelGrid(grid.toBool());
    }
    if (const QVariant type = state.value("selectionDisplayType"); isInteger(type)) {
        if (const auto restored = corvalo::selectionDisplayType(type.toLongLong())) {
            setSelectionDisplayType(*restored);
        }
    }
}

// Selection mask and marching ants

void CanvasView::postSelectionMaskUpdate() {
    // Left until the application is idle, so that waiting input is handled before the mask is
    // worked through.
    fnd::NotificationQueue::defaultQueue().enqueue(
        fnd::Notification{std::string(needsUpdateSelectionMaskNotification), notificationSender(), {}, {}},
        fnd::NotificationQueue::PostingStyle::whenIdle);
}

// Reads the mask again, either whole or just in the changed rectangles, then starts or stops the
// ants and repaints as little as the result allows. Without a page or mask the selection is
// cleared.
void CanvasView::updateSelectionMask(const std::vector<cg::Rect>& changed) {
    const auto page = m_page.lock();
    const auto& mask = page ? page->selectionMask() : nullptr;
    if (!mask) {
        m_selection.clear();
        stopSelectionAnimation();
        update();
        return;
    }
    const auto size = page->size();
    const auto parts =
        m_selection.update(mask->outputImage(qic::RenderContext::defaultContext()).ciImage(),
                           static_cast<int>(size.width), static_cast<int>(size.height), mask->isEmpty(), changed);
    if (m_selection.isEmpty()) {
        stopSelectionAnimation();
    } else {
        startSelectionAnimation();
    }
    // No list of parts means the whole view has to be repainted; an empty list means nothing has
    // changed and asks for no paint.
    if (!parts) {
        update();
        return;
    }
    // Only the parts' pixels and the edges along their sides changed: the ants and the tint
    // are laid again over them alone.
    QRegion repaint;
    for (const QRect& part : *parts) {
        repaint += pageAreaInView(QRectF(part.adjusted(-1, -1, 1, 1)));
    }
    if (!repaint.isEmpty()) {
        update(repaint);
    }
}

// Where page pixels appear in the widget, cut to the visible area. The rectangle is widened by the
// ants' line width plus 2 points, since the line is drawn along the edge and reaches past the
// pixels it surrounds.
QRect CanvasView::pageAreaInView(const QRectF& pageArea) const {
    const cg::Rect inView =
        geometry().convertRectFromPage({pageArea.x(), pageArea.y(), pageArea.width(), pageArea.height()});
    const double reach = antsLineWidth(backingScale()) + 2;
    return qtRect(inView).adjusted(-reach, -reach, reach, reach).toAlignedRect().intersected(visibleArea());
}

// May be called at any time, as all conditions are tested here: a selection that is not empty,
// ants chosen, the clock not yet running and the window in sight. Without a watched window the
// last test is skipped.
void CanvasView::startSelectionAnimation() {
    const auto page = m_page.lock();
    if (!page || !page->selectionMask() || page->selectionMask()->isEmpty() ||
        m_selectionDisplayType != SelectionDisplayType::marchingAnts || m_antsTimer.isActive()) {
        return;
    }
    // A window out of sight runs no clock.
    if (m_watchedWindow && (!m_watchedWindow->isExposed() || (m_watchedWindow->windowStates() & Qt::WindowMinimized))) {
        return;
    }
    m_antsTimer.start();
}

void CanvasView::stopSelectionAnimation() { m_antsTimer.stop(); }

void CanvasView::advanceMarchingAnts() {
    // The phase runs from 0 to antsPhaseCount - 1 and starts over, so the dashes repeat without a
    // jump.
    m_marchingAntsOffset = (m_marchingAntsOffset + 1) % antsPhaseCount;
    // Only the ants are drawn again, over the kept page.
    const auto page = m_page.lock();
    if (!page || m_selection.edges().empty()) {
        return;
    }
    update(pageAreaInView(m_selection.edgeBounds()));
}

// Uses the same test of visibility as startSelectionAnimation. Coming back into sight does not
// force the ants on, because that method still checks the other conditions.
void CanvasView::windowOcclusionDidChange() {
    if (!m_watchedWindow) {
        return;
    }
    if (m_watchedWindow->isExposed() && !(m_watchedWindow->windowStates() & Qt::WindowMinimized)) {
        startSelectionAnimation();
    } else {
        stopSelectionAnimation();
    }
}

// Cursor readout

void CanvasView::postMousePosition(std::optional<cg::Point> viewPoint) {
    fnd::UserInfo info;
    if (viewPoint) {
        info[std::string(mousePositionKey)] = *viewPoint;
    }
    fnd::NotificationQueue::defaultQueue().enqueue(
        fnd::Notification{
            std::string(needsUpdateMousePositionDisplayNotification), notificationSender(), std::move(info), {}},
        fnd::NotificationQueue::PostingStyle::asap);
}

void CanvasView::updateMousePositionDisplay(const fnd::Notification& notification) {
    const auto host = m_host.lock();
    if (!host) {
        return;
    }
    const auto it = notification.userInfo.find(mousePositionKey);
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // such a notification clears the readout too.
    const cg::Point* at = it == notification.userInfo.end() ? nullptr : std::any_cast<cg::Point>(&it->second);
    if (!at) {
        host->showMousePosition(std::nullopt);
        host->showColor(std::nullopt);
        return;
    }
    const cg::Point inPage = convertPointToPage(*at);
    // Rounded down, not towards zero: -0.3 belongs to pixel -1, outside the page, where a plain
    // cast would give pixel 0 inside it.
    const cg::Point q{std::floor(inPage.x), std::floor(inPage.y)};
    std::optional<qic::PixelRGBA32> color;
    try {
        color = sampleColor(q);
    } catch (const std::exception&) {
        // A colour that cannot be read is not shown.
        color.reset();
    }
    host->showColor(color);
    host->showMousePosition(
        ImageViewAuxiliaryInfoHost::PagePosition{static_cast<std::int64_t>(q.x), static_cast<std::int64_t>(q.y)});
}

std::optional<qic::PixelRGBA32> CanvasView::sampleColor(const cg::Point& pagePoint) {
    const auto page = m_page.lock();
    if (!page || !m_source) {
        return std::nullopt;
    }
    // With a preview extent, colours are read within it instead of the page. The far edges are
    // excluded: in an extent from 0 to 100, 99 is the last pixel and 100 gives no colour.
    const cg::Rect reference = page->previewExtent().value_or(page->extent());
    if (pagePoint.x < reference.minX() || pagePoint.y < reference.minY() || pagePoint.x >= reference.maxX() ||
        pagePoint.y >= reference.maxY()) {
        return std::nullopt;
    }
    // The page's image counts its rows down from the top, as page points do.
    return m_colorSampler.sample(m_source->outputImage(qic::RenderContext::defaultContext()), pagePoint);
}

// Tool overlay

void CanvasView::postToolOverlayUpdate() {
    fnd::NotificationQueue::defaultQueue().enqueue(
        fnd::Notification{std::string(needsUpdateToolOverlayNotification), notificationSender(), {}, {}},
        fnd::NotificationQueue::PostingStyle::asap);
}

// Repaints as long as the tools draw an overlay, and once more when they stop, so that the last
// one is wiped away. With none before and none now, nothing is painted.
void CanvasView::updateToolOverlay() {
    const bool draws = m_tools && m_tools->drawsToolOverlay();
    if (draws != m_hasToolOverlay || draws) {
        update(visibleArea());
    }
    m_hasToolOverlay = draws;
}

void CanvasView::viewDidScroll() {
    const QPoint scroll(m_scrollArea.horizontalScrollBar()->value(), m_scrollArea.verticalScrollBar()->value());
    // Skips calls in which neither bar has moved from the position last handled.
    if (scroll == m_lastScroll) {
        return;
    }
    m_lastScroll = scroll;
    // The kept page moves with the scroll; overlays, whose dashes and brush images keep to
    // the visible area, are laid again over all of it.
    if (!m_selection.isEmpty() || m_hasToolOverlay || !m_brushOverlayRect.isEmpty()) {
        update(visibleArea());
    }
    postToolOverlayUpdate();
    // The pointer stays still while the page moves below it, so the readout is refreshed.
    if (m_pointer) {
        postMousePosition(viewPoint(*m_pointer));
    }
    restorableStateDidChange();
}

// Brush outline and sample

void CanvasView::setShowingBrushOutline(bool showing) {
    if (showing == m_isShowingBrushOutline) {
        return;
    }
    m_isShowingBrushOutline = showing;
    updateBrushOverlay();
}

// Goes to 0 when the pen leaves the tablet and to 1 when it or the pointer comes back. brushImage
// only tests whether it is above 0.
void CanvasView::setBrushOutlineOpacity(double opacity) {
    if (opacity == m_brushOutlineOpacity) {
        return;
    }
    m_brushOutlineOpacity = opacity;
    updateBrushOverlay();
}

void CanvasView::setShowingBrushSample(bool showing) {
    if (showing == m_isShowingBrushSample) {
        return;
    }
    m_isShowingBrushSample = showing;
    updateBrushOverlay();
}

void CanvasView::setBrushSampleOpacity(double opacity) {
    m_brushSampleOpacity = opacity;
    updateBrushOverlay();
}

// Shows the sample at full strength at once. A fade under way is stopped first, or its next step
// would lower the opacity again; stopped midway it does not emit finished, so it does not hide the
// sample either.
void CanvasView::showBrushSample() {
    if (m_brushSampleFade) {
        m_brushSampleFade->stop();
    }
    setBrushSampleOpacity(1);
    setShowingBrushSample(true);
    // Hidden again at the next pass of the event loop, which fades it; a repeated request
    // starts that wait again.
    m_hideBrushSampleTimer.start();
}

// Fades over 250 milliseconds from the present opacity to 0. The animation is made once, belongs
// to the view, and hides the sample when it runs to its end.
void CanvasView::hideBrushSample() {
    if (!m_brushSampleFade) {
        m_brushSampleFade = new QVariantAnimation(this);
        m_brushSampleFade->setDuration(250);
        m_brushSampleFade->setEndValue(0.0);
        connect(m_brushSampleFade, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setBrushSampleOpacity(value.toDouble()); });
        connect(m_brushSampleFade, &QVariantAnimation::finished, this, [this] { setShowingBrushSample(false); });
    }
    m_brushSampleFade->stop();
    m_brushSampleFade->setStartValue(m_brushSampleOpacity);
    m_brushSampleFade->start();
}

// Puts the brush sample and the outline into one image, the outline on top. Its coordinates are
// device pixels, counted right and up from the visible area's bottom-left corner; brushOverlayRect
// and paintBrushImages convert from that same system. No value means there is nothing to draw.
std::optional<ci::Image> CanvasView::brushImage() const {
    if (!m_tools) {
        return std::nullopt;
    }
    const QRect visible = visibleArea();
    const double dpr = devicePixelRatioF();
    std::optional<ci::Image> image;
    const auto brush = m_tools->activeBrush();
    if (brush && m_isShowingBrushSample && m_brushSampleOpacity > 0) {
        const ci::Image sample = brushSampleImage(brush->brushSample(), brush->size().value, m_zoomFactor);
        // Moved by half the visible size in device pixels: 800 points at ratio 2 are 1600 pixels,
        // so 800.
        image = redBrushSample(sample, std::min(m_brushSampleOpacity, 1.0))
                    .offset(visible.width() * dpr / 2, visible.height() * dpr / 2);
    }
    if (m_isShowingBrushOutline && m_brushOutlineOpacity > 0 && m_pointer) {
        // The pointer in device pixels up from the visible area's bottom-left corner.
        const cg::Point at{std::round((m_pointer->x() - visible.left()) * dpr),
                           std::round((visible.top() + visible.height() - m_pointer->y()) * dpr)};
        // The tools take a view they may change, while this method is const because the overlay's
        // rectangle is worked out from it.
        auto& view = const_cast<CanvasView&>(*this);
        if (auto outline = m_tools->brushOutlineImage(view, at)) {
            image = image ? outline->compositedOver(*image) : *outline;
        }
    }
    return image;
}

QRect CanvasView::brushOverlayRect() const {
    const auto image = brushImage();
    if (!image) {
        return {};
    }
    const cg::Rect e = image->extent();
    if (e.isNull() || e.isEmpty() || e.isInfinite()) {
        // An infinite image covers the whole visible area; an empty one needs no area at all.
        return e.isInfinite() ? visibleArea() : QRect();
    }
    const QRect visible = visibleArea();
    const double dpr = devicePixelRatioF();
    // Back from upward device pixels to widget points: with a visible area 600 high starting at 0
    // and ratio 2, a maxY of 100 gives a top of 550. The result is widened by a point on each side
    // against rounding.
    const QRectF inWidget(visible.left() + e.minX() / dpr, visible.top() + visible.height() - e.maxY() / dpr,
                          e.size.width / dpr, e.size.height / dpr);
    return inWidget.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(visible);
}

// Repaints the old place together with the new one, which wipes the earlier outline as it draws
// the next. The kept frame stays valid, so only overlays are drawn again there.
void CanvasView::updateBrushOverlay() {
    const QRect now = brushOverlayRect();
    const QRect dirty = now.united(m_brushOverlayRect);
    m_brushOverlayRect = now;
    if (!dirty.isEmpty()) {
        update(dirty);
    }
}

// Overlays over the kept page

void CanvasView::paintOverlays(QPainter& painter, const QRegion& exposedRegion) {
    const QRect exposed = exposedRegion.boundingRect();
    const auto page = m_page.lock();
    const QImage& image = m_displayImage.image();
    // True while the selection mask's own canvas is the source. The mask is then the picture
    // itself, so neither ants nor tint are laid over it.
    const bool focusesMask = page && page->selectionMask() && m_source &&
                             m_source.get() == static_cast<qic::ImageProvider*>(page->selectionMask()->canvas().get());
    if (page && !image.isNull() && !m_selection.isEmpty() && !focusesMask) {
        const QRectF pageRect = qtRect(geometry().pageRect());
        if (m_selectionDisplayType == SelectionDisplayType::marchingAnts) {
            const QRect visible = visibleArea();
            m_selection.paintMarchingAnts(painter, pageRect, exposed, m_marchingAntsOffset, backingScale(),
                                          QPointF(visible.left(), visible.top() + visible.height()));
        } else if (m_selectionDisplayType == SelectionDisplayType::colorOverlay) {
            // The red passes through the display conversion as the page's own colours do, and the
            // tint is stretched over the page rectangle with the same sampling rule as the
            // picture.
            const QImage& tint = m_selection.colorOverlay(m_displayImage.displayColor(QColor(255, 0, 0)));
            painter.save();
            painter.setClipRect(pageRect.intersected(QRectF(exposed)));
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !samplesNearest(m_zoomFactor));
            painter.drawImage(pageRect, tint);
            painter.restore();
        }
    }
    if (m_hasToolOverlay) {
        paintToolOverlay(painter, exposedRegion);
    }
    paintBrushImages(painter, exposed);
}

// Lets the tools draw into a layer the size of the exposed box, then lays only the exposed
// rectangles over the page. The layer's pixels are reused between paints, so parts that are not
// cleared here still hold an earlier picture and must not be shown.
void CanvasView::paintToolOverlay(QPainter& painter, const QRegion& exposed) {
    const QRect area = exposed.boundingRect().intersected(visibleArea());
    if (area.isEmpty() || !m_tools) {
        return;
    }
    const double dpr = devicePixelRatioF();
    const QSize size = area.size() * dpr;
    // The layer's memory is kept from paint to paint: a fresh one each frame faults in as
    // many pages as the visible area has pixels.
    const auto pixels = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height());
    // The buffer only grows. After a large paint a smaller one uses its beginning, with rows
    // packed to the new width.
    if (pixels > m_toolOverlayPixels.size()) {
        m_toolOverlayPixels.assign(pixels, 0);
    }
    // The image wraps the buffer without owning it, so the buffer must not be resized while the
    // layer is in use.
    QImage layer(reinterpret_cast<uchar*>(m_toolOverlayPixels.data()), size.width(), size.height(),
                 static_cast<qsizetype>(size.width()) * 4, QImage::Format_RGBA8888_Premultiplied);
    if (layer.isNull()) {
        return;
    }
    // Only the exposed rectangles are cleared and laid over (the tool draws the whole box):
    // thin parts round the page, as a selection's soft edge there repaints, would otherwise
    // clear and lay a layer of the whole view.
    const QRegion shown = exposed & area;
    const auto inLayer = [&](const QRect& r) {
        return QRectF(QPointF(r.topLeft() - area.topLeft()) * dpr, QSizeF(r.size()) * dpr);
    };
    for (const QRect& r : shown) {
        // At a fractional ratio the edges are rounded outward, then cut to the layer, since memset
        // would otherwise write beyond a row or past the last one.
        const QRect cleared = inLayer(r).toAlignedRect().intersected(layer.rect());
        for (int y = cleared.top(); y <= cleared.bottom(); ++y) {
            std::memset(layer.scanLine(y) + static_cast<std::ptrdiff_t>(cleared.left()) * 4, 0,
                        static_cast<std::size_t>(cleared.width()) * 4);
        }
    }
    auto context = cg::BitmapContext::make(
        std::span<std::byte>(reinterpret_cast<std::byte*>(layer.bits()), static_cast<std::size_t>(layer.sizeInBytes())),
        static_cast<std::size_t>(layer.width()), static_cast<std::size_t>(layer.height()), 8,
        static_cast<std::size_t>(layer.bytesPerLine()), cg::ColorSpace::sRGB(), 1);
    if (!context) {
        return;
    }
    // The context's user space becomes the view's: y up, in points.
    const cg::Rect dirty{static_cast<double>(area.left()), static_cast<double>(height() - area.top() - area.height()),
                         static_cast<double>(area.width()), static_cast<double>(area.height())};
    // Together the two calls map a view point p to (p - corner of the area) × ratio: with the area
    // starting at x 100 and ratio 2, a view x of 110 falls on layer pixel 20.
    context->scaleBy(dpr, dpr);
    context->translateBy(-dirty.minX(), -dirty.minY());
    m_tools->drawToolOverlay(*this, *context, dirty);
    layer.setDevicePixelRatio(dpr);
    // Laid over in normal mode, the only one the tools use.
    for (const QRect& r : shown) {
        // A region's rectangles do not overlap, so no translucent pixel is laid over the page
        // twice.
        painter.drawImage(r, layer, inLayer(r));
    }
}

void CanvasView::paintBrushImages(QPainter& painter, const QRect& exposed) {
    const auto image = brushImage();
    // Notes where the brush is drawn in this paint, so that the next updateBrushOverlay wipes this
    // place even if the brush has changed since its last call.
    m_brushOverlayRect = image ? brushOverlayRect() : QRect();
    if (!image) {
        return;
    }
    const QRect area = m_brushOverlayRect.intersected(exposed);
    if (area.isEmpty()) {
        return;
    }
    const QRect visible = visibleArea();
    const double dpr = devicePixelRatioF();
    // The area in the overlay's device pixels, up from the visible area's bottom-left.
    const cg::Rect from{(area.left() - visible.left()) * dpr,
                        (visible.top() + visible.height() - area.bottom() - 1) * dpr, area.width() * dpr,
                        area.height() * dpr};
    // Grown to whole pixels, because a fractional ratio can put the area's edges between them.
    // QRect's bottom is the last row inside it, hence the extra 1 subtracted above. Image and
    // buffer then match pixel for pixel.
    const cg::Rect r = from.integral();
    QImage pixels(static_cast<int>(r.size.width), static_cast<int>(r.size.height),
                  QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull()) {
        return;
    }
    try {
        // A failed rendering leaves the brush out of this paint and writes a log line; the page
        // and the other overlays are already drawn.
        overlayContext().render(*image, r,
                                ci::RenderDestination::memory(pixels.bits(), pixels.width(), pixels.height(),
                                                              static_cast<std::size_t>(pixels.bytesPerLine()),
                                                              ci::Format::RGBA8));
    } catch (const std::exception& error) {
        canvasLog.log([&] { return std::string("Brush overlay not drawn: ") + error.what(); });
        return;
    }
    pixels.setDevicePixelRatio(dpr);
    // Placed from the grown rectangle, not from the area, so that the rounding does not shift the
    // image. Its upper edge is maxY, counted from the bottom of the visible area.
    painter.drawImage(QPointF(visible.left() + r.minX() / dpr, visible.top() + visible.height() - r.maxY() / dpr),
                      pixels);
}

} // namespace corvalo
