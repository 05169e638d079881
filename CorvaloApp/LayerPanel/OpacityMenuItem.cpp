/*
 * Puts a label, an opacity slider and a percentage into a menu row. The controls are bound while
 * the row is shown inside a menu and released when it hides; in between setOpacity() just stores
 * the value, and the next bind() brings the controls up to date. Slider moves by the user go out
 * through the slider action, while values set from code go in through opacityChanged, and
 * m_isMovingSlider keeps the second path from setting off the first. OpacityMenuAction wraps the
 * row as a menu action and supplies its enabled state.
 */
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"

#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

// The alpha is replaced by one half, which sets the text back further than the disabled colour
// does at full strength.
QColor tertiary(const QPalette& palette) {
    QColor color = palette.color(QPalette::Disabled, QPalette::WindowText);
    color.setAlphaF(0.5F);
    return color;
}

void setTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

OpacityMenuItem::OpacityMenuItem(QWidget* parent) : QWidget(parent) {
    setObjectName("OpacityMenuItem");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(20, 2, 12, 2);
    m_menuLabel = new QLabel(QString::fromStdString(fnd::localizedString("Opacity", "Opacity menu item title")), this);
    m_menuLabel->setObjectName("menuLabel");
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("slider");
    m_slider->setRange(0, sliderSteps);
    m_slider->setMinimumWidth(120);
    m_label = new QLabel(this);
    m_label->setObjectName("label");
    m_label->setMinimumWidth(40);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The digit keys set the same opacity from the canvas; the item names them where a
    // shortcut goes.
    m_keysLabel = new QLabel(QString::fromStdString(fnd::localizedString("0–9", "Opacity menu item keys")), this);
    m_keysLabel->setObjectName("keysLabel");
    setToolTip(QString::fromStdString(
        fnd::localizedString("Typed on the canvas, 1 to 9 set the selected layers' opacity to 10 % to 90 % and 0 to "
                             "100 %; two digits typed within a second give that percentage.",
                             "Opacity menu item tooltip")));
    line->addWidget(m_menuLabel);
    line->addWidget(m_slider, 1);
    line->addWidget(m_label);
    line->addSpacing(12);
    line->addWidget(m_keysLabel);
    // The target is looked up through the lambda, so it can be set after construction; until then
    // an empty target is returned.
    qik::ui::groupSliderDragsIntoOneUndoStep(
        *m_slider, [this] { return m_dragUndoTarget ? m_dragUndoTarget() : qik::ui::SliderDragUndoTarget{}; });
    QObject::connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_isMovingSlider) {
            return;
        }
        // The cast avoids integer division, which would give 0 for any position below the last
        // step.
        const double opacity = static_cast<double>(value) / sliderSteps;
        if (isBound()) {
            // Written directly and not through setOpacity(): opacityChanged would move the slider
            // again in the middle of the user's drag.
            m_opacity = opacity;
            m_label->setText(localizedPercentage(opacity));
        }
        if (m_sliderAction) {
            m_sliderAction(opacity);
        }
    });
    updateColors();
}

void OpacityMenuItem::setIsEnabled(bool enabled) {
    if (m_isEnabled == enabled) {
        return;
    }
    m_isEnabled = enabled;
    updateColors();
    Q_EMIT isEnabledChanged(enabled);
}

// While nothing is bound the signal reaches no control here. An equal value is dropped, so setting
// the same opacity again causes no signal.
void OpacityMenuItem::setOpacity(double opacity) {
    if (m_opacity == opacity) {
        return;
    }
    m_opacity = opacity;
    Q_EMIT opacityChanged(opacity);
}

void OpacityMenuItem::updateColors() {
    const QPalette& colors = palette();
    if (m_isEnabled) {
        setTextColor(*m_menuLabel, colors.color(QPalette::Active, QPalette::WindowText));
        setTextColor(*m_label, colors.color(QPalette::PlaceholderText));
        setTextColor(*m_keysLabel, colors.color(QPalette::PlaceholderText));
    } else {
        setTextColor(*m_menuLabel, tertiary(colors));
        setTextColor(*m_label, tertiary(colors));
        setTextColor(*m_keysLabel, tertiary(colors));
    }
}

// setValue() emits valueChanged before it returns, so the flag around it is enough; without it,
// merely showing an opacity would run the slider action. The label gets the exact opacity, not the
// slider's rounded step.
void OpacityMenuItem::showOpacityInControls() {
    m_isMovingSlider = true;
    // Rounds instead of cutting off: with 100 steps, for instance, 0.29 times 100 comes out just
    // under 29 and a plain cast would give 28.
    m_slider->setValue(static_cast<int>(std::lround(m_opacity * sliderSteps)));
    m_isMovingSlider = false;
    m_label->setText(localizedPercentage(m_opacity));
}

void OpacityMenuItem::bind() {
    // Drops earlier connections first, so a second show without a hide doesn't connect twice.
    unbind();
    if (!m_menuItem) {
        return;
    }
    // Each binding takes the bound value at once, then follows it.
    m_bindings.push_back(
        QObject::connect(m_menuItem, &QAction::enabledChanged, this, [this](bool enabled) { setIsEnabled(enabled); }));
    setIsEnabled(m_menuItem->isEnabled());
    m_bindings.push_back(QObject::connect(this, &OpacityMenuItem::isEnabledChanged, m_slider, &QSlider::setEnabled));
    // Set by hand because the call to setIsEnabled() above came before this connection, and it
    // emits nothing when the state is unchanged.
    m_slider->setEnabled(m_isEnabled);
    m_bindings.push_back(
        QObject::connect(this, &OpacityMenuItem::opacityChanged, this, [this] { showOpacityInControls(); }));
    showOpacityInControls();
}

void OpacityMenuItem::unbind() {
    for (const auto& connection : m_bindings) {
        QObject::disconnect(connection);
    }
    m_bindings.clear();
}

void OpacityMenuItem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only inside a menu.
    if (m_menuItem && qobject_cast<QMenu*>(window())) {
        bind();
    }
}

void OpacityMenuItem::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Harmless when the row was shown outside a menu and nothing was bound, as the list is then
    // empty.
    unbind();
}

// The row is created without a parent; setDefaultWidget() hands its ownership to the action. The
// action is also set as the row's menu item, which bind() needs to follow the enabled state.
OpacityMenuAction::OpacityMenuAction(QObject* parent) : QWidgetAction(parent), m_item(new OpacityMenuItem()) {
    m_item->setMenuItem(this);
    setDefaultWidget(m_item);
}

// One value for several layers: 0.2, 0.75 and 0.5 give 0.75. No layers give full opacity, and the
// pointers in the list must not be null.
double opacityForMenu(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers) {
    if (layers.empty()) {
        return 1.0;
    }
    double highest = 0;
    for (const auto& layer : layers) {
        highest = std::max(highest, layer->opacity());
    }
    return highest;
}

} // namespace corvalo
