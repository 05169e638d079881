/*
 * Builds one row of the layer list and keeps it in step with the layer bound to it. The
 * constructor lays out the widgets for one kind of layer; setObjectValue then binds a layer and
 * observes it. The layer's notifications are queued, and the updates they lead to reread the
 * layer's state. Observers of the document controller run between showEvent and hideEvent and feed
 * the marks that show which thumbnail is the target. These paths share m_isAnimating, which is
 * lowered while a layer is bound or the row appears, so that widths jump then and glide later.
 */
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"

#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/Accessibility.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/LayerMaskNotifications.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>

namespace corvalo {

namespace {

// The small pictures of the row's buttons, drawn in code in the text colour.
QIcon symbolIcon(std::string_view name, const QColor& color) {
    QPixmap pixmap(QSize(16, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5));
    if (name == "lock" || name == "lock.open") {
        painter.drawRoundedRect(QRectF(3.5, 7.5, 9, 7), 1.5, 1.5);
        QPainterPath shackle;
        // Both locks share the left leg at 5.5. The closed shackle is 5 wide, so its right leg
        // stands on the body at 10.5; the open one is 8 wide and ends free at 13.5, beyond the
        // body's edge at 12.5.
        const double right = name == "lock" ? 10.5 : 13.5;
        shackle.moveTo(5.5, 7.5);
        shackle.lineTo(5.5, 5);
        // Starts at the left and sweeps half an ellipse clockwise over the top, since positive
        // angles run counter-clockwise in Qt.
        shackle.arcTo(QRectF(5.5, 1.5, right - 5.5, 6), 180, -180);
        if (name == "lock") {
            shackle.lineTo(right, 7.5);
        }
        painter.drawPath(shackle);
    } else if (name == "blending") {
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        QPainterPath half;
        half.moveTo(8, 2.5);
        half.arcTo(QRectF(2.5, 2.5, 11, 11), 90, 180);
        half.closeSubpath();
        painter.fillPath(half, color);
    } else {
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setItalic(true);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    return QIcon(pixmap);
}

QPixmap clippingPicture(const QColor& color) {
    QPixmap pixmap(QSize(12, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(3, 3), QPointF(3, 11));
    painter.drawLine(QPointF(3, 11), QPointF(10, 11));
    painter.drawLine(QPointF(7, 8), QPointF(10, 11));
    painter.drawLine(QPointF(7, 14), QPointF(10, 11));
    return pixmap;
}

QToolButton* makeButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    return button;
}

// A QIcon cannot tell what it was drawn from, so the name is kept as a property beside it.
void setImageName(QToolButton& button, std::string_view name, const QColor& color) {
    button.setProperty("imageName", QString::fromUtf8(name.data(), qsizetype(name.size())));
    button.setIcon(symbolIcon(name, color));
}

} // namespace

// Paints in the cell's own coordinates onto a pixmap sized in device pixels: a cell of 200 by 60
// at ratio 2 gives 400 by 120. Just the icon and the label are drawn, over a half-transparent base
// colour, and a part that is null or not visible is left out.
QPixmap rowDragPixmap(QWidget& cell, QWidget* icon, QWidget* label) {
    const double scale = cell.devicePixelRatioF();
    QPixmap pixmap(cell.size() * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QColor background = cell.palette().color(QPalette::Base);
    background.setAlphaF(0.5F);
    painter.fillRect(QRect(QPoint(), cell.size()), background);
    for (QWidget* part : {icon, label}) {
        if (part && part->isVisible()) {
            // DrawChildren without the window background leaves the half-transparent fill visible
            // behind the part; mapTo finds its place even when it is nested deeper in the cell.
            part->render(&painter, part->mapTo(&cell, QPoint()), QRegion(), QWidget::DrawChildren);
        }
    }
    return pixmap;
}

// ICU chooses the sign, its place and the spacing for the user's locale; 0.5 gives 50% in English.
QString localizedPercentage(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toStdString().c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(locale, status));
    // If ICU gives no formatter, whole percents are built by hand: 0.256 becomes 25.6, is rounded
    // to 26 and gets the locale's percent sign.
    if (U_FAILURE(status) || !format) {
        return QLocale().toString(qRound(fraction * 100)) + QLocale().percent();
    }
    icu::UnicodeString text;
    format->format(fraction, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

// No value means there is nothing to tell: full opacity and the layer's default blend mode.
// Opacity 0.5 with the default mode gives the percentage alone, 0.5 with another mode gives the
// percentage, a space and the mode's name, and full opacity with another mode gives just the name.
// updateFromLayer hides the label when there is no value.
std::optional<QString> blendingDescription(const qik::ImageLayer& layer) {
    const std::optional<QString> opacity =
        layer.opacity() < 1.0 ? std::optional<QString>(localizedPercentage(layer.opacity())) : std::nullopt;
    if (layer.blendMode() == layer.defaultBlendMode()) {
        return opacity;
    }
    const QString mode = QString::fromStdString(qic::localizedName(layer.blendMode()));
    return opacity ? *opacity + QLatin1Char(' ') + mode : mode;
}

// What is neither adjustment nor group counts as content. setObjectValue does not rebuild the
// widgets, so a cell suits layers whose layout matches the one it was built with.
LayerTableImageLayerCellView::Layout LayerTableImageLayerCellView::layoutFor(const qik::ImageLayer& layer) {
    if (dynamic_cast<const qik::AdjustmentLayer*>(&layer)) {
        return Layout::adjustment;
    }
    if (dynamic_cast<const qik::GroupLayer*>(&layer)) {
        return Layout::group;
    }
    return Layout::content;
}

// Builds the row from left to right. The layout decides what comes first: a thumbnail, a settings
// button or a folder picture. Later code tests the pointers to the first two for null, because the
// other layouts lack them.
LayerTableImageLayerCellView::LayerTableImageLayerCellView(LayerPanelHost& host, Layout layout, QWidget* parent)
    : QWidget(parent), m_host(host), m_layout(layout) {
    setObjectName(layout == Layout::content      ? "ContentLayerInspectorCell"
                  : layout == Layout::adjustment ? "AdjustmentLayerInspectorCell"
                                                 : "GroupLayerInspectorCell");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 4, 0);
    row->setSpacing(0);
    const QColor text = palette().color(QPalette::WindowText);
    if (layout == Layout::content) {
        m_ui.imageView = new LayerTableThumbnailView(false, this);
        m_ui.imageView->setObjectName("imageView");
        row->addWidget(m_ui.imageView);
        row->addSpacing(4);
    } else if (layout == Layout::adjustment) {
        m_ui.adjustmentLayerSettingsButton = makeButton(this, "adjustmentLayerSettingsButton");
        m_ui.adjustmentLayerSettingsButton->setFixedSize(54, 54);
        m_ui.adjustmentLayerSettingsButton->setIconSize(QSize(40, 40));
        row->addWidget(m_ui.adjustmentLayerSettingsButton);
        row->addSpacing(4);
    } else {
        auto* folder = new QLabel(this);
        folder->setObjectName("groupIcon");
        folder->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
        folder->setFixedSize(54, 54);
        folder->setAlignment(Qt::AlignCenter);
        row->addWidget(folder);
        row->addSpacing(4);
    }
    m_ui.maskThumbnailView = new LayerTableThumbnailView(true, this);
    m_ui.maskThumbnailView->setObjectName("maskThumbnailView");
    row->addWidget(m_ui.maskThumbnailView);
    // The gap is a widget and not layout spacing, so that setSpacing can shrink it to nothing
    // along with the thumbnail.
    m_maskSpacer = new QWidget(this);
    m_maskSpacer->setFixedWidth(maskThumbnailSpacing);
    row->addWidget(m_maskSpacer);

    m_ui.clippingIndicator = new QLabel(this);
    m_ui.clippingIndicator->setObjectName("clippingIndicator");
    m_ui.clippingIndicator->setPixmap(clippingPicture(text));
    m_ui.clippingIndicator->setAlignment(Qt::AlignCenter);
    m_ui.clippingIndicator->setFixedWidth(clippingIndicatorWidth);
    row->addWidget(m_ui.clippingIndicator);
    m_clippingSpacer = new QWidget(this);
    m_clippingSpacer->setFixedWidth(clippingIndicatorSpacing);
    row->addWidget(m_clippingSpacer);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addStretch();
    m_ui.textField = new QLineEdit(this);
    m_ui.textField->setObjectName("textField");
    m_ui.textField->setFrame(false);
    m_ui.textField->setReadOnly(true);
    // Clicks on the title select the row; renaming is the row's action.
    m_ui.textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ui.textField->setFocusPolicy(Qt::NoFocus);
    m_ui.textField->setStyleSheet("QLineEdit { background: transparent; }");
    texts->addWidget(m_ui.textField);
    m_ui.blendModeDescription = new QLabel(this);
    m_ui.blendModeDescription->setObjectName("blendModeDescription");
    QFont small = m_ui.blendModeDescription->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_ui.blendModeDescription->setFont(small);
    texts->addWidget(m_ui.blendModeDescription);
    texts->addStretch();
    row->addLayout(texts, 1);

    m_ui.blendModeButton = makeButton(this, "blendModeButton");
    setImageName(*m_ui.blendModeButton, "blending", text);
    row->addWidget(m_ui.blendModeButton);
    m_ui.lockingOptionsButton = makeButton(this, "lockingOptionsButton");
    setImageName(*m_ui.lockingOptionsButton, "lock.open", text);
    row->addWidget(m_ui.lockingOptionsButton);
    m_ui.effectsButton = makeButton(this, "effectsButton");
    setImageName(*m_ui.effectsButton, "fx", text);
    row->addWidget(m_ui.effectsButton);
    connectControls();
}

LayerTableImageLayerCellView::~LayerTableImageLayerCellView() {
    // A title being edited loses the focus on the way out: that is no rename.
    QObject::disconnect(m_ui.textField, nullptr, this, nullptr);
    // The field is a child that QWidget's destructor deletes later. Its signals and the filter are
    // cut first, so that they cannot call into a cell that is already partly gone.
    m_ui.textField->removeEventFilter(this);
    // The observers capture a plain this, so they must be removed before the cell goes.
    stopObservingLayer();
    stopObservingWindow();
}

void LayerTableImageLayerCellView::setObjectValue(const std::shared_ptr<qik::ImageLayer>& layer) {
    if (layer == m_layer) {
        return;
    }
    // A rebound row never animates.
    const bool wasAnimating = m_isAnimating;
    m_isAnimating = false;
    stopObservingLayer();
    m_layer = layer;
    startObservingLayer();
    // Runs after the refresh in startObservingLayer, which still marked the thumbnails by the
    // selection state of the previous layer.
    updateMostSelected();
    // The old value comes back, not plain true: a cell that has not been shown yet must not start
    // to animate.
    m_isAnimating = wasAnimating;
}

// Defers the update to the event loop, so the code that posted the notification finishes first.
// The update reads the layer when it runs: if the cell has been rebound meanwhile, it shows the
// new layer, not the old one. Several notifications queue several runs, so an update must stand
// being repeated.
void LayerTableImageLayerCellView::queueUpdate(void (LayerTableImageLayerCellView::*update)()) {
    QPointer<LayerTableImageLayerCellView> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard, update] {
            if (guard) {
                ((*guard).*update)();
            }
        },
        Qt::QueuedConnection);
}

void LayerTableImageLayerCellView::startObservingLayer() {
    if (!m_layer) {
        return;
    }
    if (const auto* adjustment = dynamic_cast<const qik::AdjustmentLayer*>(m_layer.get());
        adjustment && m_ui.adjustmentLayerSettingsButton) {
        m_ui.adjustmentLayerSettingsButton->setEnabled(adjustment->adjustmentFilter()->hasOptionsDialog());
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    const void* object = m_layer->notificationObject();
    const auto observe = [&](std::string_view name, void (LayerTableImageLayerCellView::*update)()) {
        // Passing the layer's notification object limits the observer to this layer. The lambda
        // copies update because it is called after this method has returned.
        m_layerObservations.push_back(center.addObserver(
            name, object, [this, update](const fnd::Notification&) { queueUpdate(update); }, this));
    };
    using Cell = LayerTableImageLayerCellView;
    for (const auto name :
         {qik::ImageLayer::titleDidChangeNotification, qik::ImageLayer::opacityDidChangeNotification,
          qik::ImageLayer::blendModeDidChangeNotification, qik::ImageLayer::fillOpacityDidChangeNotification,
          qik::ContentLayer::contentCanvasDidChangeNotification, qik::ImageLayer::layerMaskDidChangeNotification,
          qik::ImageLayer::hasLayerMaskNotification, qik::editingLocksDidChangeNotification,
          qik::ImageLayer::effectsDidChangeNotification, qik::isMaskTurnedOnNotification}) {
        observe(name, &Cell::updateFromLayer);
    }
    observe(qik::ImageLayer::isClippedNotification, &Cell::updateClippingIndicator);
    // Called directly and not queued, so the first fill happens while setObjectValue holds
    // animation off.
    updateFromLayer();
}

void LayerTableImageLayerCellView::stopObservingLayer() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_layerObservations) {
        center.removeObserver(token);
    }
    m_layerObservations.clear();
}

