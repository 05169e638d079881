/*
 * Runs the modal window in which one filter is edited in place. The constructor builds the frame
 * of controls without a filter; loadWindow then adds the filter's pane, hides what the filter does
 * not support and fits the window, so setFilter has to come in between. Buttons and menu items
 * lead to handlers that write straight into the filter, after which showBlendMode brings the blend
 * button and check marks back in line with it. Preset items carry only an index, which applyPreset
 * looks up in a freshly fetched list.
 */
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"

#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {
namespace {

QString filterDialogText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

FilterDialogController::FilterDialogController(QWidget* parent)
    : FilterDialogController(qtk::PresetManager::sharedPresetManager(), nullptr, parent) {}

// A null bundle is replaced by frameworkBundle(), which gives no null, so the preset lookups may
// dereference m_bundle unchecked. The preview's callbacks read m_filter at each call, so the
// filter can be set after construction; while there is none, the getter yields nullopt and nothing
// is previewed.
FilterDialogController::FilterDialogController(qtk::PresetManager& store, std::shared_ptr<const fnd::Bundle> bundle,
                                               QWidget* parent)
    : QDialog(parent), m_store(store), m_bundle(bundle ? std::move(bundle) : frameworkBundle()),
      m_blendModePreview([this] { return m_filter ? std::optional(m_filter->blendMode()) : std::nullopt; },
                         [this](qic::BlendMode mode) {
                             if (m_filter) {
                                 m_filter->setBlendMode(mode);
                             }
                         },
                         [this] { return pageUndoManager(); }) {
    setObjectName("FilterDialog");
    setModal(true);
    buildControls();
}

// The opener may have registered this dialog as an observer; the center must not call it once it
// is gone.
FilterDialogController::~FilterDialogController() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

void FilterDialogController::buildControls() {
    auto* column = new QVBoxLayout(this);
    // The window cannot be made smaller than its contents need, and the layout keeps that minimum
    // up to date as rows come and go.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto* top = new QHBoxLayout;
    auto* presets = new QToolButton(this);
    presets->setObjectName("presetsPopupButton");
    presets->setText(filterDialogText("Presets"));
    presets->setPopupMode(QToolButton::InstantPopup);
    auto* presetsMenu = new QMenu(presets);
    // fillPresetsMenu keeps the first three items by position and enables the third only when
    // custom presets exist. The heading, Save and Manage must therefore stay in this order, with
    // nothing put before them.
    presetsMenu->addAction(filterDialogText("Presets"))->setEnabled(false);
    connect(presetsMenu->addAction(filterDialogText("Save Preset…")), &QAction::triggered, this,
            [this] { newPreset(); });
    connect(presetsMenu->addAction(filterDialogText("Manage Presets…")), &QAction::triggered, this,
            [this] { managePresets(); });
    presets->setMenu(presetsMenu);
    top->addWidget(presets);
    top->addStretch(1);
    top->addWidget(new QLabel(filterDialogText("Blend Mode:"), this));
    auto* blend = new QToolButton(this);
    blend->setObjectName("blendModePopupButton");
    blend->setPopupMode(QToolButton::InstantPopup);
    auto* blendMenu = new QMenu(blend);
    fillBlendModeMenu(*blendMenu);
    for (QAction* item : blendMenu->actions()) {
        if (!item->isSeparator()) {
            connect(item, &QAction::triggered, this, [this, item] { selectBlendMode(item); });
        }
    }
    blend->setMenu(blendMenu);
    top->addWidget(blend);
    column->addLayout(top);

    // Holds an empty layout until loadWindow puts the filter's pane in it; the stretch of 1 gives
    // the pane any spare height.
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName("placeholderView");
    auto* pinned = new QVBoxLayout(placeholder);
    pinned->setContentsMargins(0, 0, 0, 0);
    column->addWidget(placeholder, 1);

    auto* buttons = new QHBoxLayout;
    auto* resetButton = new QPushButton(filterDialogText("Reset"), this);
    resetButton->setObjectName("resetButton");
    // An auto-default button becomes the default while it has the focus. Switched off here and on
    // Cancel, so that Return keeps meaning OK.
    resetButton->setAutoDefault(false);
    connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
    auto* cancel = new QPushButton(filterDialogText("Cancel"), this);
    cancel->setObjectName("cancelButton");
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(filterDialogText("OK"), this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { closeModalFilterDialog(cancelTag); });
    connect(ok, &QPushButton::clicked, this, [this] { closeModalFilterDialog(okTag); });
    buttons->addWidget(resetButton);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    // The values follow the order in which Ui declares its fields. The last three share one type,
    // so swapping them would still compile and mix up the buttons.
    m_ui = Ui{presets, blend, placeholder, resetButton, cancel, ok};
    m_ui.presetsMenu = presetsMenu;
    m_ui.blendModeMenu = blendMenu;
}

void FilterDialogController::loadWindow() {
    if (m_loaded) {
        return;
    }
    if (!m_filter) {
        QTK_FATAL("Fatal error");
    }
    m_loaded = true;
    // Taken before the pane goes in, since adjustSize changes the geometry and the old bottom edge
    // is needed below.
    const QRect before = geometry();
    if (!m_filter->hasPresets()) {
        m_ui.presetsPopupButton->hide();
    }
    if (!m_filter->supportsReplaceBlendMode()) {
        if (QAction* replace = blendModeItem(*m_ui.blendModeMenu, qic::BlendMode::replace)) {
            replace->setVisible(false);
        }
    }
    m_filterViewController = makeViewController(m_filter);
    if (!m_filterViewController) {
        QTK_FATAL("Fatal error");
    }
    QWidget* paneView = m_filterViewController->view();
    paneView->setObjectName("filterView");
    m_ui.placeholderView->layout()->addWidget(paneView);
    // Makes the layout take in the new pane now, so that adjustSize works from its real size.
    layout()->activate();
    adjustSize();
    if (!m_filter->hasResetButton()) {
        m_ui.resetButton->hide();
    }
    // The bottom edge stays where it was; the pane's height moves the top, though never off
    // the screen's available area (a window never placed would otherwise rise above it).
    const QSize size = this->size();
    // With the top at 100 and a height of 200 the bottom is at 300; a fitted height of 500 gives a
    // top of -200, which the clamp below moves to the top of the available area.
    QRect placed(before.left(), before.top() + before.height() - size.height(), size.width(), size.height());
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        // QRect::right() is the last column inside, hence the + 1. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp does not allow: a window wider
        // than the area starts at its left edge.
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    setGeometry(placed);
    // Lets event() ignore layout requests that leave the height hint as it is now.
    m_fittedHintHeight = layout()->sizeHint().height();
    setWindowTitle(QString::fromStdString(m_filter->localizedName()));
    // The watcher is a child of the menu and is deleted with it. As the window loads once, there
    // is just one.
    new MenuHighlightWatcher(
        *m_ui.blendModeMenu, [this](QAction* item) { menuWillHighlight(m_ui.blendModeMenu, item); },
        [this] { menuDidClose(m_ui.blendModeMenu); });
    rebuildPresetsMenu();
    showBlendMode();
}

bool FilterDialogController::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && m_loaded && layout()) {
        // Rows the pane shows or hides change the window's height by as much: hidden rows
        // leave no gap. The layout may have grown the window on its way there (rows shown
        // before others were hidden), so the height is set, not adjusted.
        const int hint = layout()->sizeHint().height();
        // Only a changed hint sets the height, so a height the user dragged survives other layout
        // requests. If hidden rows take the hint from 420 to 360, the window becomes 360 high, or
        // minimumHeight() if that is more. The new hint is stored before the resize, so that
        // requests caused by it find nothing to do.
        if (hint != m_fittedHintHeight) {
            m_fittedHintHeight = hint;
            resize(width(), std::max(hint, minimumHeight()));
        }
    }
    return handled;
}

