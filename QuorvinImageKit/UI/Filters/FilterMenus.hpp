// What the filter dialog and the filter tool's options pane share: the blend-mode menu (item
// data = the mode's raw value, Replace 1001), the presets pull-down's layout, the settings a
// saved filter preset holds, a watcher that turns a menu's highlight into one callback (the
// item under the pointer, or none once the pointer has left the items) and its closing into
// another, and the blend-mode preview that every blend-mode menu of filters, layers and
// effects runs while the pointer browses it. Main thread.
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinToolKit/Presets/Preset.hpp"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace fnd {
class Bundle;
class UndoManager;
} // namespace fnd

namespace qik::ui {

// The image framework's bundle, where built-in filter presets and their titles are; an
// empty bundle where the framework's is not installed.
[[nodiscard]] std::shared_ptr<const fnd::Bundle> frameworkBundle();

// Which list a presets-menu item indexes (its data is the index).
enum class PresetItemKind { none, builtin, custom };
[[nodiscard]] PresetItemKind presetItemKind(const QAction* item);

// The modes a filter may use, in menu order, families separated; Replace last.
void fillBlendModeMenu(QMenu& menu);
// The mode an item stands for; none for separators and items without a valid raw value.
[[nodiscard]] std::optional<qic::BlendMode> blendModeOfItem(const QAction* item);
[[nodiscard]] QAction* blendModeItem(const QMenu& menu, qic::BlendMode mode);

// Rebuilds a presets pull-down: its first three items (title, new preset, manage presets)
// and a separator, the built-in presets titled by `builtinTitle`, a separator when there
// were any, the custom presets by their names; each item's data is its index in its list
// and `chosen` runs when it is triggered. The manage item is enabled only with custom presets.
void fillPresetsMenu(QMenu& menu, const std::vector<qtk::PresetPtr>& builtins,
                     const std::vector<qtk::PresetPtr>& customs,
                     const std::function<std::string(const qtk::Preset&)>& builtinTitle,
                     const std::function<void(QAction*)>& chosen);

// A filter's preset dictionary as it is saved: every base key with its default, less the
// identity and switch keys ("Type", "Title", "Is Turned On", "Mask Is Turned On").
[[nodiscard]] fnd::plist::Dictionary presetToSave(fnd::plist::Dictionary properties);

// Follows one menu: QMenu::hovered gives the item; a pointer move or leave that leaves no
// active item gives none; aboutToHide gives the closing. Owned by the menu.
class MenuHighlightWatcher final : public QObject {
public:
    MenuHighlightWatcher(QMenu& menu, std::function<void(QAction*)> highlighted, std::function<void()> closed);
    [[nodiscard]] QMenu* menu() const { return m_menu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMenu> m_menu;
    std::function<void(QAction*)> m_highlighted;
    std::function<void()> m_closed;
    // The last item reported; a leave reports none only once.
    QPointer<QAction> m_current;
    bool m_reportedNone = true;
};

// Shows the mode under the pointer while a blend-mode menu is browsed: the first preview keeps
// the mode of the moment, previews and the return to the kept mode are set with undo
// registration off (browsing leaves no step), and a choice ends the preview before it sets
// its mode as one step. With nothing to edit (the getter gives none) it does nothing.
class BlendModePreview {
public:
    using Getter = std::function<std::optional<qic::BlendMode>()>;
    using Setter = std::function<void(qic::BlendMode)>;
    using UndoManagerGetter = std::function<fnd::UndoManager*()>;
    BlendModePreview(Getter current, Setter set, UndoManagerGetter undoManager);
    void preview(qic::BlendMode mode);
    // The menu's item under the pointer: a mode's item previews it, none (the pointer left the
    // items) ends the preview, a separator changes nothing.
    void previewItem(const QAction* item);
    void end();
    void choose(qic::BlendMode mode);
    [[nodiscard]] const std::optional<qic::BlendMode>& savedMode() const { return m_saved; }

private:
    Getter m_current;
    Setter m_set;
    UndoManagerGetter m_undoManager;
    std::optional<qic::BlendMode> m_saved;
};

} // namespace qik::ui
