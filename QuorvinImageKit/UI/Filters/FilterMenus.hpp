// What the filter dialog and the filter tool's options pane share: the blend-mode menu (item
// data = the mode's raw value, Replace 1001), the presets pull-down's layout, the settings a
// saved filter preset holds, and a watcher that turns a menu's highlight into one callback
// (the item under the pointer, or none once the pointer has left the items) and its closing
// into another. Main thread.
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
}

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

} // namespace qik::ui
