#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qik::ui {

namespace {

bool previewIsDark(const QWidget& widget) { return widget.palette().color(QPalette::Window).lightnessF() < 0.5; }

// The image's pixels over `rect` (y up) as a picture whose first row is the rectangle's top.
QImage previewPicture(const ci::Image& image, const QRect& rect) {
    QImage picture(std::max(rect.width(), 1), std::max(rect.height(), 1), QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    static const ci::Context context;
    context.render(image,
                   {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(picture.width()),
                    static_cast<double>(picture.height())},
                   ci::RenderDestination::memory(picture.bits(), picture.width(), picture.height(),
                                                 static_cast<std::size_t>(picture.bytesPerLine()), ci::Format::RGBA8));
    return picture;
}

} // namespace

int tipPreviewDabSize(QSizeF bounds) { return static_cast<int>(std::floor(std::min(bounds.width(), bounds.height()))); }

// ---- tip preview

BrushTipPreviewView::BrushTipPreviewView(QWidget* parent) : QWidget(parent) {}

void BrushTipPreviewView::redraw() {
    ++m_redrawRequests;
    update();
}

void BrushTipPreviewView::setBrush(const Brush& brush) {
    if (brush == m_brush) {
        return;
    }
    m_brush = brush;
    m_previewBrushTip = brush.brushTip();
    m_previewBrushTip.mutableTip().setMultiBrushTipMode(MultiBrushTipMode::single);
    redraw();
}

void BrushTipPreviewView::setBackgroundStyle(BackgroundStyle style) {
    if (style == m_backgroundStyle) {
        return;
    }
    m_backgroundStyle = style;
    redraw();
}

ci::Color BrushTipPreviewView::tipColor() const {
    if (m_brush.isSettingColorFromPreset()) {
        const auto& c = m_brush.color();
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    if (!m_previewBrushTip->isMonochrome()) {
        return qic::qik_deviceWhite;
    }
    const bool light = previewIsDark(*this) || m_backgroundStyle == BackgroundStyle::emphasized;
    return light ? qic::qik_deviceWhite : qic::qik_deviceBlack;
}

QImage BrushTipPreviewView::picture() const {
    const QRect bounds = rect();
    const int size = tipPreviewDabSize(bounds.size());
    const AnyBrushTip tip = m_previewBrushTip;
    // The brush's roundness and angle shape the tip as its dabs have them (Brush::brushSample).
    ci::Image shaped = tip->image(tipColor(), size, 1);
    if (const double roundness = m_brush.roundness().value; roundness < 1 && size > 0) {
        shaped = shaped.transformed(cg::AffineTransform::scale(1, std::max(roundness, 1.0 / size)));
    }
    if (const double angle = m_brush.tipAngle().value; angle != 0) {
        shaped = shaped.transformed(cg::AffineTransform::rotation(angle * std::numbers::pi / 180));
    }
    // Turned over (the tips are drawn y down) and centred on the bounds.
    const ci::Image dab =
        shaped.transformed(cg::AffineTransform::scale(1, -1))
            .transformed(cg::AffineTransform::translation(bounds.width() / 2.0, bounds.height() / 2.0));
    return previewPicture(dab, QRect(0, 0, bounds.width(), bounds.height()));
}

void BrushTipPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), picture());
}

// ---- stroke preview

BrushStrokePreviewView::BrushStrokePreviewView(QWidget* parent) : QWidget(parent) { setPreviewBrush(Brush()); }

BrushStrokePreviewView::~BrushStrokePreviewView() = default;

void BrushStrokePreviewView::needsRedraw() {
    m_needsPreviewBrushStrokeRedraw = true;
    update();
}

void BrushStrokePreviewView::setBrush(const Brush& brush) {
    if (brush == m_brush) {
        return;
    }
    m_brush = brush;
    setPreviewBrush(brush);
}

void BrushStrokePreviewView::setPreviewBrush(Brush brush) {
    brush.setSizeValue(24);
    if (!brush.isSettingColorFromPreset()) {
        brush.setColor(qic::PixelRGBA32::whiteColor());
    }
    if (brush == m_previewBrush) {
        return;
    }
    m_previewBrush = std::move(brush);
    needsRedraw();
}

void BrushStrokePreviewView::setBackgroundStyle(BackgroundStyle style) {
    if (style == m_backgroundStyle) {
        return;
    }
    m_backgroundStyle = style;
    needsRedraw();
}

void BrushStrokePreviewView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        needsRedraw();
    }
    QWidget::changeEvent(event);
}

bool BrushStrokePreviewView::isInverted() const {
    return previewIsDark(*this) || m_backgroundStyle == BackgroundStyle::emphasized;
}

QRect BrushStrokePreviewView::targetRect() const {
    if (m_backgroundView) {
        return QRect(m_backgroundView->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)),
                     m_backgroundView->size());
    }
    return rect();
}

ci::Image BrushStrokePreviewView::renderSample(const QRectF& area) {
    BrushStroke& stroke = *m_previewBrushStroke;
    Brush brush = m_previewBrush;
    brush.setSizeValue(std::floor(area.height() / 2));
    if (!brush.isSettingColorFromPreset()) {
        const bool white = !brush.brushTip()->isMonochrome() || isInverted();
        brush.setColor(white ? qic::PixelRGBA32::whiteColor() : qic::PixelRGBA32::blackColor());
    }
    stroke.setBrush(brush);
    const double half = brush.size().value / 2;
    const QRectF r =
        QRectF(QRectF(area.toAlignedRect()).adjusted(half, half, -half, -half).toAlignedRect()).adjusted(1, 1, -1, -1);
    stroke.clear();
    stroke.beginStroke({r.left(), r.center().y()}, 0);
    for (int k = 0; k <= 16; ++k) {
        const double x = k * std::numbers::pi / 8;
        const cg::Point point{r.left() + (r.right() - r.left()) * x / (2 * std::numbers::pi),
                              r.center().y() - std::floor(r.height() / 2) * std::sin(x)};
        const double pressure = std::max(std::clamp(std::sin(x / 2), 0.0, 1.0), 0.1);
        if (stroke.continueStrokeCallback) {
            stroke.continueStrokeCallback(stroke, point, pressure);
        }
        stroke.continueStroke(point, pressure);
    }
    ++m_sampleRenders;
    return stroke.strokeImage();
}

QImage BrushStrokePreviewView::picture() {
    const QRect t = targetRect();
    if (!m_previewBrushStroke || m_previewBrushStroke->extent().width() != t.width() ||
        m_previewBrushStroke->extent().height() != t.height()) {
        m_previewBrushStroke = BrushStroke::make(
            m_previewBrush, 8, false, {0, 0, static_cast<double>(t.width()), static_cast<double>(t.height())});
        m_needsPreviewBrushStrokeRedraw = true;
        if (!m_previewBrushStroke) {
            return {};
        }
    }
    // The stroke's coordinates start at the area's top-left, y down: the view's own bounds
    // within it.
    const QRectF area(-t.left(), -t.top(), width(), height());
    const ci::Image image = m_needsPreviewBrushStrokeRedraw ? renderSample(area) : m_previewBrushStroke->strokeImage();
    m_needsPreviewBrushStrokeRedraw = false;
    // The picture's rows run from the image's top; the stroke's y runs down.
    return previewPicture(image, QRect(0, 0, t.width(), t.height())).mirrored(false, true);
}

void BrushStrokePreviewView::paintEvent(QPaintEvent*) {
    const QImage image = picture();
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(targetRect().topLeft(), image);
}

} // namespace qik::ui
