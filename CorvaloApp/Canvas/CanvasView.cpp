#include "CorvaloApp/Canvas/CanvasView.hpp"

#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/DisplayColorSpace.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

namespace corvalo {

std::optional<BorderType> borderType(std::string_view rawValue) {
    if (rawValue == "None") {
        return BorderType::none;
    }
    if (rawValue == "Frame") {
        return BorderType::frame;
    }
    if (rawValue == "Shadow") {
        return BorderType::shadow;
    }
    return std::nullopt;
}

// The view's side of the page cache's change reports. Reports hop to the main thread
// before anything else happens; the view compares the sender there.
class CanvasView::Receiver final : public qic::ImageConsumer {
public:
    explicit Receiver(CanvasView* view) : m_view(view) {}
    void detach() {
        std::lock_guard lock(m_mutex);
        m_view = nullptr;
    }
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override {
        std::lock_guard lock(m_mutex);
        if (!m_view) {
            return;
        }
        QPointer<CanvasView> view(m_view);
        const qic::ImageProvider* from = &sender;
        QMetaObject::invokeMethod(
            m_view,
            [view, from, rect] {
                if (view && from == view->m_source.get()) {
                    view->pageImageDidChange(rect);
                }
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    CanvasView* m_view;
};

namespace {

const QColor& checkerLight() {
    static const QColor color = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
    return color;
}

// 0.5 · erfc(−u / (σ√2)): how much of a blurred edge covers a point u inside it.
double edgeCoverage(double u, double sigma) { return 0.5 * std::erfc(-u / (sigma * std::sqrt(2.0))); }

bool isPointerEvent(const QMouseEvent& event) {
    return event.source() == Qt::MouseEventNotSynthesized || event.source() == Qt::MouseEventSynthesizedByApplication;
}

std::uint32_t toolModifiers(Qt::KeyboardModifiers modifiers) {
    std::uint32_t result = 0;
    if (modifiers & Qt::ShiftModifier) {
        result |= qik::ToolEvent::shift;
    }
    if (modifiers & Qt::ControlModifier) {
        result |= qik::ToolEvent::control;
    }
    if (modifiers & Qt::AltModifier) {
        result |= qik::ToolEvent::option;
    }
    if (modifiers & Qt::MetaModifier) {
        result |= qik::ToolEvent::command;
    }
    return result;
}

} // namespace

CanvasView::CanvasView(QScrollArea& scrollArea, ActiveToolGroupSource* tools)
    : m_scrollArea(scrollArea), m_tools(tools), m_receiver(std::make_shared<Receiver>(this)),
      m_displayColorSpace(cg::ColorSpace::sRGB()) {
    setObjectName("canvasView");
    setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_scrollArea.setWidgetResizable(false);
    m_scrollArea.setBackgroundRole(QPalette::Dark);
    m_scrollArea.setWidget(this);
    m_viewport = m_scrollArea.viewport();
    m_viewport->installEventFilter(this);
    // The space bar is watched for the whole application: the key goes to whatever has the
    // focus, while the pointer decides whether it pans the canvas.
    qApp->installEventFilter(this);
    updateSize();
}

CanvasView::~CanvasView() {
    m_receiver->detach();
    if (m_source) {
        m_source->removeImageConsumer(*m_receiver);
    }
}

void CanvasView::setPage(const std::shared_ptr<qik::Page>& page) {
    if (page == m_page.lock()) {
        return;
    }
    m_page = page;
    m_focusedItem.reset();
    setSource(page ? std::static_pointer_cast<qic::ImageProvider>(page->outputImageCache()) : nullptr);
    updateSize();
    if (page && m_isAutoFittingZoom) {
        zoomToFit();
    }
    update();
}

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
    update();
}

bool CanvasView::showsPageItself() const { return m_focusedItem.expired(); }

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
    m_displayColorSpace = space;
    reloadDisplayImage();
    update();
}

void CanvasView::reloadDisplayImage() {
    const auto page = m_page.lock();
    if (!page) {
        m_displayImage.reset(0, 0, cg::ColorSpace::deviceRGB(), m_displayColorSpace);
        return;
    }
    const auto size = page->size();
    m_displayImage.reset(static_cast<int>(size.width), static_cast<int>(size.height), page->colorSpace(),
                         m_displayColorSpace);
    pageImageDidChange(cg::Rect::infinite());
}

void CanvasView::pageImageDidChange(const cg::Rect& rect) {
    const auto page = m_page.lock();
    if (!page || !m_source) {
        return;
    }
    // The published picture, never a render of the layers.
    const cg::Rect extent = page->extent();
    const ci::Image picture = m_source->outputImage(qic::RenderContext::defaultContext())
                                  .ciImage()
                                  .offset(-extent.origin.x, -extent.origin.y);
    const cg::Rect changed = rect.isNull() || rect.isInfinite() ? cg::Rect{0, 0, extent.size.width, extent.size.height}
                                                                : rect.offsetBy(-extent.origin.x, -extent.origin.y);
    if (!m_displayImage.update(picture, changed)) {
        return;
    }
    const CanvasGeometry g = geometry();
    // The changed page pixels (rows down from the top, as the copy's), in the widget.
    update(qtRect(g.convertRectFromPage(changed)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

double CanvasView::backingScale() const {
    const QWindow* window =
        windowHandle() ? windowHandle() : (this->window() ? this->window()->windowHandle() : nullptr);
    return window ? window->devicePixelRatio() : devicePixelRatioF();
}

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

QSize CanvasView::sizeHint() const {
    CanvasGeometry g = geometry();
    const cg::Size s = g.intrinsicSize();
    return {static_cast<int>(std::ceil(s.width)), static_cast<int>(std::ceil(s.height))};
}

cg::Point CanvasView::viewPoint(QPointF widgetPoint) const {
    return {widgetPoint.x(), static_cast<double>(height()) - widgetPoint.y()};
}

QRectF CanvasView::qtRect(const cg::Rect& viewRect) const {
    if (viewRect.isNull()) {
        return {};
    }
    return {viewRect.minX(), static_cast<double>(height()) - viewRect.maxY(), viewRect.size.width,
            viewRect.size.height};
}

cg::Rect CanvasView::bounds() const { return {{0, 0}, {static_cast<double>(width()), static_cast<double>(height())}}; }

cg::Rect CanvasView::visibleRect() const {
    const QRect r = visibleRegion().boundingRect();
    if (r.isEmpty()) {
        return {};
    }
    // Widget rows run down; the view's y runs up from the bottom edge.
    return {{static_cast<double>(r.x()), static_cast<double>(height() - r.y() - r.height())},
            {static_cast<double>(r.width()), static_cast<double>(r.height())}};
}

cg::Point CanvasView::convertPointFromWindow(const cg::Point& windowPoint) const {
    const QWidget* top = window();
    const QPointF inWindow(windowPoint.x, top->height() - windowPoint.y);
    return viewPoint(mapFrom(top, inWindow));
}

cg::Point CanvasView::convertPointToPage(const cg::Point& p) const { return geometry().convertPointToPage(p); }
cg::Point CanvasView::convertPointFromPage(const cg::Point& p) const { return geometry().convertPointFromPage(p); }
cg::Rect CanvasView::convertRectToPage(const cg::Rect& r) const { return geometry().convertRectToPage(r); }
cg::Rect CanvasView::convertRectFromPage(const cg::Rect& r) const { return geometry().convertRectFromPage(r); }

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
    if (clamped == m_zoomFactor) {
        m_zoomAnchorInPage.reset();
        return;
    }
    applyZoom(clamped);
}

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
    const QPointF beforeInViewport = QPointF(before.x, height() - before.y) - scroll;
    m_zoomFactor = zoomFactor;
    updateSize();
    const cg::Point after = convertPointFromPage(*m_zoomAnchorInPage);
    const QPointF afterInWidget(after.x, height() - after.y);
    h.setValue(static_cast<int>(std::lround(afterInWidget.x() - beforeInViewport.x())));
    v.setValue(static_cast<int>(std::lround(afterInWidget.y() - beforeInViewport.y())));
    m_zoomAnchorInPage.reset();
    update();
}

void CanvasView::zoomIn() {
    setZoomFactor(m_zoomFactor * zoomStepFactor);
    m_isAutoFittingZoom = false;
}

void CanvasView::zoomOut() {
    setZoomFactor(m_zoomFactor / zoomStepFactor);
    m_isAutoFittingZoom = false;
}

void CanvasView::zoom1To1() {
    setZoomFactor(1);
    m_isAutoFittingZoom = false;
}

void CanvasView::zoomToFit() {
    // Each request fits from the sizes of the moment it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QSize viewport = m_scrollArea.viewport()->size();
            setZoomFactor(geometry().fitZoomFactor(
                {static_cast<double>(viewport.width()), static_cast<double>(viewport.height())}));
            centerPage();
            m_isAutoFittingZoom = true;
        },
        Qt::QueuedConnection);
}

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
    update();
}

