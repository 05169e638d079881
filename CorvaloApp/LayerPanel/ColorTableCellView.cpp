/*
 * Shows one layer's colour label and on/off state in a table cell and keeps both current through
 * notifications. setObjectValue swaps the observed layer, and the swap as well as each later
 * notice ends in takeFromLayer, which rereads the state from the layer and not from the notice.
 * paintEvent draws from the cached m_colorLabel, so a repaint does not touch the layer.
 */
#include "CorvaloApp/LayerPanel/ColorTableCellView.hpp"

#include "CorvaloApp/LayerPanel/LayerCheckbox.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <QPaintEvent>
#include <QPainter>

namespace corvalo {

QColor colorOfLabel(qik::ColorLabel label) {
    switch (label) {
    case qik::ColorLabel::none:
        return {};
    case qik::ColorLabel::red:
        return {255, 59, 48};
    case qik::ColorLabel::orange:
        return {255, 149, 0};
    case qik::ColorLabel::yellow:
        return {255, 204, 0};
    case qik::ColorLabel::green:
        return {40, 205, 65};
    case qik::ColorLabel::blue:
        return {0, 122, 255};
    case qik::ColorLabel::purple:
        return {175, 82, 222};
    case qik::ColorLabel::gray:
        return {142, 142, 147};
    }
    return {};
}

ColorTableCellView::ColorTableCellView(LayerPanelHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_checkbox(new LayerCheckbox(this)) {
    setObjectName("LayerTableCheckbox");
}

ColorTableCellView::~ColorTableCellView() { stopObserving(); }

// The observer callbacks capture this, so they must be gone before the view dies. setObjectValue
// also calls it first, or notices of the previous layer would keep arriving.
void ColorTableCellView::stopObserving() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
    m_observations.clear();
}

void ColorTableCellView::setObjectValue(const std::shared_ptr<qik::ImageLayer>& layer) {
    stopObserving();
    m_layer = layer;
    if (layer) {
        // Both are read as properties are observed: at once, and after every change.
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const auto name : {qik::colorLabelDidChangeNotification, qik::ImageLayer::isTurnedOnNotification}) {
            m_observations.push_back(center.addObserver(
                name, layer->notificationObject(), [this](const fnd::Notification&) { takeFromLayer(); }, this));
        }
    }
    // Runs for a null layer too: the label becomes none, and the box is cleared and disabled.
    takeFromLayer();
}

void ColorTableCellView::takeFromLayer() {
    m_colorLabel = m_layer ? m_layer->colorLabel() : qik::ColorLabel::none;
    m_checkbox->setChecked(m_layer && m_layer->isTurnedOn());
    m_checkbox->setEnabled(m_layer != nullptr);
    update();
}

void ColorTableCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize box = m_checkbox->sizeHint();
    // Centred by halving the spare space: a cell 40 wide with a box 16 wide puts the box at x =
    // 12.
    m_checkbox->setGeometry(QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box));
}

void ColorTableCellView::paintEvent(QPaintEvent* event) {
    if (m_colorLabel == qik::ColorLabel::none) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect().intersected(rect()), colorOfLabel(m_colorLabel));
}

} // namespace corvalo