void LayerTableImageLayerCellView::startObservingWindow() {
    // Dropping the old observers first keeps repeated show events from registering twice.
    stopObservingWindow();
    const void* window = m_host.documentControllerNotificationObject();
    if (!window) {
        return;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The most selected item is read at once, as a property would be observed.
    m_windowObservations.push_back(center.addObserver(
        qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification, window,
        [this](const fnd::Notification&) { updateMostSelected(); }, this));
    m_windowObservations.push_back(center.addObserver(
        qik::ImageKitDocumentController::targetCanvasDidChangeNotification, window,
        [this](const fnd::Notification&) { queueUpdate(&LayerTableImageLayerCellView::updateFromLayer); }, this));
}

void LayerTableImageLayerCellView::stopObservingWindow() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_windowObservations) {
        center.removeObserver(token);
    }
    m_windowObservations.clear();
}

void LayerTableImageLayerCellView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What attaching to the window refreshes never animates; later changes do.
    m_isAnimating = false;
    startObservingWindow();
    // Catches up with a selection that changed while the row was hidden and not observing it.
    updateMostSelected();
    m_isAnimating = true;
}

void LayerTableImageLayerCellView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The observers on the layer stay, so a hidden row still follows its layer.
    stopObservingWindow();
}

void LayerTableImageLayerCellView::updateMostSelected() {
    const auto most = m_host.mostSelectedItem();
    // The cast to the shared base class makes the two addresses comparable. Without a layer the
    // result is false.
    m_isMostSelected = m_layer && most.get() == static_cast<const qik::ImageLayerOrAlphaChannel*>(m_layer.get());
    updateTargetMarks();
}

