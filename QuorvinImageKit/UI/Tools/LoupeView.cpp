/*
 * Paints a round magnifier of the screen area around the pointer, with a frame on the centre pixel
 * and a ring in the last sampled colour. A move of the loupe's window triggers a new capture: the
 * pointer gives a square, the square an image, and the image's centre pixel the sample. The pixels
 * come from a screen grab where that is allowed, otherwise from rendering the application's own
 * window below the loupe. sampleColorAtMouse() relies on an earlier capture, but prefers the
 * picture data of an image view under the pointer to the screen pixel.
 */
#include "QuorvinImageKit/UI/Tools/LoupeView.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace qik::ui {
namespace {

// One provider shared by all loupes, empty until one is set. Nothing guards it, so set and read it
// on the same thread.
std::function<cg::ColorSpace(const QScreen*)>& screenColorSpaces() {
    static std::function<cg::ColorSpace(const QScreen*)> provider;
    return provider;
}

bool canGrabScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Null when the point lies on no screen, for example in a gap between monitors of different
// heights; callers then use a scale of 1.
QScreen* screenAt(const QPoint& global) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(global)) {
            return screen;
        }
    }
    return nullptr;
}

} // namespace

// Works in device pixels and converts back, so the edges fall on whole pixels. At scale 1 a
// pointer at x = 100 gives left 92 and side 17, with the pointer's pixel in the middle. At scale
// 2, half is 4, so the side is 9 points or 18 pixels. A zero, negative or non-finite ratio counts
// as 1.
QRectF LoupeView::captureRect(QPointF pointer, double devicePixelRatio) {
    const double scale = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
    const double half = 8.0 / scale;
    const QPointF point(std::floor(pointer.x()), std::floor(pointer.y()));
    const double left = std::round((point.x() - half) * scale);
    const double top = std::round((point.y() - half) * scale);
    const double side = std::round((1 + 2 * half) * scale);
    return {left / scale, top / scale, side / scale, side / scale};
}

LoupeView::LoupeView(QWidget* parent) : LoupeView(fnd::UserDefaults::standard(), parent) {}

LoupeView::LoupeView(fnd::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), pointerLocation([]() -> std::optional<QPoint> { return QCursor::pos(); }) {
    // X11 asks no permission to read the screen: the user's choice alone decides; Wayland
    // lets no client read it.
    m_samplingOutsideAllowed = defaults.boolean(allowSamplingOutsidePrefKey) && canGrabScreen();
    // Lets the corners outside the disc show what is behind the loupe.
    setAttribute(Qt::WA_TranslucentBackground);
    watchWindow();
}

LoupeView::~LoupeView() {
    if (m_watchedWindow && m_watchedWindow != this) {
        m_watchedWindow->removeEventFilter(this);
    }
}

// Loupes pick up the new provider at their next capture; nothing is repainted here. An empty
// function brings back device RGB.
void LoupeView::setScreenColorSpaceProvider(std::function<cg::ColorSpace(const QScreen*)> provider) {
    screenColorSpaces() = std::move(provider);
}

// Keeps the event filter on the current top-level window, since a child widget gets no Move event
// when its window moves. A loupe that is its own window needs no filter: event() sees its moves
// directly.
void LoupeView::watchWindow() {
    QWidget* top = window();
    if (top == m_watchedWindow) {
        return;
    }
    if (m_watchedWindow && m_watchedWindow != this) {
        m_watchedWindow->removeEventFilter(this);
    }
    m_watchedWindow = top;
    if (top != this) {
        top->installEventFilter(this);
    }
}

bool LoupeView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
    } else if (event->type() == QEvent::Move && isWindow()) {
        updateDisplayImage();
    }
    return QWidget::event(event);
}

bool LoupeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Move) {
        updateDisplayImage();
    }
    return QWidget::eventFilter(watched, event);
}

// Needs the native handle as well as visibility, because screenColorSpace() reads the screen from
// that handle.
bool LoupeView::hasWindow() const { return window()->windowHandle() != nullptr && window()->isVisible(); }

cg::ColorSpace LoupeView::screenColorSpace() const {
    const auto& provider = screenColorSpaces();
    QScreen* screen = hasWindow() ? window()->windowHandle()->screen() : nullptr;
    return provider && screen ? provider(screen) : cg::ColorSpace::deviceRGB();
}

