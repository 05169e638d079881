/*
 * Runs the filter tool's options pane: presets menu, the filter's own settings, blend mode and
 * opacity. loadView builds the common controls, then viewDidLoad puts the filter's pane into the
 * placeholder and attaches the menu watchers, so the filter must be set before the view loads.
 * Edits go to the filter, and the controls are refreshed from it, also when its blending
 * notification arrives. Browsing a menu changes the filter for the moment with undo registration
 * off; a choice or the menu's closing first puts back what was there before.
 */
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"
#include "QuorvinImageKit/UI/Filters/PaneRows.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <map>

namespace qik::ui {
namespace {

// A function-local static, so a pane can be registered during static initialization whatever the
// order of the files.
std::map<std::string, ImageFilterPaneFactory, std::less<>>& imageFilterPanes() {
    static std::map<std::string, ImageFilterPaneFactory, std::less<>> panes;
    return panes;
}

QString filterToolViewControllerText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

void registerImageFilterPane(std::string name, ImageFilterPaneFactory factory) {
    // A second registration under the same name replaces the first.
    imageFilterPanes().insert_or_assign(std::move(name), std::move(factory));
}

ImageFilterPane makeImageFilterPane(const std::shared_ptr<Filter>& filter) {
    if (!filter) {
        return {};
    }
    const auto it = imageFilterPanes().find(filter->name());
    // No entry and an entry with an empty factory both give an empty pane, which viewDidLoad
    // treats as fatal.
    return it != imageFilterPanes().end() && it->second ? it->second(filter) : ImageFilterPane{};
}

FilterToolViewController::FilterToolViewController(const std::shared_ptr<FilterTool>& tool)
    : FilterToolViewController(tool, qtk::PresetManager::sharedPresetManager(), nullptr) {}

// The preview's three functions look the filter up when they are called, so they follow a later
// setFilter. A null bundle means the framework's, chosen in bundle().
FilterToolViewController::FilterToolViewController(const std::shared_ptr<FilterTool>& tool, qtk::PresetManager& store,
                                                   std::shared_ptr<const fnd::Bundle> bundle)
    : ToolViewController(tool, store), m_bundle(std::move(bundle)),
      m_blendModePreview(
          [this] {
              const auto f = filter();
              return f ? std::optional(f->blendMode()) : std::nullopt;
          },
          [this](qic::BlendMode mode) {
              if (const auto f = filter()) {
                  f->setBlendMode(mode);
              }
          },
          [this] { return pageUndoManager(); }) {
    if (!tool) {
        QTK_FATAL("FilterToolViewController: the tool must be a FilterTool");
    }
    // Only stored here; the blending observation starts with setFilter, which the factory in
    // installFilterToolPanels calls right after construction.
    m_filter = tool->filter();
}

FilterToolViewController::~FilterToolViewController() {
    if (m_blendingObservation.isValid()) {
        // The observer's function holds a bare `this`, so it must not stay registered once this
        // object is gone.
        fnd::NotificationCenter::defaultCenter().removeObserver(m_blendingObservation);
    }
}

void FilterToolViewController::setFilter(const std::shared_ptr<Filter>& filter) {
    // The old filter's observation goes first, or its changes would go on refreshing controls that
    // show another filter. A null filter leaves nothing observed.
    if (m_blendingObservation.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_blendingObservation);
        m_blendingObservation = {};
    }
    m_filter = filter;
    if (const void* sender = static_cast<const void*>(filter.get())) {
        m_blendingObservation = fnd::NotificationCenter::defaultCenter().addObserver(
            Filter::blendingDidChangeNotification, sender,
            [this](const fnd::Notification&) { filterBlendingDidChange(); }, this);
    }
}

std::shared_ptr<const fnd::Bundle> FilterToolViewController::bundle() const {
    return m_bundle ? m_bundle : qik::ui::frameworkBundle();
}

fnd::UndoManager* FilterToolViewController::pageUndoManager() const {
    const auto f = filter();
    const auto page = f ? f->page() : nullptr;
    return page ? page->undoManager() : nullptr;
}

QWidget* FilterToolViewController::loadView() {
    auto* panel = new QWidget;
    panel->setObjectName(objectName());
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);

