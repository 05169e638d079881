/*
 * Shows one provider's thumbnail as a fixed-size widget. Setting a provider and receiving its
 * change notice both end in reloadFromProvider(), which goes through setImage() to
 * resizeToImage(): that stores the fitted size, fixes the widget's size from it and places the
 * buttons. Painting then works out the image and card rectangles afresh from the stored size and
 * the current widget rectangle, so they hold at another size too. The state setters just set a
 * flag and ask for a repaint. Clicks and context menu requests the view has no use for are
 * ignored, so Qt hands them to the parent.
 */
#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"

#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

constexpr int disclosureButtonSide = 24;

// The mark of a turned-off mask: a red cross over the card, drawn once.
const QImage& disabledMaskIndicator() {
    // A function-local static: the first call paints the mark and later calls share it.
    static const QImage image = [] {
        QImage mark(QSize(20, 20) * 2, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so the strokes below are in points: 40 by 40 pixels at
        // ratio 2 make a 20 by 20 mark.
        mark.setDevicePixelRatio(2);
        // A QImage made from a size starts with undefined pixels, so it has to be cleared before
        // drawing.
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        // The wide white strokes go down first. The red ones, 2.5 wide over 5, leave a white rim
        // of 1.25 points on either side, which keeps the cross visible on dark or red thumbnails.
        painter.setPen(QPen(QColor(255, 255, 255, 230), 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4, 4), QPointF(16, 16));
        painter.drawLine(QPointF(16, 4), QPointF(4, 16));
        painter.setPen(QPen(QColor(220, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4, 4), QPointF(16, 16));
        painter.drawLine(QPointF(16, 4), QPointF(4, 16));
        return mark;
    }();
    return image;
}

// Aligned to whole device pixels, keeping the centre where it can.
QRectF alignedToPixels(const QRectF& rect, double scale) {
    // Position and size are rounded separately, so the size doesn't depend on where the rectangle
    // lies. At scale 2 a left of 3.3 becomes round(6.6) / 2 = 3.5 and a width of 2.4 becomes 2.5.
    const double left = std::round(rect.left() * scale) / scale;
    const double top = std::round(rect.top() * scale) / scale;
    const double width = std::round(rect.width() * scale) / scale;
    const double height = std::round(rect.height() * scale) / scale;
    return {left, top, width, height};
}

} // namespace

// thumbnailWidth() and imageRect() use just the ratio of the result. 200 by 100 is wider than 64
// and becomes 64 by 32; 10 by 200 takes the last branch and becomes 2.4 by 48. A size without
// height is returned as it is, which avoids dividing by zero.
QSizeF fittedThumbnailSize(QSizeF size) {
    if (size.width() > LayerTableThumbnailView::maximumThumbnailWidth) {
        return {LayerTableThumbnailView::maximumThumbnailWidth,
                size.height() * LayerTableThumbnailView::maximumThumbnailWidth / size.width()};
    }
    if (size.height() <= 0) {
        return size;
    }
    return {size.width() * LayerTableThumbnailView::thumbnailHeight / size.height(),
            LayerTableThumbnailView::thumbnailHeight};
}

// 64 by 32 gives 96 and is cut to 64; 2.4 by 48 gives 2 and is raised to 24. The default QSizeF
// that stands for no image has a negative height and gives 48.
double thumbnailWidth(QSizeF size) {
    const double width = size.height() > 0
                             ? std::round(LayerTableThumbnailView::thumbnailHeight * size.width() / size.height())
                             : LayerTableThumbnailView::thumbnailHeight;
    return std::clamp(width, LayerTableThumbnailView::minimumThumbnailWidth,
                      LayerTableThumbnailView::maximumThumbnailWidth);
}

LayerTableThumbnailView::LayerTableThumbnailView(bool hasDisclosureButton, QWidget* parent) : QWidget(parent) {
    setObjectName("thumbnailView");
    if (hasDisclosureButton) {
        m_disclosureButton = new QToolButton(this);
        m_disclosureButton->setObjectName("disclosureButton");
        m_disclosureButton->setCheckable(true);
        m_disclosureButton->setArrowType(Qt::DownArrow);
        m_disclosureButton->setAutoRaise(true);
        m_disclosureButton->setFixedSize(disclosureButtonSide, disclosureButtonSide);
        // An explicit hide keeps Qt from showing the button together with its parent; after this
        // the enter, leave and show handlers decide.
        m_disclosureButton->hide();
        QObject::connect(m_disclosureButton, &QToolButton::clicked, this, [this] { disclosureButtonWasClicked(); });
    }
    // Gives the view its size before there is an image: 48 + 6 = 54 points on both sides.
    resizeToImage();
}

LayerTableThumbnailView::~LayerTableThumbnailView() { stopObservingProvider(); }

// The token is reset after removal, so calling this again, or with no provider set, does nothing.
void LayerTableThumbnailView::stopObservingProvider() {
    if (m_providerObservation.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_providerObservation);
        m_providerObservation = {};
    }
}

