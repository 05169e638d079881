/*
 * Edits the opacity, fill opacity and blend mode of one layer and keeps the controls in step with
 * it. A control writes to the layer, the layer's notifications come back through queueUpdate, and
 * updateControls then reloads the controls from the layer. m_isUpdatingControls keeps that reload
 * from being taken for user input. Blend modes go through m_preview, which shows the highlighted
 * mode on the layer until it is chosen or the preview ends. The preview works on whatever m_layer
 * holds, so it has to end before the layer changes.
 */
#include "CorvaloApp/LayerPanel/BlendOptionsViewController.hpp"

#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include <QActionGroup>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace corvalo {

namespace {

// The offered modes by family; none marks a separator.
constexpr std::optional<qic::BlendMode> menuModes[] = {
    qic::BlendMode::passThrough,
    qic::BlendMode::normal,
    qic::BlendMode::dissolve,
    std::nullopt,
    qic::BlendMode::darken,
    qic::BlendMode::multiply,
    qic::BlendMode::colorBurn,
    qic::BlendMode::linearBurn,
    qic::BlendMode::darkerColor,
    std::nullopt,
    qic::BlendMode::lighten,
    qic::BlendMode::screen,
    qic::BlendMode::colorDodge,
    qic::BlendMode::linearDodge,
    qic::BlendMode::lighterColor,
    std::nullopt,
    qic::BlendMode::overlay,
    qic::BlendMode::softLight,
    qic::BlendMode::hardLight,
    qic::BlendMode::vividLight,
    qic::BlendMode::linearLight,
    qic::BlendMode::pinLight,
    qic::BlendMode::hardMix,
    std::nullopt,
    qic::BlendMode::difference,
    qic::BlendMode::exclusion,
    qic::BlendMode::subtract,
    qic::BlendMode::divide,
    std::nullopt,
    qic::BlendMode::hue,
    qic::BlendMode::saturation,
    qic::BlendMode::color,
    qic::BlendMode::luminosity,
};

QSlider* makeSlider(QWidget* parent, const char* name) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // The slider counts whole steps; dividing by sliderSteps gives the layer's value between 0 and
    // 1.
    slider->setRange(0, BlendOptionsViewController::sliderSteps);
    slider->setMinimumWidth(160);
    return slider;
}

QLineEdit* makeField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(56);
    return field;
}

} // namespace

// Turns typed text into a fraction: "50 %" becomes "50" and then 0.5. The range is not checked, so
// "150" gives 1.5. Text that is not a number gives none.
std::optional<double> parsedPercentage(const QString& text) {
    QString number = text.trimmed();
    number.remove(QLocale().percent());
    number.remove(QLatin1Char('%'));
    // Trimmed again, because removing the sign can leave the space that stood before it.
    number = number.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(number, &ok);
    if (!ok) {
        // The locale is tried first, so "12,5" works where the comma is the decimal sign. This
        // second attempt accepts "12.5" where the locale refuses it.
        value = number.toDouble(&ok);
    }
    // The parser can accept words such as "inf" and "nan", which must not reach the layer.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value / 100;
}