void CanvasView::setShowsPixelGrid(bool shows) {
    if (shows == m_isShowingPixelGrid) {
        return;
    }
    m_isShowingPixelGrid = shows;
    m_pixelGridOpacity = shows ? 1.0 : 0.0;
    update();
}

// Drawing

void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF exposed = event->rect();
    // What the page does not cover shows the window's canvas background.
    painter.fillRect(exposed, palette().color(QPalette::Dark));
    const auto page = m_page.lock();
    const QImage& image = m_displayImage.image();
    if (!page || image.isNull()) {
        return;
    }
    const CanvasGeometry g = geometry();
    const QRectF pageRect = qtRect(g.pageRect());
    paintBorder(painter, pageRect);

    const double s = g.backingScale > 0 ? g.backingScale : 1.0;
    // The page's own picture holds its background; a layer canvas or mask lies on the checker.
    if (page->backgroundType() == qik::PageBackground::transparent || !showsPageItself()) {
        // Two squares a side, the top-left one light grey, a corner on the page's top-left.
        QImage checker(2, 2, QImage::Format_RGB32);
        checker.setPixelColor(0, 0, checkerLight());
        checker.setPixelColor(1, 1, checkerLight());
        checker.setPixelColor(1, 0, Qt::white);
        checker.setPixelColor(0, 1, Qt::white);
        const double side = checkerSquareSide(m_zoomFactor, s) / s;
        QBrush brush(checker);
        brush.setTransform(QTransform::fromTranslate(pageRect.left(), pageRect.top()).scale(side, side));
        painter.fillRect(pageRect, brush);
    }

    // Only the exposed page pixels are drawn.
    const QRectF visible = exposed.intersected(pageRect);
    if (visible.isEmpty()) {
        return;
    }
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
    painter.setClipRect(pageRect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !samplesNearest(m_zoomFactor));
    painter.drawImage(target, image, source);
    painter.restore();

    if (const auto alpha = pixelGridAlpha(m_zoomFactor, m_pixelGridOpacity)) {
        paintPixelGrid(painter, pageRect, target, *alpha);
    }
}