void LayerTableThumbnailView::setThumbnailProvider(const std::shared_ptr<qik::ThumbnailProvider>& provider) {
    stopObservingProvider();
    m_provider = provider;
    if (provider) {
        // The notice may come on any thread: the reload is queued to the main thread, where
        // the guard says whether the view is still there.
        QPointer<LayerTableThumbnailView> guard(this);
        m_providerObservation = fnd::NotificationCenter::defaultCenter().addObserver(
            qik::thumbnailDidChangeNotification, provider->notificationObject(),
            [guard](const fnd::Notification&) {
                QMetaObject::invokeMethod(
                    qApp,
                    [guard] {
                        if (guard) {
                            guard->reloadFromProvider();
                        }
                    },
                    Qt::QueuedConnection);
            },
            this);
    }
    // Comes after the observer is in place, so a change in between still queues a reload. With no
    // provider it clears the image.
    reloadFromProvider();
}

// The provider is held weakly and may be gone by now; the view then falls back to an empty card.
void LayerTableThumbnailView::reloadFromProvider() {
    const auto provider = m_provider.lock();
    setImage(provider ? qik::ui::toQImage(provider->thumbnail()) : QImage());
}

void LayerTableThumbnailView::setImage(const QImage& image) {
    m_image = image;
    resizeToImage();
    // Needed because a new image of the same size doesn't resize the widget, and so wouldn't cause
    // a repaint by itself.
    update();
}

// Works in points, so a 96 pixel image at ratio 2 counts as 48. A 200 by 100 image is fitted to 64
// by 32 and makes the view 70 by 54.
void LayerTableThumbnailView::resizeToImage() {
    const QSizeF size = m_image.isNull() ? QSizeF() : m_image.deviceIndependentSize();
    m_imageSize = m_image.isNull() ? QSizeF() : fittedThumbnailSize(size);
    const double width = thumbnailWidth(m_imageSize) + extraSize;
    setFixedSize(static_cast<int>(width), static_cast<int>(thumbnailHeight + extraSize));
    // Called directly because setFixedSize() sends no resize event when the size stays the same,
    // and Qt holds the event back while the widget is hidden.
    placeButtons();
}

// Fits the image into the inset area, keeping its ratio. In a 70 by 54 view the area is 64 by 48,
// ratio 1.33; an image of ratio 2 is the wider one, so it takes the full width and a height of 32,
// centred. Without an image the whole area is returned.
QRectF LayerTableThumbnailView::imageRect() const {
    const QRectF inset = QRectF(rect()).adjusted(imageInset, imageInset, -imageInset, -imageInset);
    if (m_imageSize.width() <= 0 || m_imageSize.height() <= 0) {
        return inset;
    }
    QSizeF fitted;
    if (inset.width() / inset.height() > m_imageSize.width() / m_imageSize.height()) {
        fitted = {inset.height() * m_imageSize.width() / m_imageSize.height(), inset.height()};
    } else {
        fitted = {inset.width(), inset.width() * m_imageSize.height() / m_imageSize.width()};
    }
    QRectF placed(QPointF(), fitted);
    placed.moveCenter(QRectF(rect()).center());
    return alignedToPixels(placed, devicePixelRatioF());
}

// Keeps a very narrow or flat image on a card of at least 24 points a side: an image 2 wide and 48
// high gets a 24 by 48 card around the same centre.
QRectF LayerTableThumbnailView::cardRect() const {
    const QRectF image = imageRect();
    QRectF card(QPointF(), QSizeF(std::max(image.width(), minimumCardSide), std::max(image.height(), minimumCardSide)));
    card.moveCenter(image.center());
    return alignedToPixels(card, devicePixelRatioF());
}

void LayerTableThumbnailView::setToolTarget(bool target) {
    if (m_isToolTarget != target) {
        m_isToolTarget = target;
        update();
    }
}

void LayerTableThumbnailView::setDisabled(bool disabled) {
    if (m_isDisabled != disabled) {
        m_isDisabled = disabled;
        update();
    }
}

// The flag affects just the ring colour while the context menu is open.
void LayerTableThumbnailView::setEmphasized(bool emphasized) {
    if (m_isEmphasized != emphasized) {
        m_isEmphasized = emphasized;
        update();
    }
}

void LayerTableThumbnailView::setContextMenu(QMenu* menu) {
    if (m_menu) {
        // The wildcards cut every connection from the old menu to this view, including those made
        // elsewhere with the view as context object, such as a validation at aboutToShow. A menu
        // already deleted reads as null and is skipped.
        QObject::disconnect(m_menu, nullptr, this, nullptr);
    }
    m_menu = menu;
    if (!menu) {
        return;
    }
    QObject::connect(menu, &QMenu::aboutToShow, this, [this] {
        m_isShowingContextMenu = true;
        update();
    });
    QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
        m_isShowingContextMenu = false;
        update();
    });
}