void LayerTableImageLayerCellView::setMouseIsOver(bool over) {
    if (m_mouseIsOver != over) {
        m_mouseIsOver = over;
        updateFromLayer();
    }
}

// Rereads the layer and sets the controls whatever has changed, so calling it again with nothing
// changed gives the same row. Without a layer the row keeps what it showed.
void LayerTableImageLayerCellView::updateFromLayer() {
    if (!m_layer) {
        return;
    }
    const QColor text = palette().color(QPalette::WindowText);
    const auto* content = dynamic_cast<const qik::ContentLayer*>(m_layer.get());
    const bool isFillLayer = content && dynamic_cast<const qik::FillCanvas*>(content->contentCanvas().get());
    if (m_ui.imageView) {
        if (isFillLayer && !m_ui.imageView->propertiesButton()) {
            m_ui.imageView->addPropertiesButton(symbolIcon("blending", text),
                                                [this] { showCanvasProperties(QGuiApplication::keyboardModifiers()); });
        } else if (!isFillLayer) {
            m_ui.imageView->removePropertiesButton();
        }
    }
    const auto& title = m_layer->title();
    m_ui.textField->setText(title ? QString::fromStdString(*title) : QString());
    if (!m_isEditingTitle) {
        // A title wider than the row shows its start: the field scrolls to the cursor, which
        // setText leaves at the end.
        m_ui.textField->setCursorPosition(0);
    }
    QString placeholder;
    if (content) {
        placeholder =
            isFillLayer
                ? QString::fromStdString(fnd::localizedString("Fill Layer", "Fill layer title placeholder string."))
                : QString::fromStdString(fnd::localizedString("Layer", "Content layer title placeholder string."));
    } else if (const auto* adjustment = dynamic_cast<const qik::AdjustmentLayer*>(m_layer.get())) {
        placeholder = QString::fromStdString(adjustment->localizedName());
        if (m_ui.adjustmentLayerSettingsButton) {
            // The theme icon is looked up by the filter's name followed by AdjustmentLayer. The
            // property keeps that name even when the theme has no such icon and a standard one is
            // shown.
            const std::string name = std::string(adjustment->adjustmentFilter()->name()) + "AdjustmentLayer";
            QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
            if (icon.isNull()) {
                icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
            }
            m_ui.adjustmentLayerSettingsButton->setIcon(icon);
            m_ui.adjustmentLayerSettingsButton->setProperty("imageName", QString::fromStdString(name));
        }
    } else if (dynamic_cast<const qik::GroupLayer*>(m_layer.get())) {
        placeholder = QString::fromStdString(fnd::localizedString("Group", "Group layer title placeholder string."));
    } else {
        qtk::fatalError("LayerTableImageLayerCellView", __LINE__, "Unsupported layer.");
    }
    m_ui.textField->setPlaceholderText(placeholder);

    m_clippingIndicatorIsHidden = !m_layer->isClipped();
    setCollapsedWidth(*m_ui.clippingIndicator, m_clippingIndicatorIsHidden ? 0 : clippingIndicatorWidth, m_isAnimating);
    setSpacing(*m_clippingSpacer, m_clippingIndicatorIsHidden ? 0 : clippingIndicatorSpacing, m_isAnimating);
    m_maskThumbnailIsHidden = !m_layer->hasLayerMask();
    updateMaskThumbnail();
    m_ui.maskThumbnailView->setDisabled(!m_layer->isMaskTurnedOn());

    const auto description = blendingDescription(*m_layer);
    if (description) {
        m_ui.blendModeDescription->setText(*description);
        m_ui.blendModeDescription->show();
    } else {
        m_ui.blendModeDescription->clear();
        m_ui.blendModeDescription->hide();
    }
    const bool isLocked = !m_layer->locks().isEmpty();
    setImageName(*m_ui.lockingOptionsButton, isLocked ? "lock" : "lock.open", text);
    if (m_mouseIsOver) {
        m_ui.blendModeButton->show();
        m_ui.lockingOptionsButton->show();
    } else {
        // Without the mouse over the row, a button stays when it tells something or its popover is
        // open. A layer at 50% keeps the blending button; an unlocked one at full opacity in its
        // default mode shows neither.
        m_ui.blendModeButton->setVisible(description || m_blendingOptionsPopover);
        m_ui.lockingOptionsButton->setVisible(isLocked || m_lockingOptionsPopover);
    }
    const auto& effects = m_layer->effects();
    // Does not depend on the mouse. No effects but a fill opacity of 0.5 still shows the button;
    // it takes no effects and exactly 1.0 to hide it.
    m_ui.effectsButton->setHidden(effects->allEffectsCount() == 0 && m_layer->fillOpacity() == 1.0);
    setImageName(*m_ui.effectsButton, "fx", effects->isTurnedOn() ? text : palette().color(QPalette::PlaceholderText));
    // Must follow setImageName, which has just stored fx in this property.
    m_ui.effectsButton->setProperty("imageName",
                                    effects->isTurnedOn() ? "LayerEffectsButton" : "LayerEffectsButtonDisabled");
    updateTargetMarks();
}