// The three callbacks look at m_layer when they are called, so the preview follows
// setRepresentedObject without being rebuilt. Without a layer there is no mode to read, nothing is
// written and there is no undo manager.
BlendOptionsViewController::BlendOptionsViewController(QWidget* parent)
    : QWidget(parent), m_preview([this] { return m_layer ? std::optional(m_layer->blendMode()) : std::nullopt; },
                                 [this](qic::BlendMode mode) {
                                     if (m_layer) {
                                         m_layer->setBlendMode(mode);
                                     }
                                 },
                                 [this]() -> fnd::UndoManager* {
                                     const auto page = m_layer ? m_layer->page() : nullptr;
                                     return page ? page->undoManager() : nullptr;
                                 }) {
    setObjectName("BlendOptionsViewController");
    auto* form = new QFormLayout(this);
    const auto text = [](std::string_view key, std::string_view comment) {
        return QString::fromStdString(fnd::localizedString(key, comment));
    };
    // Builds one row and fills the slider and field pointers passed by reference. The update
    // method is a parameter, so opacity and fill opacity share the same wiring.
    const auto valueRow = [&](QString label, QSlider*& slider, QLineEdit*& field, const char* sliderName,
                              const char* fieldName, void (BlendOptionsViewController::*update)(double)) {
        auto* line = new QHBoxLayout();
        slider = makeSlider(this, sliderName);
        field = makeField(this, fieldName);
        line->addWidget(slider, 1);
        line->addWidget(field);
        form->addRow(label, line);
        // The undo target is asked for through a function because the layer can change during the
        // controller's life; without a layer the target is empty.
        qik::ui::groupSliderDragsIntoOneUndoStep(*slider, [this] {
            return m_layer ? qik::ui::SliderDragUndoTarget{m_layer->undoManager(), m_layer}
                           : qik::ui::SliderDragUndoTarget{};
        });
        QObject::connect(slider, &QSlider::valueChanged, this, [this, update](int value) {
            // updateControls moves the slider too, which also emits valueChanged. Without this
            // test a layer value between two steps would be overwritten by the rounded one.
            if (!m_isUpdatingControls) {
                (this->*update)(static_cast<double>(value) / sliderSteps);
            }
        });
        QLineEdit* sender = field;
        QObject::connect(field, &QLineEdit::editingFinished, this, [this, sender, update] {
            // Text that cannot be parsed changes nothing, and the update queued below puts the
            // layer's value back into the field.
            if (const auto value = parsedPercentage(sender->text())) {
                (this->*update)(*value);
            }
            // A value the layer clamped, or left unchanged, shows as the layer holds it.
            queueUpdate();
        });
    };
    valueRow(text("Opacity:", "Blending options label"), m_ui.opacitySlider, m_ui.opacityTextField, "opacitySlider",
             "opacityTextField", &BlendOptionsViewController::updateOpacity);

    m_ui.blendModePopupButton = new QToolButton(this);
    m_ui.blendModePopupButton->setObjectName("blendModePopupButton");
    m_ui.blendModePopupButton->setPopupMode(QToolButton::InstantPopup);
    m_ui.blendModePopupButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_ui.blendModePopupButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ui.blendModeMenu = new QMenu(m_ui.blendModePopupButton);
    m_ui.blendModeMenu->setObjectName("blendModeMenu");
    // An action group is exclusive by default, so checking one mode unchecks the others across the
    // separators.
    auto* group = new QActionGroup(m_ui.blendModeMenu);
    for (const auto& mode : menuModes) {
        if (!mode) {
            m_ui.blendModeMenu->addSeparator();
            continue;
        }
        QAction* item = m_ui.blendModeMenu->addAction(QString::fromStdString(qic::localizedName(*mode)));
        item->setCheckable(true);
        // The raw value identifies the item later: updateControls compares it with the layer's
        // mode, and the triggered handler turns it back into a mode.
        item->setData(QVariant::fromValue(qic::rawValue(*mode)));
        group->addAction(item);
    }
    m_ui.blendModePopupButton->setMenu(m_ui.blendModeMenu);
    form->addRow(text("Blend Mode:", "Blending options label"), m_ui.blendModePopupButton);
    // Off the items (onto a separator, or out of the menu) the earlier mode shows again while
    // the menu stays open.
    m_highlightWatcher = new qik::ui::MenuHighlightWatcher(
        *m_ui.blendModeMenu, [this](QAction* item) { m_preview.previewItem(item); }, [this] { m_preview.end(); });
    QObject::connect(m_ui.blendModeMenu, &QMenu::triggered, this, [this](QAction* item) {
        if (const auto mode = qic::blendMode(item->data().toLongLong())) {
            selectBlendMode(*mode);
        }
    });

    valueRow(text("Fill:", "Blending options label"), m_ui.fillOpacitySlider, m_ui.fillOpacityTextField,
             "fillOpacitySlider", "fillOpacityTextField", &BlendOptionsViewController::updateFillOpacity);
}

BlendOptionsViewController::~BlendOptionsViewController() {
    // The controls go after this part of the controller, and a field that loses the focus
    // or a menu that hides on the way must not call back into it.
    for (QObject* child : findChildren<QObject*>()) {
        // Cuts all connections from the child to this object, including the lambdas, which were
        // connected with this object as their context.
        QObject::disconnect(child, nullptr, this, nullptr);
    }
    // The watcher's callbacks use m_preview, a member that is already gone when the base class
    // deletes the menu, so the watcher has to go first.
    delete m_highlightWatcher;
    // A preview never outlives the popover.
    stopObserving();
    // Ended after the observers are removed, so that the mode it puts back does not queue another
    // update on a controller that is going away.
    m_preview.end();
}