// The sample is stored in any case, but a repaint is requested only when the colour or its space
// differs.
void LoupeView::setLastColorSample(const ColorSample& sample) {
    const bool changed =
        !(sample.color == m_lastColorSample.color) || !(sample.colorSpace == m_lastColorSample.colorSpace);
    m_lastColorSample = sample;
    if (changed) {
        update();
    }
}

// Returns the square in device pixels, or nothing without a window or with an empty or failed
// grab. Which screen, and so which scale, is decided by the square's centre.
std::optional<QImage> LoupeView::screenImage(const QRectF& rect) const {
    if (!hasWindow()) {
        return std::nullopt;
    }
    const QPoint centre = rect.center().toPoint();
    QScreen* screen = screenAt(centre);
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSize pixels(static_cast<int>(std::lround(rect.width() * scale)),
                       static_cast<int>(std::lround(rect.height() * scale)));
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    if (m_samplingOutsideAllowed && screen) {
        // Window 0 is the whole screen; the offset is from the screen's own corner.
        const QRect inScreen = rect.toAlignedRect().translated(-screen->geometry().topLeft());
        QImage grabbed = screen->grabWindow(0, inScreen.x(), inScreen.y(), inScreen.width(), inScreen.height())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (grabbed.isNull()) {
            return std::nullopt;
        }
        grabbed.setDevicePixelRatio(1);
        // toAlignedRect() may have widened a fractional square to whole points, so the grab is
        // brought back to the expected size.
        return grabbed.size() == pixels ? grabbed : grabbed.scaled(pixels);
    }
    // Only our own window under the pointer; the rest of the square stays clear.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out the loupe's own window keeps it from magnifying itself.
    if (QWidget* below = windowAt(centre, window())) {
        const QRectF local(QPointF(below->mapFromGlobal(rect.topLeft())), rect.size());
        const QRectF inside = local.intersected(QRectF(below->rect()));
        if (!inside.isEmpty()) {
            QPixmap part = below->grab(inside.toAlignedRect());
            part.setDevicePixelRatio(1);
            QPainter painter(&image);
            // Where the square hangs over the window's edge, the part is shifted to keep its
            // place: with local left at -3 and scale 2, it is drawn from x = 6.
            const QPointF at = (inside.topLeft() - local.topLeft()) * scale;
            painter.drawPixmap(QRectF(at, inside.size() * scale), part, QRectF(part.rect()));
        }
    }
    return image;
}

std::optional<qic::PixelRGBA32> LoupeView::centrePixel() const {
    if (!m_displayImage || m_displayImage->isNull()) {
        return std::nullopt;
    }
    // Matches the cell framed in paintEvent(): a width of 17 gives index 8, a width of 18 gives
    // index 9.
    const int x = static_cast<int>(std::floor(m_displayImage->width() * 0.5));
    const int y = static_cast<int>(std::floor(m_displayImage->height() * 0.5));
    if (!m_displayImage->valid(x, y)) {
        return std::nullopt;
    }
    const QColor color = m_displayImage->pixelColor(x, y);
    return qic::PixelRGBA32(color.redF(), color.greenF(), color.blueF(), color.alphaF());
}

// Without a pointer or window the old image is dropped; when only the grab fails, the old image
// and sample stay.
void LoupeView::capture() {
    const auto pointer = pointerLocation ? pointerLocation() : std::nullopt;
    if (!pointer || !hasWindow()) {
        m_displayImage.reset();
        return;
    }
    QScreen* screen = screenAt(*pointer);
    const QRectF square = captureRect(*pointer, screen ? screen->devicePixelRatio() : 1.0);
    auto image = screenImage(square);
    if (!image) {
        return;
    }
    m_displayImage = std::move(image);
    if (const auto pixel = centrePixel()) {
        // Assigned directly rather than through setLastColorSample(), because paintEvent() also
        // calls this and a change would ask for another repaint in the middle of painting.
        m_lastColorSample = {*pixel, screenColorSpace()};
    }
}

void LoupeView::updateDisplayImage() {
    capture();
    update();
}

