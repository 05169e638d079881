/*
 * Makes the options panel of a tool, with a target indicator and a presets menu, and keeps the
 * registries that choose which panel a tool gets. The widget is loaded at the first view() call,
 * and the menu is filled then and again whenever the preset store reports a change. A preset item
 * carries only its index, and choosing it fetches the store's list again and applies that entry to
 * the tool. Methods that need the tool ask tool() each time and do nothing when it gives null.
 */
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace qik::ui {
namespace {

// A function-local static is built at the first call, so factories can be registered from other
// static initialisers in whatever order those run.
std::map<std::string, ToolViewControllerFactory, std::less<>>& factories() {
    static std::map<std::string, ToolViewControllerFactory, std::less<>> registered;
    return registered;
}

ToolViewControllerFactory& defaultFactory() {
    static ToolViewControllerFactory registered;
    return registered;
}

} // namespace

// A factory registered for the tool's name wins, then the default factory, then the plain panel.
// The tool must not be null, and a factory must return a panel, because ToolGroupViewController
// calls into it unchecked.
std::unique_ptr<ToolViewController> makeToolViewController(const std::shared_ptr<Tool>& tool) {
    const auto it = factories().find(tool->name());
    if (it != factories().end()) {
        return it->second(tool);
    }
    if (defaultFactory()) {
        return defaultFactory()(tool);
    }
    return std::make_unique<ToolViewController>(tool);
}

void registerDefaultToolViewControllerFactory(ToolViewControllerFactory factory) {
    // Affects only panels made from now on; a group keeps those it has cached.
    defaultFactory() = std::move(factory);
}

void registerToolViewControllerFactory(std::string_view toolName, ToolViewControllerFactory factory) {
    // A second registration for the same name replaces the first.
    factories().insert_or_assign(std::string(toolName), std::move(factory));
}

ToolViewController::ToolViewController(const std::shared_ptr<Tool>& tool)
    : ToolViewController(tool, qtk::PresetManager::sharedPresetManager()) {}

ToolViewController::ToolViewController(const std::shared_ptr<Tool>& tool, qtk::PresetManager& store)
    : m_tool(tool), m_store(store) {
    setObjectName(QString::fromStdString(std::string(tool->name())));
    // Registers with the tool by reference, which the destructor has to take back. The tool must
    // not be null here.
    tool->addToolViewController(*this);
    // Tied to this panel's store, so a change in another PresetManager does not rebuild the menu.
    fnd::NotificationCenter::defaultCenter().addObserver(
        qtk::presetsDidChangeNotification, &m_store, [this](const fnd::Notification&) { presetsDidChange(); }, this);
}

ToolViewController::~ToolViewController() {
    // The observer captures this, so it goes before anything else is taken down.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (const auto t = tool()) {
        t->removeToolViewController(*this);
    }
    // Does nothing if the view was never loaded or a parent has already deleted it, since the
    // QPointer is null then.
    delete m_view.data();
}

std::string ToolViewController::presetCategory() const {
    const auto t = tool();
    // This string is the key for saving, finding and managing presets and is also passed when
    // their titles are translated. If the prefix or the tool's name changes, presets kept under
    // the old key no longer appear.
    return t ? "com.quorvin-it.QuorvinImageKit." + std::string(t->name()) : std::string();
}