void LayerTableThumbnailView::addPropertiesButton(const QIcon& icon, std::function<void()> action) {
    // Comes first so that there is at most one properties button at a time.
    removePropertiesButton();
    auto* button = new QToolButton(this);
    button->setObjectName("propertiesButton");
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setFixedSize(18, 18);
    QObject::connect(button, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    m_propertiesButton = button;
    placeButtons();
    // A child added to a widget that is already visible stays hidden until it is shown explicitly.
    button->show();
}

void LayerTableThumbnailView::removePropertiesButton() {
    delete m_propertiesButton.data();
    m_propertiesButton = nullptr;
}

// Reads the current size, so it has to run after a resize and after a button is added. In a 54 by
// 54 view the disclosure button goes to (32, 28) and the 18 point properties button to (38, 4).
void LayerTableThumbnailView::placeButtons() {
    // Both stick out 2 points past the trailing edge, so they sit on the card's corner.
    if (m_disclosureButton) {
        m_disclosureButton->move(width() + 2 - disclosureButtonSide, height() - 2 - disclosureButtonSide);
    }
    if (m_propertiesButton) {
        m_propertiesButton->move(width() + 2 - m_propertiesButton->width(), 4);
    }
}

void LayerTableThumbnailView::setDisclosureButtonShown(bool shown) {
    if (m_disclosureButton) {
        m_disclosureButton->setVisible(shown);
    }
}

// Tells the nearest ancestor that implements the interface and stops there; with none the click
// has no effect. The interface is not a QObject, hence dynamic_cast.
void LayerTableThumbnailView::disclosureButtonWasClicked() {
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* cell = dynamic_cast<DisclosingLayerTableCellView*>(ancestor)) {
            cell->disclosureButtonClicked(*this);
            return;
        }
    }
}

void LayerTableThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF image = imageRect();
    const QRectF card = cardRect();
    painter.fillRect(card, Qt::white);
    // A 3 point pen centred 1.5 outside the card covers the 3 points around it, which is the inset
    // kept free by imageRect() when the image fills the area.
    const QRectF ring = card.adjusted(-1.5, -1.5, 1.5, 1.5);
    // An open menu takes precedence over the tool ring: a tool target shows the highlight colour
    // while its menu is open and white again afterwards.
    if (m_isShowingContextMenu) {
        const QColor color =
            m_isEmphasized && !m_isToolTarget ? QColor(Qt::white) : palette().color(QPalette::Highlight);
        painter.setPen(QPen(color, 3));
        painter.drawRect(ring);
    } else if (m_isToolTarget) {
        painter.setPen(QPen(Qt::white, 3));
        painter.drawRect(ring);
    }
    painter.setPen(QPen(qik::ui::artworkColor(qik::ui::ArtworkColor::thumbnailOutline, palette()), 1));
    painter.drawRect(card.adjusted(-0.5, -0.5, 0.5, 0.5));
    if (!m_image.isNull()) {
        // Crisp pixels: a thumbnail is a picture of pixels.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(image, m_image);
        painter.restore();
    }
    // This is the widget's own enabled state, not m_isDisabled, which stands for a turned-off
    // mask. Alpha 64 of 255 lays about a quarter of white over the card.
    if (!isEnabled()) {
        painter.fillRect(card, QColor(255, 255, 255, 64));
    }
    if (m_isDisabled) {
        const QImage& mark = disabledMaskIndicator();
        QRectF markRect(QPointF(), mark.deviceIndependentSize());
        markRect.moveCenter(QRectF(rect()).center());
        painter.drawImage(alignedToPixels(markRect, devicePixelRatioF()), mark);
    }
}

void LayerTableThumbnailView::mousePressEvent(QMouseEvent* event) {
    if (!m_action || event->button() != Qt::LeftButton) {
        // The click goes on to the row.
        event->ignore();
        return;
    }
    event->accept();
    // Stored before the action runs, because the action gets the view and can read the modifiers
    // from it.
    m_clickModifiers = event->modifiers();
    m_action(*this);
}

void LayerTableThumbnailView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_menu) {
        event->ignore();
        return;
    }
    // popup() returns at once; the menu's aboutToShow signal fires first, setting the ring and
    // letting items be validated.
    m_menu->popup(event->globalPos());
}

void LayerTableThumbnailView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setDisclosureButtonShown(true);
}

void LayerTableThumbnailView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Moving onto a child widget is no leave event for its parent in Qt, so the button stays while
    // the pointer is on it.
    setDisclosureButtonShown(false);
}

void LayerTableThumbnailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A view that comes to lie under a resting pointer shows its hover state.
    setDisclosureButtonShown(pointerIsInside(*this));
}

void LayerTableThumbnailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Covers size changes that don't come from resizeToImage(), so the buttons stay at the
    // trailing edge.
    placeButtons();
}

} // namespace corvalo