int FilterDialogController::exec() {
    loadWindow();
    // Escape ends the loop through QDialog::reject, whose code 0 equals cancelTag, so callers see
    // it as Cancel.
    return QDialog::exec();
}

void FilterDialogController::closeModalFilterDialog(int tag) { done(tag); }

void FilterDialogController::reset() {
    if (!m_filter) {
        systemBeep();
        return;
    }
    m_filter->reset();
    showBlendMode();
}

// Null without a filter or a page. Asked for anew at each preview step, so it follows the filter's
// current page.
fnd::UndoManager* FilterDialogController::pageUndoManager() const {
    const auto page = m_filter ? m_filter->page() : nullptr;
    return page ? page->undoManager() : nullptr;
}

void FilterDialogController::rebuildPresetsMenu() {
    if (!m_filter || !m_ui.presetsMenu || !m_filter->hasPresets()) {
        return;
    }
    // Built-in and custom items are both numbered from 0, so the callback goes by the item's kind
    // to know which list its index belongs to.
    const std::string identifier = m_filter->presetIdentifier();
    fillPresetsMenu(
        *m_ui.presetsMenu, m_store.builtinPresetsForIdentifier(identifier, *m_bundle),
        m_store.customPresetsForIdentifier(identifier), [](const qtk::Preset& preset) { return preset.name(); },
        [this](QAction* item) {
            if (presetItemKind(item) == PresetItemKind::builtin) {
                selectBuiltinPreset(item);
            } else {
                selectCustomPreset(item);
            }
        });
}