QWidget* ToolViewController::view() {
    if (!m_view) {
        // Stored before viewDidLoad runs, so a view() call from in there returns this widget
        // instead of loading a second one.
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget* ToolViewController::loadView() {
    // Has no parent at first; whoever shows the panel places it, and the destructor deletes it if
    // it still exists.
    auto* panel = new QWidget;
    panel->setObjectName(objectName());
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout;
    auto* indicator = new ToolTargetIndicatorView(panel);
    indicator->setFixedSize(32, 32);
    indicator->setToolTip(QString::fromStdString(localizedString("The layer or channel the tool works on")));
    header->addWidget(indicator);
    header->addStretch(1);
    auto* presets = new QToolButton(panel);
    presets->setObjectName("presetsButton");
    presets->setText(QString::fromStdString(localizedString("Presets")));
    presets->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button because setMenu does not take ownership.
    auto* menu = new QMenu(presets);
    // The three fixed items; the presets follow them.
    auto* title = menu->addAction(QString::fromStdString(localizedString("Presets")));
    title->setEnabled(false);
    // Position matters here: rebuildPresetsMenu keeps the first three actions and finds the third
    // at index 2. Another fixed item needs the same change there.
    auto* save = menu->addAction(QString::fromStdString(localizedString("Save Preset…")));
    connect(save, &QAction::triggered, this, [this] { newPreset(); });
    auto* manage = menu->addAction(QString::fromStdString(localizedString("Manage Presets…")));
    connect(manage, &QAction::triggered, this, [this] { managePresets(); });
    presets->setMenu(menu);
    header->addWidget(presets);
    column->addLayout(header);
    column->addStretch(1);
    m_panelUi.toolTargetIndicator = indicator;
    m_panelUi.presetsMenu = menu;
    return panel;
}

void ToolViewController::viewDidLoad() {
    rebuildPresetsMenu();
    if (!m_panelUi.toolContextMenu) {
        loadToolContextMenu();
    }
}

void ToolViewController::viewWillAppear() { updateControlsFromTool(); }

void ToolViewController::updateControlsFromTool() { updateTargetIndicator(); }

void ToolViewController::updateTargetIndicator() {
    const auto t = tool();
    if (!t || !m_panelUi.toolTargetIndicator) {
        return;
    }
    const auto canvas = t->targetCanvas();
    // Without a canvas the list is empty and the indicator goes back to its no-target picture,
    // over which the invalid-target overlay is not painted.
    m_panelUi.toolTargetIndicator->setTargets(canvas ? std::vector<std::shared_ptr<ThumbnailProvider>>{canvas}
                                                     : std::vector<std::shared_ptr<ThumbnailProvider>>{});
    m_panelUi.toolTargetIndicator->setDrawingInvalidTargetOverlay(!t->isTargetValid());
}

const fnd::Bundle* ToolViewController::frameworkBundle() const {
    // Stands in when the bundle is not found, so the result is never null and callers can
    // dereference it. Being static, it outlives the call.
    static const std::shared_ptr<fnd::Bundle> none =
        std::make_shared<fnd::Bundle>(fnd::plist::Dictionary{}, std::vector<std::filesystem::path>{});
    const auto bundle = fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier);
    return bundle ? bundle.get() : none.get();
}

void ToolViewController::rebuildPresetsMenu() {
    if (!tool() || !m_panelUi.presetsMenu) {
        return;
    }
    // A copy of the list, so removing actions from the menu does not disturb the loop.
    // removeAction only detaches them, which lets the fixed ones be put back with their
    // connections.
    const QList<QAction*> items = m_panelUi.presetsMenu->actions();
    for (QAction* item : items) {
        m_panelUi.presetsMenu->removeAction(item);
    }
    if (items.size() >= 3) {
        for (int i = 0; i < 3; ++i) {
            m_panelUi.presetsMenu->addAction(items[i]);
        }
        m_panelUi.presetsMenu->addSeparator();
    }
    // What came after the fixed items belonged to the menu alone.
    for (qsizetype i = 3; i < items.size(); ++i) {
        // Actions and separators made by the menu itself have it as parent and would pile up with
        // each rebuild. One owned elsewhere is only taken out.
        if (items[i]->parent() == m_panelUi.presetsMenu) {
            delete items[i];
        }
    }
    const std::string category = presetCategory();
    const fnd::Bundle& bundle = *frameworkBundle();
    const auto builtins = m_store.builtinPresetsForIdentifier(category, bundle);
    // With two built-in presets and one custom one, the menu holds the fixed items at 0 to 2, a
    // separator at 3, the built-ins at 4 and 5, a separator at 6 and the custom preset at 7. The
    // next rebuild deletes 3 to 7.
    for (std::size_t i = 0; i < builtins.size(); ++i) {
        const std::string title = bundle.localizedString(builtins[i]->name(), {}, category);
        QAction* item = m_panelUi.presetsMenu->addAction(QString::fromStdString(title));
        // The index in the store's list, not the position in the menu; the shown title may be
        // translated and cannot serve as a key.
        item->setData(static_cast<int>(i));
        connect(item, &QAction::triggered, this, [this, item] { selectBuiltinPreset(item); });
    }
    if (!builtins.empty()) {
        m_panelUi.presetsMenu->addSeparator();
    }
    const auto customs = m_store.customPresetsForIdentifier(category);
    for (std::size_t i = 0; i < customs.size(); ++i) {
        QAction* item = m_panelUi.presetsMenu->addAction(QString::fromStdString(customs[i]->name()));
        item->setData(static_cast<int>(i));
        connect(item, &QAction::triggered, this, [this, item] { selectCustomPreset(item); });
    }
    const QList<QAction*> rebuilt = m_panelUi.presetsMenu->actions();
    if (rebuilt.size() > 2) {
        // Managing is offered only when there are custom presets to manage.
        rebuilt[2]->setEnabled(!customs.empty());
    }
}

void ToolViewController::newPreset() {
    const auto t = tool();
    if (!t) {
        return;
    }
    // The window is null when the view has not been loaded or is gone.
    m_store.savePreset(t->presetSettings(), presetCategory(), m_view ? m_view->window() : nullptr);
}

void ToolViewController::managePresets() {
    if (!tool()) {
        return;
    }
    m_store.managePresets(presetCategory(), m_view ? m_view->window() : nullptr);
}

void ToolViewController::selectBuiltinPreset(QAction* item) {
    const auto t = tool();
    if (!item || !t) {
        return;
    }
    // Must be the same query as in rebuildPresetsMenu, since the item's index counts in that list.
    // The range check covers a list that has become shorter since the menu was built.
    const auto presets = m_store.builtinPresetsForIdentifier(presetCategory(), *frameworkBundle());
    const int tag = item->data().toInt();
    if (tag >= 0 && static_cast<std::size_t>(tag) < presets.size()) {
        t->applyPreset(presets[static_cast<std::size_t>(tag)]->settings());
    }
}

void ToolViewController::selectCustomPreset(QAction* item) {
    const auto t = tool();
    if (!item || !t) {
        return;
    }
    // Custom items count from 0 again, so index 0 is the first custom preset here and the first
    // built-in one in selectBuiltinPreset; each kind needs its own handler.
    const auto presets = m_store.customPresetsForIdentifier(presetCategory());
    const int tag = item->data().toInt();
    if (tag >= 0 && static_cast<std::size_t>(tag) < presets.size()) {
        t->applyPreset(presets[static_cast<std::size_t>(tag)]->settings());
    }
}

// May come before the view is loaded; the rebuild then returns early, and viewDidLoad fills the
// menu later.
void ToolViewController::presetsDidChange() { rebuildPresetsMenu(); }

} // namespace qik::ui