void LayerTableImageLayerCellView::updateTargetMarks() {
    if (!m_layer) {
        return;
    }
    const TargetCanvas target = targetCanvas(m_host, *m_layer);
    if (m_ui.imageView) {
        if (const auto* content = dynamic_cast<const qik::ContentLayer*>(m_layer.get())) {
            if (m_ui.imageView->thumbnailProvider() != content->contentCanvas()) {
                m_ui.imageView->setThumbnailProvider(content->contentCanvas());
            }
        }
        // A mark needs both conditions, so a row that is not the most selected shows none. As
        // target has a single value, the two thumbnails are not marked together.
        m_ui.imageView->setToolTarget(target == TargetCanvas::content && m_isMostSelected);
    }
    const std::shared_ptr<qik::ThumbnailProvider> mask = m_layer->layerMask();
    if (m_ui.maskThumbnailView->thumbnailProvider() != mask) {
        m_ui.maskThumbnailView->setThumbnailProvider(mask);
    }
    m_ui.maskThumbnailView->setToolTarget(target == TargetCanvas::mask && m_isMostSelected);
}

void LayerTableImageLayerCellView::updateClippingIndicator() {
    if (!m_layer) {
        return;
    }
    m_clippingIndicatorIsHidden = !m_layer->isClipped();
    setCollapsedWidth(*m_ui.clippingIndicator, m_clippingIndicatorIsHidden ? 0 : clippingIndicatorWidth, m_isAnimating);
    setSpacing(*m_clippingSpacer, m_clippingIndicatorIsHidden ? 0 : clippingIndicatorSpacing, m_isAnimating);
}

