// What a layer row's cell does when used: renaming, thumbnail clicks, the row's popovers and
// its value setters.
#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/LayerPanel/BlendOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/EffectsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerThumbnailMenu.hpp"
#include "CorvaloApp/LayerPanel/LockingOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "CorvaloApp/LayerPanel/RowPopover.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/SelectionFromTransparency.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace corvalo {

namespace {

constexpr Qt::KeyboardModifiers modifierKeys =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Bits outside the four keys, such as the keypad flag, are masked off first. Shift with Control
// matches neither Shift nor Control, so such a click gets past both special cases below.
bool isExactly(Qt::KeyboardModifiers modifiers, Qt::KeyboardModifier key) { return (modifiers & modifierKeys) == key; }

[[noreturn]] void wrongLayerType(int line) {
    qtk::fatalError("LayerTableImageLayerCellView", line, "Wrong layer type.");
}

[[noreturn]] void internalInconsistency(int line) {
    qtk::fatalError("LayerTableImageLayerCellView", line, "Internal inconsistency.");
}

} // namespace

// Called at the end of the constructor, because it uses the widgets built there. The image view
// exists in the content layout and the settings button in the adjustment layout, hence the two
// null tests.
void LayerTableImageLayerCellView::connectControls() {
    if (m_ui.imageView) {
        m_ui.imageView->setAction([this](LayerTableThumbnailView& view) { targetContent(view.clickModifiers()); });
        addMenuItems(*installLayerThumbnailMenu(*m_ui.imageView, m_host));
    }
    m_ui.maskThumbnailView->setAction(
        [this](LayerTableThumbnailView& view) { targetLayerMask(view.clickModifiers()); });
    addMenuItems(*installLayerThumbnailMenu(*m_ui.maskThumbnailView, m_host));
    QObject::connect(m_ui.blendModeButton, &QToolButton::clicked, this,
                     [this] { showBlendingOptionsPopover(m_ui.blendModeButton); });
    QObject::connect(m_ui.lockingOptionsButton, &QToolButton::clicked, this,
                     [this] { showLockingOptions(m_ui.lockingOptionsButton); });
    QObject::connect(m_ui.effectsButton, &QToolButton::clicked, this,
                     [this] { showEffectsPopover(m_ui.effectsButton); });
    if (m_ui.adjustmentLayerSettingsButton) {
        QObject::connect(m_ui.adjustmentLayerSettingsButton, &QToolButton::clicked, this,
                         [this] { showAdjustmentLayerSettings(); });
    }
    // The field reports this on Return and also when it loses the focus, so clicking elsewhere
    // while renaming keeps the typed title.
    QObject::connect(m_ui.textField, &QLineEdit::editingFinished, this, [this] { endEditingTitle(true); });
    m_ui.textField->installEventFilter(this);
}

// ---- Title

void LayerTableImageLayerCellView::updateLayerTitle(const QString& title) {
    if (!m_layer) {
        internalInconsistency(__LINE__);
    }
    m_layer->setTitle(title.toStdString());
}

// Reverses the read-only, mouse and focus settings that the constructor gave the field;
// endEditingTitle puts them back, so that clicks on the title reach the row again. A call while
// already editing is ignored.
void LayerTableImageLayerCellView::beginEditingTitle() {
    if (!m_layer || m_isEditingTitle) {
        return;
    }
    m_isEditingTitle = true;
    QLineEdit& field = *m_ui.textField;
    field.setReadOnly(false);
    field.setAttribute(Qt::WA_TransparentForMouseEvents, false);
    field.setFocusPolicy(Qt::StrongFocus);
    field.setFocus(Qt::MouseFocusReason);
    field.selectAll();
}