// Returns the sample without storing it. Falls back to the captured centre pixel when there is no
// pointer, window, image view, page or focused item at that place.
std::optional<LoupeView::ColorSample> LoupeView::sampleColorAtMouse() const {
    const auto screenColor = centrePixel();
    if (!hasWindow() || !screenColor) {
        return std::nullopt;
    }
    const auto fromScreen = [&]() -> std::optional<ColorSample> {
        return ColorSample{*screenColor, screenColorSpace()};
    };
    const auto pointer = pointerLocation ? pointerLocation() : std::nullopt;
    if (!pointer) {
        return fromScreen();
    }
    QWidget* top = windowAt(*pointer, window());
    if (!top) {
        return fromScreen();
    }
    const QPoint inWindow = top->mapFromGlobal(*pointer);
    QWidget* hit = top->childAt(inWindow);
    ImageKitView* view = nullptr;
    // Climbs from the deepest child to the nearest enclosing image view, stopping at the window so
    // that the search doesn't go on into a parent window.
    for (QWidget* widget = hit ? hit : top; widget && !view;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        view = dynamic_cast<ImageKitView*>(widget);
    }
    if (!view) {
        return fromScreen();
    }
    const auto page = view->page();
    const auto item = view->focusedItem();
    if (!page || !item) {
        return fromScreen();
    }
    // Views count y upwards from the window's bottom edge.
    const cg::Point windowPoint(inWindow.x(), top->height() - inWindow.y());
    const cg::Point pagePoint = view->convertPointToPage(view->convertPointFromWindow(windowPoint));
    const qic::Image image = item->outputImage(qic::RenderContext::defaultContext());
    // Picture pixels are in the page's colour space; output with any other intent is reported as
    // device RGB.
    const cg::ColorSpace space =
        image.intent() == qic::Image::Intent::image ? page->colorSpace() : cg::ColorSpace::deviceRGB();
    const auto pixel =
        qic::color(image.ciImage(), qic::IntegralPoint(static_cast<std::int64_t>(std::trunc(pagePoint.x)),
                                                       static_cast<std::int64_t>(std::trunc(pagePoint.y))));
    // Once an image view is found, a point without a pixel gives no sample rather than the
    // screen's colour.
    if (!pixel) {
        return std::nullopt;
    }
    return ColorSample{*pixel, space};
}

void LoupeView::paintEvent(QPaintEvent* event) {
    // Covers the first paint, before any move has caused a capture.
    if (!m_displayImage) {
        capture();
    }
    QPainter painter(this);
    // Source mode overwrites the pixels; drawing transparent in the normal mode would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath disc;
    disc.addEllipse(bounds);
    painter.save();
    painter.setClipPath(disc);
    painter.fillRect(event->rect(), QColor(0x8e, 0x8e, 0x93));
    if (m_displayImage && !m_displayImage->isNull()) {
        painter.save();
        // Without smoothing each captured pixel stays a sharp block. A 170-point view of 17 pixels
        // has 10-point cells, and the centre one starts at 80.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(bounds, *m_displayImage);
        const double cell = bounds.width() / m_displayImage->width();
        const QRectF centre(bounds.x() + cell * std::floor(m_displayImage->width() * 0.5),
                            bounds.y() + cell * std::floor(m_displayImage->height() * 0.5), cell, cell);
        // Exclusion keeps the frame visible on any colour.
        painter.setCompositionMode(QPainter::CompositionMode_Exclusion);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(centre.adjusted(0.5, 0.5, -0.5, -0.5));
        // Ends exclusion mode and brings antialiasing back before the ring is drawn.
        painter.restore();
    }
    const qic::PixelRGBA32& c = m_lastColorSample.color;
    // The ring; the disc's clip leaves its inner half showing.
    painter.setPen(
        QPen(QColor::fromRgbF(std::clamp(c.redComponent, 0.0f, 1.0f), std::clamp(c.greenComponent, 0.0f, 1.0f),
                              std::clamp(c.blueComponent, 0.0f, 1.0f), 0.75f),
             12));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(bounds);
    painter.restore();
}

// Finds the application's own visible window at a global point, skipping `below`. The loupe itself
// is often topmost there, so the active window is tried next, then the first match in the
// top-level list, whatever its stacking.
QWidget* windowAt(const QPoint& global, const QWidget* below) {
    const auto usable = [&](QWidget* window) {
        return window && window != below && window->isVisible() && !window->isMinimized() &&
               window->frameGeometry().contains(global);
    };
    if (QWidget* top = QApplication::topLevelAt(global); usable(top)) {
        return top;
    }
    if (QWidget* active = QApplication::activeWindow(); usable(active)) {
        return active;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (usable(window)) {
            return window;
        }
    }
    return nullptr;
}

} // namespace qik::ui