void CanvasView::paintBorder(QPainter& painter, const QRectF& border) const {
    if (m_borderType == BorderType::none) {
        return;
    }
    if (m_borderType == BorderType::frame) {
        // Two points (2 · s device pixels) around the page, never over it.
        const QColor color(0, 0, 0, 128);
        const QRectF outer = border.adjusted(-2, -2, 2, 2);
        painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), 2), color);
        painter.fillRect(QRectF(outer.left(), border.bottom(), outer.width(), 2), color);
        painter.fillRect(QRectF(outer.left(), border.top(), 2, border.height()), color);
        painter.fillRect(QRectF(border.right(), border.top(), 2, border.height()), color);
        return;
    }
    // The shadow: the border grown by 3 points, 2 points lower, blurred with σ = 4 points.
    const QRectF shadow = border.adjusted(-3, -1, 3, 5);
    const double sigma = shadowSigmaPerScale;
    const double reach = 3 * sigma;
    const QColor color = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.5f);
    if (shadow.width() < 2 * reach || shadow.height() < 2 * reach) {
        painter.fillRect(shadow, color);
        return;
    }
    // Straight edges are the blurred edge's profile; the corners its product, as an image.
    const auto gradient = [&](QPointF inside, QPointF outside) {
        QLinearGradient g(inside, outside);
        for (int i = 0; i <= 12; ++i) {
            const double t = i / 12.0;
            QColor c = color;
            c.setAlphaF(static_cast<float>(color.alphaF() * edgeCoverage(reach - 2 * reach * t, sigma)));
            g.setColorAt(t, c);
        }
        return g;
    };
    const double l = shadow.left();
    const double t = shadow.top();
    const double r = shadow.right();
    const double b = shadow.bottom();
    painter.fillRect(QRectF(l + reach, t + reach, r - l - 2 * reach, b - t - 2 * reach), color);
    painter.fillRect(QRectF(l + reach, t - reach, r - l - 2 * reach, 2 * reach),
                     gradient({0, t + reach}, {0, t - reach}));
    painter.fillRect(QRectF(l + reach, b - reach, r - l - 2 * reach, 2 * reach),
                     gradient({0, b - reach}, {0, b + reach}));
    painter.fillRect(QRectF(l - reach, t + reach, 2 * reach, b - t - 2 * reach),
                     gradient({l + reach, 0}, {l - reach, 0}));
    painter.fillRect(QRectF(r - reach, t + reach, 2 * reach, b - t - 2 * reach),
                     gradient({r - reach, 0}, {r + reach, 0}));
    const double s = backingScale() > 0 ? backingScale() : 1.0;
    const int side = std::max(1, static_cast<int>(std::ceil(2 * reach * s)));
    QImage corner(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distances inside the corner's two edges, from the top-left corner's point of view.
            const double u = (x + 0.5) / s - reach;
            const double w = (y + 0.5) / s - reach;
            QColor c = color;
            c.setAlphaF(static_cast<float>(color.alphaF() * edgeCoverage(u, sigma) * edgeCoverage(w, sigma)));
            corner.setPixel(x, y, qPremultiply(c.rgba()));
        }
    }
    corner.setDevicePixelRatio(s);
    painter.drawImage(QPointF(l - reach, t - reach), corner);
    painter.drawImage(QPointF(r - reach, t - reach), corner.mirrored(true, false));
    painter.drawImage(QPointF(l - reach, b - reach), corner.mirrored(false, true));
    painter.drawImage(QPointF(r - reach, b - reach), corner.mirrored(true, true));
}