void LayerTableImageLayerCellView::endEditingTitle(bool commit) {
    if (!m_isEditingTitle) {
        return;
    }
    // Cleared before clearFocus below, since losing the focus can make the field emit
    // editingFinished, which calls back here with commit true. With the flag still set, an Escape
    // would save the text it was meant to drop.
    m_isEditingTitle = false;
    QLineEdit& field = *m_ui.textField;
    const QString text = field.text();
    field.setReadOnly(true);
    field.setAttribute(Qt::WA_TransparentForMouseEvents);
    field.setFocusPolicy(Qt::NoFocus);
    field.clearFocus();
    // A layer without a title compares as an empty text, so leaving the field blank on it renames
    // nothing.
    const QString current = m_layer && m_layer->title() ? QString::fromStdString(*m_layer->title()) : QString();
    // Committing the title it has is no rename (and no undo step).
    if (commit && m_layer && text != current) {
        updateLayerTitle(text);
    } else {
        field.setText(current);
        field.setCursorPosition(0);
    }
}

// Outside editing the field lets mouse events through, so a double-click on the title arrives at
// the cell. The field's geometry and the event position are both in the cell's coordinates.
void LayerTableImageLayerCellView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_ui.textField->geometry().contains(event->position().toPoint())) {
        event->accept();
        beginEditingTitle();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool LayerTableImageLayerCellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.textField && m_isEditingTitle && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endEditingTitle(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Thumbnails

bool LayerTableImageLayerCellView::targetContentCanvas(Qt::KeyboardModifiers modifiers) {
    // The cast gives null for a missing layer as well as for another layer type, so the page test
    // below covers both, along with a layer that is on no page.
    const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(m_layer);
    const auto page = content ? content->page() : nullptr;
    if (!page) {
        return false;
    }
    // Control alone loads the selection from the canvas and leaves the target as it was. The click
    // counts as handled even when that fails, so targetContent does not take a failed selection
    // for a wrong layer.
    if (isExactly(modifiers, Qt::ControlModifier)) {
        try {
            qik::setSelectionFromTransparency(*page, *content->contentCanvas());
        } catch (...) {
            qik::systemBeep();
        }
        return true;
    }
    // One entry is changed in the settings read for this layer and the whole set is handed back,
    // so the other entries are carried along.
    auto settings = viewSettings(m_host, *content);
    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] =
        std::string(qik::ImageLayer::targetCanvasSelectorContent);
    m_host.setItemViewSettings(content->identifier(), std::move(settings));
    updateFromLayer();
    return true;
}

void LayerTableImageLayerCellView::targetContent(Qt::KeyboardModifiers modifiers) {
    if (!targetContentCanvas(modifiers)) {
        wrongLayerType(__LINE__);
    }
}

// Shift alone switches the mask on or off and Control alone loads the selection from it; both
// return early and leave the target as it was. Other clicks make the mask the target canvas. A
// layer without a page is fatal, while one without a mask is quietly ignored.
void LayerTableImageLayerCellView::targetLayerMask(Qt::KeyboardModifiers modifiers) {
    const auto page = m_layer ? m_layer->page() : nullptr;
    if (!page) {
        wrongLayerType(__LINE__);
    }
    if (!m_layer->hasLayerMask()) {
        return;
    }
    const auto mask = m_layer->layerMask();
    CommandContext* commands = m_host.documentCommands();
    if (isExactly(modifiers, Qt::ShiftModifier)) {
        m_layer->setMaskTurnedOn(!m_layer->isMaskTurnedOn());
        // A switched-off mask is no longer what the canvas shows on its own.
        if (!m_layer->isMaskTurnedOn() && commands && commands->focusedCanvas() == mask) {
            commands->toggleFocus(mask);
        }
        return;
    }
    if (isExactly(modifiers, Qt::ControlModifier)) {
        try {
            qik::setSelectionFromTransparency(*page, *mask);
        } catch (...) {
            qik::systemBeep();
        }
        return;
    }
    auto settings = viewSettings(m_host, *m_layer);
    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] =
        std::string(qik::ImageLayer::targetCanvasSelectorMask);
    m_host.setItemViewSettings(m_layer->identifier(), std::move(settings));
    // Comes after the target is set, so the mask is already the target when its focus is toggled.
    // Without a command context an error is presented, but the targeting stands.
    if (isExactlyOption(modifiers & modifierKeys)) {
        if (commands) {
            commands->toggleFocus(mask);
        } else {
            m_host.presentError(m_host.internalInconsistencyError());
        }
    }
    updateFromLayer();
}