void FilterDialogController::presetsDidChange() { rebuildPresetsMenu(); }

void FilterDialogController::newPreset() {
    if (m_filter) {
        m_store.savePreset(presetToSave(m_filter->presetProperties(true)), m_filter->presetIdentifier(), window());
    }
}

void FilterDialogController::managePresets() {
    if (m_filter) {
        m_store.managePresets(m_filter->presetIdentifier(), window());
    }
}

// The item's data is an index into the list fetched here, which may have become shorter since the
// menu was filled. An index out of range, such as 3 with three presets, changes nothing.
void FilterDialogController::applyPreset(bool builtin, const QAction* item) {
    if (!m_filter || !item) {
        return;
    }
    const std::string identifier = m_filter->presetIdentifier();
    const auto presets = builtin ? m_store.builtinPresetsForIdentifier(identifier, *m_bundle)
                                 : m_store.customPresetsForIdentifier(identifier);
    const int tag = item->data().toInt();
    if (tag < 0 || static_cast<std::size_t>(tag) >= presets.size()) {
        return;
    }
    try {
        m_filter->setPresetProperties(presets[static_cast<std::size_t>(tag)]->settings());
    } catch (...) {
        // The filter keeps what was applied before the fault.
    }
    // Also reached after a fault, because the settings applied up to then may include the blend
    // mode.
    showBlendMode();
}

void FilterDialogController::selectBuiltinPreset(QAction* item) { applyPreset(true, item); }

void FilterDialogController::selectCustomPreset(QAction* item) { applyPreset(false, item); }

void FilterDialogController::selectBlendMode(QAction* item) {
    // The highlight's restore comes first, so that it cannot undo the choice.
    if (const auto mode = blendModeOfItem(item)) {
        m_blendModePreview.choose(*mode);
    } else {
        m_blendModePreview.end();
    }
    // Triggering a checkable item toggles its mark, so choosing the mode already in force would
    // leave it unchecked without this.
    showBlendMode();
}

// A null item means the pointer left the items, and previewItem then restores the saved mode.
void FilterDialogController::menuWillHighlight(QMenu* menu, QAction* item) {
    if (menu && menu == m_ui.blendModeMenu && m_filter) {
        m_blendModePreview.previewItem(item);
    }
}

// Closing and choosing may arrive in either order: whichever comes first restores the mode, and
// the other finds nothing saved.
void FilterDialogController::menuDidClose(QMenu* menu) {
    if (menu && menu == m_ui.blendModeMenu) {
        m_blendModePreview.end();
    }
}

// A mode that has no item leaves every item unchecked and the button's old text in place.
void FilterDialogController::showBlendMode() {
    if (!m_filter || !m_ui.blendModeMenu) {
        return;
    }
    QAction* current = blendModeItem(*m_ui.blendModeMenu, m_filter->blendMode());
    for (QAction* item : m_ui.blendModeMenu->actions()) {
        item->setChecked(item == current);
    }
    if (current) {
        m_ui.blendModePopupButton->setText(current->text());
    }
}

} // namespace qik::ui
