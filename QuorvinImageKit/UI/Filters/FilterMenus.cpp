/*
 * Fills the blend-mode and preset menus and turns their items back into modes and presets. The
 * items carry what is needed for that: a blend-mode item has the mode's raw value as its data, a
 * preset item its list index, with its kind in a property. MenuHighlightWatcher reports
 * highlighting and closing to its callbacks; BlendModePreview saves the mode at the first preview
 * and sets it back in end(), which choose() runs before it sets the final mode.
 */
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <QAction>
#include <QEvent>

namespace qik::ui {
namespace {

constexpr const char* kindProperty = "qikPresetKind";

} // namespace

// The bundle is looked up at each call, so one registered later is still found; until then callers
// share an empty bundle instead of getting null.
std::shared_ptr<const fnd::Bundle> frameworkBundle() {
    static const std::shared_ptr<const fnd::Bundle> none =
        std::make_shared<fnd::Bundle>(fnd::plist::Dictionary{}, std::vector<std::filesystem::path>{});
    const auto framework = fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier);
    return framework ? framework : none;
}

// Items that fillPresetsMenu did not add, such as the fixed ones, lack the property and count as
// none.
PresetItemKind presetItemKind(const QAction* item) {
    if (!item) {
        return PresetItemKind::none;
    }
    const QVariant kind = item->property(kindProperty);
    if (!kind.isValid()) {
        return PresetItemKind::none;
    }
    return static_cast<PresetItemKind>(kind.toInt());
}

void fillBlendModeMenu(QMenu& menu) {
    using qic::BlendMode;
    // Families as users know them: plain, darkening, lightening, contrast, inversion, components.
    const std::vector<std::vector<BlendMode>> groups{
        {BlendMode::normal, BlendMode::dissolve},
        {BlendMode::darken, BlendMode::multiply, BlendMode::colorBurn, BlendMode::linearBurn, BlendMode::darkerColor},
        {BlendMode::lighten, BlendMode::screen, BlendMode::colorDodge, BlendMode::linearDodge, BlendMode::lighterColor},
        {BlendMode::overlay, BlendMode::softLight, BlendMode::hardLight, BlendMode::vividLight, BlendMode::linearLight,
         BlendMode::pinLight, BlendMode::hardMix},
        {BlendMode::difference, BlendMode::exclusion, BlendMode::subtract, BlendMode::divide},
        {BlendMode::hue, BlendMode::saturation, BlendMode::color, BlendMode::luminosity},
        {BlendMode::replace},
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            menu.addSeparator();
        }
        for (const BlendMode mode : groups[g]) {
            QAction* item = menu.addAction(QString::fromStdString(qic::localizedName(mode)));
            // Stored as qlonglong because blendModeOfItem reads it back with toLongLong().
            item->setData(QVariant::fromValue<qlonglong>(qic::rawValue(mode)));
            item->setCheckable(true);
        }
    }
}

std::optional<qic::BlendMode> blendModeOfItem(const QAction* item) {
    if (!item || item->isSeparator() || !item->data().isValid()) {
        return std::nullopt;
    }
    return qic::blendMode(item->data().toLongLong());
}

QAction* blendModeItem(const QMenu& menu, qic::BlendMode mode) {
    for (QAction* item : menu.actions()) {
        // An empty optional equals no mode, so separators are passed over.
        if (blendModeOfItem(item) == mode) {
            return item;
        }
    }
    return nullptr;
}