void LayerTableImageLayerCellView::updateMaskThumbnail() {
    auto& mask = *m_ui.maskThumbnailView;
    if (m_maskThumbnailIsHidden) {
        if (mask.isHidden()) {
            return;
        }
        setSpacing(*m_maskSpacer, 0, m_isAnimating);
        QPointer<LayerTableThumbnailView> guard(&mask);
        setCollapsedWidth(mask, 0, m_isAnimating, [guard] {
            if (guard) {
                // Hidden first and then given its natural width back; in the other order it would
                // appear at full width for a moment.
                guard->hide();
                guard->setFixedWidth(guard->naturalWidth());
            }
        });
    } else {
        // The width matters as well: a mask that comes back during its collapse is not hidden yet
        // but too narrow. The code then goes on, and setCollapsedWidth deletes the running
        // animation together with the hiding it would have done.
        if (!mask.isHidden() && mask.width() == mask.naturalWidth()) {
            return;
        }
        if (mask.isHidden()) {
            // Set before show: from zero the animation can grow the thumbnail, and without
            // animation the full width is right at once.
            mask.setFixedWidth(m_isAnimating ? 0 : mask.naturalWidth());
            mask.show();
        }
        setSpacing(*m_maskSpacer, maskThumbnailSpacing, m_isAnimating);
        setCollapsedWidth(mask, mask.naturalWidth(), m_isAnimating);
    }
}