// The test calls targetContentCanvas for its effect too: the content becomes the target before the
// settings open, or with Control alone the selection is loaded from it. A canvas that is no fill
// leads to a presented error after that has happened.
void LayerTableImageLayerCellView::showCanvasProperties(Qt::KeyboardModifiers modifiers) {
    const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(m_layer);
    if (!content || !targetContentCanvas(modifiers)) {
        internalInconsistency(__LINE__);
    }
    const auto fill = std::dynamic_pointer_cast<qik::FillCanvas>(content->contentCanvas());
    CommandContext* commands = m_host.documentCommands();
    if (!fill || !commands) {
        m_host.presentError(m_host.internalInconsistencyError());
        return;
    }
    commands->showFillLayerSettings(fill);
}

void LayerTableImageLayerCellView::showAdjustmentLayerSettings() {
    const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(m_layer);
    if (!adjustment) {
        internalInconsistency(__LINE__);
    }
    if (CommandContext* commands = m_host.documentCommands()) {
        commands->showAdjustmentLayerSettings(adjustment);
    } else {
        m_host.presentError(m_host.internalInconsistencyError());
    }
}

// ---- The thumbnails' menus

// The layer's own items come with the menu's rows; the fill settings item is the cell's
// settings button's, shown for a fill layer.
void LayerTableImageLayerCellView::addMenuItems(QMenu& menu) {
    QAction* settings = menu.addAction(
        QString::fromStdString(fnd::localizedString("Fill Settings...", "Show fill layer settings context menu item")));
    settings->setObjectName("showCanvasProperties");
    QPointer<LayerTableImageLayerCellView> guard(this);
    QObject::connect(settings, &QAction::triggered, this, [guard] {
        if (guard) {
            guard->showCanvasPropertiesFromMenu();
        }
    });
    // After the thumbnail's own validation, which connected first.
    QObject::connect(&menu, &QMenu::aboutToShow, this, [this, settings] {
        const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(m_layer);
        settings->setVisible(content && std::dynamic_pointer_cast<qik::FillCanvas>(content->contentCanvas()));
        // Set after the earlier handler has run, so the item is enabled whenever it is shown,
        // whatever that handler did to it.
        settings->setEnabled(true);
    });
}

void LayerTableImageLayerCellView::showCanvasPropertiesFromMenu() {
    // The modifiers held as the item was chosen.
    showCanvasProperties(QGuiApplication::keyboardModifiers());
}

// ---- Popovers

void LayerTableImageLayerCellView::showOptionsPopover(QPointer<QWidget>& slot, QWidget* content, QWidget* sender,
                                                      int edge) {
    QWidget& anchor = sender ? *sender : static_cast<QWidget&>(*this);
    // Filled before the refresh at the end, which keeps a button visible while its slot holds a
    // popover. As a QPointer the slot also turns null by itself if the widget is destroyed.
    slot = content;
    // The popover can close after the row has gone, so the callback checks before it calls.
    QPointer<LayerTableImageLayerCellView> guard(this);
    showPopover(*content, anchor, static_cast<PopoverEdge>(edge), [guard](QWidget& popover) {
        if (guard) {
            guard->popoverDidClose(popover);
        }
    });
    updateFromLayer();
}

// An occupied slot means the popover is open, so a second click opens no other. The controller
// gets its layer before it is shown, and popoverDidClose takes it away again. The three methods
// below follow the same pattern.
void LayerTableImageLayerCellView::showBlendingOptionsPopover(QWidget* sender) {
    if (m_blendingOptionsPopover || !m_layer) {
        return;
    }
    auto* controller = new BlendOptionsViewController();
    controller->setRepresentedObject(m_layer);
    showOptionsPopover(m_blendingOptionsPopover, controller, sender, static_cast<int>(PopoverEdge::below));
}

void LayerTableImageLayerCellView::showLockingOptions(QWidget* sender) {
    if (m_lockingOptionsPopover || !m_layer) {
        return;
    }
    auto* controller = new LockingOptionsViewController();
    controller->setRepresentedObject(m_layer);
    showOptionsPopover(m_lockingOptionsPopover, controller, sender, static_cast<int>(PopoverEdge::above));
}