    auto* header = new QHBoxLayout;
    auto* indicator = new ToolTargetIndicatorView(panel);
    indicator->setFixedSize(32, 32);
    indicator->setToolTip(filterToolViewControllerText("The layer or channel the tool works on"));
    header->addWidget(indicator);
    header->addStretch(1);
    auto* presets = new QToolButton(panel);
    presets->setObjectName("presetsPopupButton");
    presets->setText(filterToolViewControllerText("Presets"));
    presets->setPopupMode(QToolButton::InstantPopup);
    auto* presetsMenu = new QMenu(presets);
    // The title, save and manage items must come first and in this order: fillPresetsMenu keeps
    // the first three items and rebuilds what follows.
    presetsMenu->addAction(filterToolViewControllerText("Presets"))->setEnabled(false);
    connect(presetsMenu->addAction(filterToolViewControllerText("Save Preset…")), &QAction::triggered, this,
            [this] { newPreset(); });
    connect(presetsMenu->addAction(filterToolViewControllerText("Manage Presets…")), &QAction::triggered, this,
            [this] { managePresets(); });
    presets->setMenu(presetsMenu);
    header->addWidget(presets);
    column->addLayout(header);

    // Holds the place of the filter's own pane between the header and the blending rows;
    // viewDidLoad fills it.
    auto* placeholder = new QWidget(panel);
    placeholder->setObjectName("placeholderView");
    auto* pinned = new QVBoxLayout(placeholder);
    pinned->setContentsMargins(0, 0, 0, 0);
    column->addWidget(placeholder);

    // Passing the column's current count as the index appends the row at the end; the opacity row
    // does the same.
    const BlendModeRow blendRow = insertBlendModeRow(*column, column->count(), panel);
    QToolButton* blend = blendRow.button;
    QMenu* blendMenu = blendRow.menu;
    for (QAction* item : blendMenu->actions()) {
        if (!item->isSeparator()) {
            connect(item, &QAction::triggered, this, [this, item] { selectBlendMode(item); });
        }
    }

    const OpacityRow opacity = insertOpacityRow(
        *column, column->count(), panel, this, [this](double percent) { updateOpacity(percent); },
        [this] {
            // Not a number: show the value in force again.
            if (const auto f = filter()) {
                showOpacity(OpacityRow{m_ui.opacitySlider, m_ui.opacityTextField}, f->opacity());
            }
        },
        [this] {
            // Looked up when asked for, so a drag uses the page and undo manager of the filter set
            // at that time.
            const auto f = filter();
            return SliderDragUndoTarget{pageUndoManager(), f ? f->page() : nullptr};
        });
    column->addStretch(1);

    setToolTargetIndicator(indicator);
    // Set before the view is returned, because viewDidLoad and the refreshes reach the widgets
    // through m_ui.
    m_ui = Ui{presets, blend, opacity.slider, opacity.field, placeholder};
    m_ui.filterPresetsMenu = presetsMenu;
    m_ui.blendModeMenu = blendMenu;
    return panel;
}

void FilterToolViewController::viewDidLoad() {
    ToolViewController::viewDidLoad();
    const auto f = filter();
    if (!f) {
        return;
    }
    if (!f->hasPresets()) {
        // The presets menu is the button's child and is deleted with it. That is why later code
        // checks the button as well before it uses the menu.
        delete m_ui.presetsPopupButton;
        m_ui.presetsPopupButton = nullptr;
    }
    if (!f->supportsReplaceBlendMode()) {
        if (QAction* replace = blendModeItem(*m_ui.blendModeMenu, qic::BlendMode::replace)) {
            // Hidden, not removed: the item stays among the menu's actions.
            replace->setVisible(false);
        }
    }
    QWidget* paneView = nullptr;
    // A canvas filter gets its pane from makeViewController, any other from the factory registered
    // under its name. That factory must therefore be registered before the view first loads.
    if (f->application() == FilterApplication::canvas) {
        auto pane = makeViewController(f);
        if (!pane) {
            QTK_FATAL("FilterToolViewController: the filter made no settings pane");
        }
        paneView = pane->view();
        m_filterViewController = std::move(pane);
    } else {
        ImageFilterPane pane = makeImageFilterPane(f);
        if (!pane.owner || !pane.view) {
            QTK_FATAL("FilterToolViewController: the filter made no settings pane");
        }
        // The view pointer is taken out first; the owner then moves into the member, which keeps
        // the pane alive as long as this controller holds it.
        paneView = pane.view;
        m_filterViewController = std::move(pane.owner);
    }
    paneView->setObjectName("filterView");
    m_ui.placeholderView->layout()->addWidget(paneView);
    if (m_ui.filterPresetsMenu && m_ui.presetsPopupButton) {
        new MenuHighlightWatcher(
            *m_ui.filterPresetsMenu, [this](QAction* item) { menuWillHighlight(m_ui.filterPresetsMenu, item); },
            [this] { menuDidClose(m_ui.filterPresetsMenu); });
    }
    // Each watcher hands over its own menu, and the two handlers compare that pointer to tell
    // presets from blend modes.
    new MenuHighlightWatcher(
        *m_ui.blendModeMenu, [this](QAction* item) { menuWillHighlight(m_ui.blendModeMenu, item); },
        [this] { menuDidClose(m_ui.blendModeMenu); });
    rebuildFilterPresetsMenu();
    // The group panel asks for a refresh before it first loads the view: show the filter now.
    updateControlsFromTool();
}