// Brings the widget to the width by animation or at once, then calls completion if there is one.
// An animation left from an earlier call is deleted first and its completion does not run, so the
// latest call wins.
void LayerTableImageLayerCellView::setCollapsedWidth(QWidget& widget, int width, bool animated,
                                                     std::function<void()> completion) {
    // A collapsed control keeps its place in the layout at zero width.
    delete widget.findChild<QVariantAnimation*>("collapse", Qt::FindDirectChildrenOnly);
    // With reduced motion, a row that is not visible or a width already reached, the change is
    // made at once and completion runs before this returns.
    if (!animated || ui::reduceMotion(this) || !isVisible() || widget.width() == width) {
        widget.setFixedWidth(width);
        if (completion) {
            completion();
        }
        return;
    }
    auto* animation = new QVariantAnimation(&widget);
    animation->setObjectName("collapse");
    animation->setDuration(200);
    // Starting from the present width lets a reversed collapse turn round without a jump.
    animation->setStartValue(widget.width());
    animation->setEndValue(width);
    // The animation is a child of the widget, so it does not outlive the reference captured here.
    QObject::connect(animation, &QVariantAnimation::valueChanged, &widget,
                     [&widget](const QVariant& value) { widget.setFixedWidth(value.toInt()); });
    QObject::connect(animation, &QVariantAnimation::finished, &widget,
                     [&widget, width, completion = std::move(completion)] {
                         widget.setFixedWidth(width);
                         if (completion) {
                             completion();
                         }
                     });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LayerTableImageLayerCellView::setSpacing(QWidget& spacer, int width, bool animated) {
    static_cast<void>(animated);
    spacer.setFixedWidth(width);
}

// Takes its colours from the cell's own palette, which it does not change, so switching back
// restores the normal ones. A line edit draws its text with the Text role and a label with
// WindowText, hence the different roles below.
void LayerTableImageLayerCellView::setEmphasized(bool emphasized) {
    QPalette colors = palette();
    const QColor text = emphasized ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    const QColor secondary =
        emphasized ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::PlaceholderText);
    QPalette title = m_ui.textField->palette();
    title.setColor(QPalette::Text, text);
    m_ui.textField->setPalette(title);
    QPalette description = m_ui.blendModeDescription->palette();
    description.setColor(QPalette::WindowText, secondary);
    m_ui.blendModeDescription->setPalette(description);
    m_ui.maskThumbnailView->setEmphasized(emphasized);
    if (m_ui.imageView) {
        m_ui.imageView->setEmphasized(emphasized);
    }
    static_cast<void>(colors);
}

} // namespace corvalo