void LayerTableImageLayerCellView::showLayerMaskOptionsPopover(QWidget* sender) {
    if (m_layerMaskOptionsPopover || !m_layer) {
        return;
    }
    auto* controller = new LayerMaskOptionsViewController();
    controller->setRepresentedObject(m_layer);
    showOptionsPopover(m_layerMaskOptionsPopover, controller, sender, static_cast<int>(PopoverEdge::above));
}

void LayerTableImageLayerCellView::showEffectsPopover(QWidget* sender) {
    if (m_effectsPopover || !m_layer) {
        return;
    }
    auto* controller = new EffectsViewController();
    controller->setRepresentedObject(m_layer);
    showOptionsPopover(m_effectsPopover, controller, sender, static_cast<int>(PopoverEdge::below));
}

// A click from the mask thumbnail opens its options; one from the image thumbnail leads to a
// refresh and nothing else.
void LayerTableImageLayerCellView::disclosureButtonClicked(LayerTableThumbnailView& sender) {
    if (&sender == m_ui.maskThumbnailView) {
        showLayerMaskOptionsPopover(sender.disclosureButton() ? static_cast<QWidget*>(sender.disclosureButton())
                                                              : &sender);
    }
    updateFromLayer();
}

void LayerTableImageLayerCellView::popoverDidClose(QWidget& popover) {
    // The controllers stop following the layer.
    if (auto* blending = dynamic_cast<BlendOptionsViewController*>(&popover)) {
        blending->setRepresentedObject(nullptr);
    } else if (auto* locking = dynamic_cast<LockingOptionsViewController*>(&popover)) {
        locking->setRepresentedObject(nullptr);
    } else if (auto* mask = dynamic_cast<LayerMaskOptionsViewController*>(&popover)) {
        mask->setRepresentedObject(nullptr);
    } else if (auto* effects = dynamic_cast<EffectsViewController*>(&popover)) {
        effects->setRepresentedObject(nullptr);
    }
    // Slots are matched by address, so closing one popover leaves the slots of the others filled.
    for (QPointer<QWidget>* slot :
         {&m_lockingOptionsPopover, &m_blendingOptionsPopover, &m_layerMaskOptionsPopover, &m_effectsPopover}) {
        if (slot->data() == &popover) {
            *slot = nullptr;
        }
    }
    // Comes after the slots are cleared, so that a button kept visible for its open popover can
    // hide again.
    updateFromLayer();
}

// ---- Values

void LayerTableImageLayerCellView::updateOpacity(double value) {
    // The value is a fraction: below 1.0 the row shows it as a percentage, for example 0.5 as 50%.
    // Nothing is redrawn here; the cell observes the layer's opacity notification for that.
    if (!m_layer) {
        internalInconsistency(__LINE__);
    }
    m_layer->setOpacity(value);
}

void LayerTableImageLayerCellView::updateFillOpacity(double value) {
    if (!m_layer) {
        internalInconsistency(__LINE__);
    }
    m_layer->setFillOpacity(value);
}

// Density and feather belong to the mask, so this and the next two setters are meant for a layer
// that has one.
void LayerTableImageLayerCellView::updateDensity(double value) {
    if (!m_layer) {
        internalInconsistency(__LINE__);
    }
    m_layer->layerMask()->setDensity(value);
}

void LayerTableImageLayerCellView::updateFeather(double value) {
    if (!m_layer) {
        internalInconsistency(__LINE__);
    }
    m_layer->layerMask()->setFeather(value);
}

// Takes a slider position, not a feather amount. The minimum, centre and maximum are those of the
// mask options controller's slider.
void LayerTableImageLayerCellView::updateFeatherFromSlider(double position) {
    updateFeather(qtk::ui::centeredValue(position, LayerMaskOptionsViewController::featherSliderMinimum,
                                         LayerMaskOptionsViewController::featherSliderCenter,
                                         LayerMaskOptionsViewController::featherSliderMaximum));
}

} // namespace corvalo