void CanvasView::paintPixelGrid(QPainter& painter, const QRectF& pageRect, const QRectF& drawn, double alpha) const {
    // Lines one device pixel wide on the page-pixel boundaries that multiply what lies under
    // them by alpha: invisible at 1, strongest at 0.7.
    const QImage& image = m_displayImage.image();
    const double s = backingScale() > 0 ? backingScale() : 1.0;
    const double perPixelX = pageRect.width() / image.width();
    const double perPixelY = pageRect.height() / image.height();
    painter.save();
    painter.setClipRect(drawn);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    const QColor tint =
        QColor::fromRgbF(static_cast<float>(alpha), static_cast<float>(alpha), static_cast<float>(alpha));
    for (double x = drawn.left(); x < drawn.right(); x += perPixelX) {
        painter.fillRect(QRectF(x, drawn.top(), 1 / s, drawn.height()), tint);
    }
    for (double y = drawn.top(); y < drawn.bottom(); y += perPixelY) {
        painter.fillRect(QRectF(drawn.left(), y, drawn.width(), 1 / s), tint);
    }
    painter.restore();
}

// Input

void CanvasView::setPanningMode(bool panning) {
    if (panning == m_isInPanningMode) {
        return;
    }
    m_isInPanningMode = panning;
    if (!panning) {
        m_panning = false;
        unsetCursor();
    } else {
        setCursor(Qt::OpenHandCursor);
    }
}