void BlendOptionsViewController::stopObserving() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
    // Emptied so that a second call, as from the destructor after a layer change, has nothing left
    // to remove.
    m_observations.clear();
}

void BlendOptionsViewController::setRepresentedObject(const std::shared_ptr<qik::ImageLayer>& layer) {
    // Must come before m_layer is replaced: the preview writes through m_layer, so ending it later
    // would put the old layer's mode onto the new one.
    m_preview.end();
    stopObserving();
    m_layer = layer;
    if (layer) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const auto name :
             {qik::ImageLayer::opacityDidChangeNotification, qik::ImageLayer::fillOpacityDidChangeNotification,
              qik::ImageLayer::blendModeDidChangeNotification}) {
            // Bound to this layer's notification object, so changes to other layers do not refresh
            // the controls.
            m_observations.push_back(center.addObserver(
                name, layer->notificationObject(), [this](const fnd::Notification&) { queueUpdate(); }, this));
        }
    }
    updateControls();
}

// Delays the refresh to a later turn of the event loop, so that a control is not rewritten from
// within its own signal. Several queued refreshes do no harm, since each reads the layer's current
// state. The guard covers a controller destroyed in the meantime.
void BlendOptionsViewController::queueUpdate() {
    QPointer<BlendOptionsViewController> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (guard) {
                guard->updateControls();
            }
        },
        Qt::QueuedConnection);
}

void BlendOptionsViewController::updateControls() {
    // Without a layer the controls stay as they are.
    if (!m_layer) {
        return;
    }
    m_isUpdatingControls = true;
    const bool editable = !m_layer->locks().contains(qik::EditingLocks::editingLocked);
    const auto setValue = [&](QSlider& slider, QLineEdit& field, double value) {
        // Rounds to the nearest step. With 100 steps, 0.29 times 100 comes out just below 29, and
        // a plain cast would show 28.
        slider.setValue(static_cast<int>(std::lround(value * sliderSteps)));
        slider.setEnabled(editable);
        // setText does not emit editingFinished, so this does not write the value back to the
        // layer.
        field.setText(localizedPercentage(value));
        field.setEnabled(editable);
    };
    setValue(*m_ui.opacitySlider, *m_ui.opacityTextField, m_layer->opacity());
    setValue(*m_ui.fillOpacitySlider, *m_ui.fillOpacityTextField, m_layer->fillOpacity());
    const bool isGroup = dynamic_cast<const qik::GroupLayer*>(m_layer.get()) != nullptr;
    const auto current = qic::rawValue(m_layer->blendMode());
    for (QAction* item : m_ui.blendModeMenu->actions()) {
        if (item->isSeparator()) {
            continue;
        }
        const auto tag = item->data().toLongLong();
        // Pass-through is offered for group layers only; the item is hidden rather than removed
        // because the same menu serves the next layer.
        if (tag == qic::rawValue(qic::BlendMode::passThrough)) {
            item->setVisible(isGroup);
        }
        // setChecked does not emit triggered, so marking the current mode does not count as
        // choosing it.
        item->setChecked(tag == current);
    }
    m_ui.blendModePopupButton->setText(QString::fromStdString(qic::localizedName(m_layer->blendMode())));
    m_ui.blendModePopupButton->setEnabled(editable);
    // Cleared only after both sliders are set, as each of them can emit valueChanged.
    m_isUpdatingControls = false;
}

// Serves both the slider and the field, with the value as a fraction rather than a percentage.
void BlendOptionsViewController::updateOpacity(double value) {
    if (m_layer) {
        m_layer->setOpacity(value);
    }
}

void BlendOptionsViewController::updateFillOpacity(double value) {
    if (m_layer) {
        m_layer->setFillOpacity(value);
    }
}

// The highlighted mode may already be on the layer as a preview, so the choice is handed to
// m_preview instead of being set on the layer directly.
void BlendOptionsViewController::selectBlendMode(qic::BlendMode mode) { m_preview.choose(mode); }

} // namespace corvalo