// Rebuilds everything after the first three items, which are kept with their connections. A menu
// of three fixed items, a separator and two presets has six actions: 0 to 2 are added again and 3
// to 5 deleted.
void fillPresetsMenu(QMenu& menu, const std::vector<qtk::PresetPtr>& builtins,
                     const std::vector<qtk::PresetPtr>& customs,
                     const std::function<std::string(const qtk::Preset&)>& builtinTitle,
                     const std::function<void(QAction*)>& chosen) {
    const QList<QAction*> items = menu.actions();
    for (QAction* item : items) {
        menu.removeAction(item);
    }
    if (items.size() >= 3) {
        for (int i = 0; i < 3; ++i) {
            menu.addAction(items[i]);
        }
        menu.addSeparator();
    }
    // What followed the fixed items was the menu's own.
    for (qsizetype i = 3; i < items.size(); ++i) {
        // removeAction does not delete an action, so those the menu owns are deleted here; actions
        // with another parent are left to their owner.
        if (items[i]->parent() == &menu) {
            delete items[i];
        }
    }
    const auto add = [&](const std::string& title, std::size_t index, PresetItemKind kind) {
        QAction* item = menu.addAction(QString::fromStdString(title));
        // The index restarts for each list: two built-in presets and one custom get 0, 1 and 0, so
        // it means something only together with the kind.
        item->setData(static_cast<int>(index));
        item->setProperty(kindProperty, static_cast<int>(kind));
        // The callback is copied into the connection, as it has to outlive this call.
        QObject::connect(item, &QAction::triggered, &menu, [chosen, item] { chosen(item); });
    };
    for (std::size_t i = 0; i < builtins.size(); ++i) {
        add(builtinTitle(*builtins[i]), i, PresetItemKind::builtin);
    }
    if (!builtins.empty()) {
        menu.addSeparator();
    }
    for (std::size_t i = 0; i < customs.size(); ++i) {
        add(customs[i]->name(), i, PresetItemKind::custom);
    }
    const QList<QAction*> rebuilt = menu.actions();
    if (rebuilt.size() > 2) {
        // The third item manages custom presets and is of use only when there are some.
        rebuilt[2]->setEnabled(!customs.empty());
    }
}

fnd::plist::Dictionary presetToSave(fnd::plist::Dictionary properties) {
    for (const char* key : {"Type", "Title", "Is Turned On", "Mask Is Turned On"}) {
        properties.erase(key);
    }
    return properties;
}

MenuHighlightWatcher::MenuHighlightWatcher(QMenu& menu, std::function<void(QAction*)> highlighted,
                                           std::function<void()> closed)
    : QObject(&menu), m_menu(&menu), m_highlighted(std::move(highlighted)), m_closed(std::move(closed)) {
    // hovered tells of an item gained but not of one lost; the event filter below covers the loss.
    connect(&menu, &QMenu::hovered, this, [this](QAction* item) {
        m_current = item;
        m_reportedNone = false;
        m_highlighted(item);
    });
    connect(&menu, &QMenu::aboutToHide, this, [this] {
        m_current = nullptr;
        // Counts closing as the report, so a late Leave event does not send a second one.
        m_reportedNone = true;
        m_closed();
    });
    menu.installEventFilter(this);
}

bool MenuHighlightWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_menu || (event->type() != QEvent::MouseMove && event->type() != QEvent::Leave)) {
        return QObject::eventFilter(watched, event);
    }
    // The menu moves its active item while it handles the event: let it, then look. (Sent
    // directly, the event passes no filter again.)
    QPointer<MenuHighlightWatcher> self(this);
    watched->event(event);
    // Handling the event may delete the menu and this watcher with it, so self is checked before
    // any member is touched. m_reportedNone limits the report to one until an item is highlighted
    // again.
    if (self && m_menu && !m_menu->activeAction() && !m_reportedNone) {
        m_current = nullptr;
        m_reportedNone = true;
        m_highlighted(nullptr);
    }
    // The menu has already had the event; passing it on would deliver it twice.
    return true;
}

// ---- BlendModePreview

BlendModePreview::BlendModePreview(Getter current, Setter set, UndoManagerGetter undoManager)
    : m_current(std::move(current)), m_set(std::move(set)), m_undoManager(std::move(undoManager)) {}

// Only the first preview saves: going from normal over multiply to screen keeps normal as the
// saved mode. The guard has to live until m_set returns, or the preview would be recorded for
// undo.
void BlendModePreview::preview(qic::BlendMode mode) {
    if (!m_saved) {
        m_saved = m_current();
        if (!m_saved) {
            return;
        }
    }
    const fnd::UndoRegistrationOff off(m_undoManager());
    m_set(mode);
}

// An item without a mode, such as a separator, leaves the current preview standing.
void BlendModePreview::previewItem(const QAction* item) {
    if (!item) {
        end();
    } else if (const auto mode = blendModeOfItem(item)) {
        preview(*mode);
    }
}

void BlendModePreview::end() {
    if (!m_saved) {
        return;
    }
    const qic::BlendMode saved = *m_saved;
    // Cleared before the setter runs, so a nested call of end() finds nothing to restore.
    m_saved.reset();
    const fnd::UndoRegistrationOff off(m_undoManager());
    m_set(saved);
}

// The restore runs with undo registration off and the choice after it with registration as usual,
// so the setter starts from the saved mode and not from a previewed one.
void BlendModePreview::choose(qic::BlendMode mode) {
    end();
    m_set(mode);
}

} // namespace qik::ui