void FilterToolViewController::rebuildFilterPresetsMenu() {
    const auto f = filter();
    if (!f || !m_ui.filterPresetsMenu || !m_ui.presetsPopupButton || !f->hasPresets()) {
        return;
    }
    const std::string identifier = f->presetIdentifier();
    const auto source = bundle();
    const auto builtins = presetStore().builtinPresetsForIdentifier(identifier, *source);
    const auto customs = presetStore().customPresetsForIdentifier(identifier);
    // The title function borrows `source` and `identifier` by reference, so it must not outlive
    // this call. The other one runs when an item is triggered, long after these locals are gone,
    // and captures only `this`.
    fillPresetsMenu(
        *m_ui.filterPresetsMenu, builtins, customs,
        [&](const qtk::Preset& preset) { return source->localizedString(preset.name(), {}, identifier); },
        [this](QAction* item) {
            if (presetItemKind(item) == PresetItemKind::builtin) {
                selectBuiltinPreset(item);
            } else {
                selectCustomPreset(item);
            }
        });
}

void FilterToolViewController::presetsDidChange() {
    ToolViewController::presetsDidChange();
    // Items carry list indices, so a changed store needs a new menu, or an old index could pick
    // another preset.
    rebuildFilterPresetsMenu();
}

void FilterToolViewController::updateControlsFromTool() {
    updateTargetIndicator();
    const auto f = filter();
    const auto t = std::dynamic_pointer_cast<FilterTool>(tool());
    if (!f || !t) {
        return;
    }
    const auto canvas = t->targetCanvas();
    const EditingLocks locks = canvas ? canvas->locks() : EditingLocks{};
    // Either lock, content or editing, is enough to block Apply; a tool without a target canvas
    // counts as unlocked.
    const bool canApply =
        !canvas || (!locks.contains(EditingLocks::contentLocked) && !locks.contains(EditingLocks::editingLocked));
    if (auto* indicator = panelUi().toolTargetIndicator.data()) {
        indicator->setDrawingLockedBadge(!canApply);
    }
    if (ToolGroup* group = t->owner()) {
        // The cast skips groups whose panel is of another kind or not there yet.
        if (auto* panel = dynamic_cast<FilterToolGroupViewController*>(group->viewController())) {
            panel->setApplyEnabled(canApply);
        }
    }
    updateBlendingControls();
}

void FilterToolViewController::updateBlendingControls() {
    const auto f = filter();
    if (!f) {
        return;
    }
    if (m_ui.blendModeMenu) {
        QAction* current = blendModeItem(*m_ui.blendModeMenu, f->blendMode());
        for (QAction* item : m_ui.blendModeMenu->actions()) {
            // setChecked does not emit triggered, so this refresh cannot run selectBlendMode. If
            // no item stands for the mode, all are unchecked and the button keeps its old text.
            item->setChecked(item == current);
        }
        if (current && m_ui.blendModePopupButton) {
            m_ui.blendModePopupButton->setText(current->text());
        }
    }
    showOpacity(OpacityRow{m_ui.opacitySlider, m_ui.opacityTextField}, f->opacity());
}

void FilterToolViewController::filterBlendingDidChange() { updateControlsFromTool(); }

void FilterToolViewController::newPreset() {
    const auto f = filter();
    if (!f) {
        return;
    }
    // The window is asked for only once the view is loaded; before that the store gets no parent.
    QWidget* parent = isViewLoaded() ? view()->window() : nullptr;
    presetStore().savePreset(presetToSave(f->presetProperties(true)), f->presetIdentifier(), parent);
}

void FilterToolViewController::managePresets() {
    const auto f = filter();
    if (!f) {
        return;
    }
    presetStore().managePresets(f->presetIdentifier(), isViewLoaded() ? view()->window() : nullptr);
}

// Shared by previews and choices; the caller decides about undo registration and about restoring
// earlier settings.
void FilterToolViewController::applyPreset(PresetItemKind kind, const QAction* item) {
    const auto f = filter();
    if (!f || !item || kind == PresetItemKind::none) {
        return;
    }
    const std::string identifier = f->presetIdentifier();
    // The list is fetched anew, so the item's index is checked against its present size: with two
    // presets, 0 and 1 pass and 2 does nothing.
    const auto presets = kind == PresetItemKind::builtin
                             ? presetStore().builtinPresetsForIdentifier(identifier, *bundle())
                             : presetStore().customPresetsForIdentifier(identifier);
    const int tag = item->data().toInt();
    if (tag < 0 || static_cast<std::size_t>(tag) >= presets.size()) {
        return;
    }
    try {
        f->setPresetProperties(presets[static_cast<std::size_t>(tag)]->settings());
    } catch (...) {
        // The filter keeps what was applied before the fault.
    }
}