void CanvasView::sendToTool(const qik::ToolEvent& event, float pressure) {
    qik::ToolGroup* group = m_tools ? m_tools->activeToolGroup() : nullptr;
    if (!group) {
        return;
    }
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
            std::cout << "Tool error: " << error.what() << std::endl;
        }
    }
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (!isPointerEvent(*event) && m_tabletDown) {
        return;
    }
    if (m_isInPanningMode) {
        m_panning = true;
        m_panStart = event->globalPosition();
        m_panScrollStart = {m_scrollArea.horizontalScrollBar()->value(), m_scrollArea.verticalScrollBar()->value()};
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    sendToTool({qik::ToolEvent::Kind::mouseDown, viewPoint(event->position()), toolModifiers(event->modifiers()), 1,
                static_cast<double>(event->timestamp()) / 1000},
               1.0F);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    m_pointerInside = rect().contains(event->position().toPoint());
    if (!isPointerEvent(*event) && m_tabletDown) {
        return;
    }
    if (m_panning) {
        // The page follows the pointer.
        const QPointF delta = event->globalPosition() - m_panStart;
        m_scrollArea.horizontalScrollBar()->setValue(m_panScrollStart.x() - static_cast<int>(std::lround(delta.x())));
        m_scrollArea.verticalScrollBar()->setValue(m_panScrollStart.y() - static_cast<int>(std::lround(delta.y())));
        return;
    }
    const bool dragging = (event->buttons() & Qt::LeftButton) != 0;
    sendToTool({dragging ? qik::ToolEvent::Kind::mouseDragged : qik::ToolEvent::Kind::mouseMoved,
                viewPoint(event->position()), toolModifiers(event->modifiers()), 0,
                static_cast<double>(event->timestamp()) / 1000},
               dragging ? 1.0F : 0.0F);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (!isPointerEvent(*event) && m_tabletDown) {
        return;
    }
    if (m_panning) {
        m_panning = false;
        setCursor(m_isInPanningMode ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    sendToTool({qik::ToolEvent::Kind::mouseUp, viewPoint(event->position()), toolModifiers(event->modifiers()), 1,
                static_cast<double>(event->timestamp()) / 1000},
               0.0F);
}

void CanvasView::tabletEvent(QTabletEvent* event) {
    // Accepted, so the tool sees the pen once; the mouse events Qt may still make are dropped.
    event->accept();
    const qik::ToolEvent base{qik::ToolEvent::Kind::mouseMoved, viewPoint(event->position()),
                              toolModifiers(event->modifiers()), 0, static_cast<double>(event->timestamp()) / 1000};
    const auto pressure = static_cast<float>(event->pressure());
    switch (event->type()) {
    case QEvent::TabletPress: {
        m_tabletDown = true;
        auto e = base;
        e.kind = qik::ToolEvent::Kind::mouseDown;
        e.clickCount = 1;
        sendToTool(e, pressure);
        break;
    }
    case QEvent::TabletMove: {
        auto e = base;
        e.kind = m_tabletDown ? qik::ToolEvent::Kind::mouseDragged : qik::ToolEvent::Kind::mouseMoved;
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

void CanvasView::enterEvent(QEnterEvent* event) {
    m_pointerInside = true;
    QWidget::enterEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
    m_pointerInside = false;
    QWidget::leaveEvent(event);
}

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
    m_lastBackingScale = window->devicePixelRatio();
    setDisplayColorSpace(displayColorSpace(window->screen()));
}

void CanvasView::screenDidChange(QScreen* screen) {
    const double scale = m_watchedWindow ? m_watchedWindow->devicePixelRatio() : 0;
    // The page keeps its size in points on a display of another scale, fractional too.
    if (scale > 0 && m_lastBackingScale > 0 && scale != m_lastBackingScale) {
        setZoomFactor(zoomFactorAfterBackingChange(m_zoomFactor, m_lastBackingScale, scale));
    }
    m_lastBackingScale = scale;
    setDisplayColorSpace(displayColorSpace(screen));
}

bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        watchWindow();
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnify(gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != nullptr && watched == m_viewport.data() && event->type() == QEvent::Resize) {
        updateSize();
        if (m_isAutoFittingZoom && m_page.lock()) {
            zoomToFit();
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        if (m_isInPanningMode) {
            // Repeats (and on X11 the press of each repeat's release/press pair) keep panning.
            return true;
        }
        if (!key->isAutoRepeat() && m_pointerInside && isVisible()) {
            setPanningMode(true);
            return true;
        }
        return false;
    }
    if (!m_isInPanningMode) {
        return false;
    }
    if (!key->isAutoRepeat()) {
        setPanningMode(false);
    }
    return true;
}

} // namespace corvalo