void FilterToolViewController::selectBuiltinPreset(QAction* item) {
    // The preview is taken back before the preset is applied with undo registration no longer
    // switched off here, so the change starts from the user's settings and not from the previewed
    // ones. This also drops the kept settings, so a menu closing afterwards finds nothing to
    // restore and cannot undo the choice.
    restoreSettings();
    applyPreset(PresetItemKind::builtin, item);
}

void FilterToolViewController::selectCustomPreset(QAction* item) {
    // Same order as for a built-in preset, for the same reason.
    restoreSettings();
    applyPreset(PresetItemKind::custom, item);
}

void FilterToolViewController::updateOpacity(double percent) {
    if (const auto f = filter()) {
        // The row works in percent, the filter in fractions: 45 becomes 0.45.
        f->setOpacity(percent / 100);
        updateControlsFromTool();
    }
}

void FilterToolViewController::selectBlendMode(QAction* item) {
    // The highlight's restore comes first, so that it cannot undo the choice.
    if (const auto mode = blendModeOfItem(item)) {
        m_blendModePreview.choose(*mode);
    } else {
        m_blendModePreview.end();
    }
    updateControlsFromTool();
}

void FilterToolViewController::menuWillHighlight(QMenu* menu, QAction* item) {
    const auto f = filter();
    if (!f) {
        // The watchers are attached only when there is a filter, so setting a null one while the
        // menus can still be browsed ends here.
        QTK_FATAL("FilterToolViewController: no filter to preview");
    }
    if (menu && menu == m_ui.filterPresetsMenu) {
        if (!item) {
            restoreSettings();
            return;
        }
        if (!dynamic_cast<Filter*>(f.get())) {
            return;
        }
        // Kept only at the first highlight. Moving on from preset A to B must not store A's values
        // as the settings to return to.
        if (!m_settingsBeforePreviewing) {
            m_settingsBeforePreviewing = f->presetProperties(true);
        }
        // A disabled item (a built-in preset under the all-editing lock) shows nothing either.
        const PresetItemKind kind = item->isEnabled() ? presetItemKind(item) : PresetItemKind::none;
        // The title, save and manage items index no list, so resting on them shows the filter as
        // it was before browsing.
        if (kind == PresetItemKind::none) {
            restoreSettings();
            return;
        }
        // Lives until the return below, so the previewed settings leave no undo step.
        const fnd::UndoRegistrationOff off(pageUndoManager());
        applyPreset(kind, item);
        return;
    }
    if (menu && menu == m_ui.blendModeMenu) {
        m_blendModePreview.previewItem(item);
    }
}

void FilterToolViewController::menuDidClose(QMenu* menu) {
    if (menu && menu == m_ui.filterPresetsMenu) {
        // Covers a menu dismissed without a choice; after a choice that already restored, this
        // does nothing.
        restoreSettings();
    } else if (menu && menu == m_ui.blendModeMenu) {
        m_blendModePreview.end();
    }
}

void FilterToolViewController::restoreSettings() {
    const auto f = filter();
    if (!f || !m_settingsBeforePreviewing) {
        return;
    }
    const fnd::plist::Dictionary saved = std::move(*m_settingsBeforePreviewing);
    // A moved-from optional still holds a value, so the reset is what marks the preview as over.
    // It comes before the filter is changed, so a call made during that change finds nothing left
    // to restore.
    m_settingsBeforePreviewing.reset();
    if (!dynamic_cast<Filter*>(f.get())) {
        return;
    }
    // The previews were not registered, so the way back must not be either, or undo would gain a
    // step for mere browsing.
    const fnd::UndoRegistrationOff off(pageUndoManager());
    try {
        f->setPresetProperties(saved);
    } catch (...) {
        // What the filter had before the preview always reads back; nothing to report.
    }
}

// Connects the tool group and the filter tool to their panels; it has to run before the first of
// them is made.
void installFilterToolPanels() {
    FilterToolGroup::setPanelFactory(
        [](FilterToolGroup& group) { return std::make_unique<FilterToolGroupViewController>(group); });
    registerToolViewControllerFactory(FilterTool::toolName, [](const std::shared_ptr<Tool>& tool) {
        const auto filterTool = std::dynamic_pointer_cast<FilterTool>(tool);
        // If the tool is no FilterTool the cast gives null and the constructor stops the program,
        // so the next line can use the pointer unchecked.
        auto pane = std::make_unique<FilterToolViewController>(filterTool);
        // Hands over the filter before anyone can load the view, and starts the blending
        // observation.
        pane->setFilter(filterTool->filter());
        return std::unique_ptr<ToolViewController>(std::move(pane));
    });
    installAdjustmentLayerToolPanels();
}

} // namespace qik::ui
