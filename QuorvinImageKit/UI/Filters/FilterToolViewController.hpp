// FilterToolViewController: the options pane of the filter tool. It embeds the filter's own
// settings pane and adds the filter's presets pull-down, a blend-mode pull-down and an
// opacity slider with a number field (percent). It handles the filter's presets instead of
// the tool's.
//
// Live preview: while the pointer rests on a preset (a canvas kind only) or a blend mode (either
// kind), the highlighted value is applied with undo registration off on the page's undo
// manager; the value from before is restored the same way once the pointer leaves the items,
// rests on a fixed item or the menu closes. A chosen item is applied once, after that
// restore, through the ordinary setters, whichever of closing and choosing Qt reports first.
//
// Locks: Apply (on the group panel) is enabled only while the target canvas is locked
// neither for content nor for all editing; the target indicator shows its locked badge
// otherwise. The pane follows the filter's blending notification. Built-in preset titles are
// looked up in the string table named after the preset identifier of the pane's bundle (the
// image framework's by default); custom titles are shown as stored. Main thread.
#pragma once

#include "QuorvinImageKit/FilterTools/FilterTool.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

namespace qik::ui {

// A settings pane of an image-graph filter, as the filter tool embeds it: its owner and view.
struct ImageFilterPane {
    std::shared_ptr<QObject> owner;
    QWidget* view = nullptr;
};
using ImageFilterPaneFactory = std::function<ImageFilterPane(const std::shared_ptr<Filter>& filter)>;
// Image-graph kinds register their settings pane under their name.
void registerImageFilterPane(std::string name, ImageFilterPaneFactory factory);
// The pane registered for the image-graph filter's kind; an empty one for a kind without.
[[nodiscard]] ImageFilterPane makeImageFilterPane(const std::shared_ptr<Filter>& filter);

class FilterToolViewController : public ToolViewController {
public:
    struct Ui {
        QToolButton* presetsPopupButton = nullptr;
        QToolButton* blendModePopupButton = nullptr;
        QSlider* opacitySlider = nullptr;
        QLineEdit* opacityTextField = nullptr;
        QWidget* placeholderView = nullptr;
    };

    // The tool's filter is taken as it is, without following it (setFilter does).
    explicit FilterToolViewController(const std::shared_ptr<FilterTool>& tool);
    // With another preset store and bundle (tests).
    FilterToolViewController(const std::shared_ptr<FilterTool>& tool, qtk::PresetManager& store,
                             std::shared_ptr<const fnd::Bundle> bundle);
    ~FilterToolViewController() override;

    [[nodiscard]] std::shared_ptr<Filter> filter() const { return m_filter.lock(); }
    // Stops following the old filter's blending notification and follows the new one's.
    void setFilter(const std::shared_ptr<Filter>& filter);
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] QMenu* filterPresetsMenu() const;
    [[nodiscard]] QMenu* blendModeMenu() const;
    [[nodiscard]] bool isPreviewingPreset() const { return m_settingsBeforePreviewing.has_value(); }
    [[nodiscard]] bool isPreviewingBlendMode() const { return m_blendModePreview.savedMode().has_value(); }

    void updateControlsFromTool() override;
    void newPreset() override;
    void managePresets() override;
    void selectBuiltinPreset(QAction* item) override;
    void selectCustomPreset(QAction* item) override;
    void presetsDidChange() override;
    // The opacity controls' action: percent of the slider or the field.
    void updateOpacity(double percent);
    // The blend-mode pull-down's action.
    void selectBlendMode(QAction* item);
    void filterBlendingDidChange();

    // The menu watchers' callbacks: an item under the pointer (none when it left the items)
    // and the closing, of either menu.
    void menuWillHighlight(QMenu* menu, QAction* item);
    void menuDidClose(QMenu* menu);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    // The blend-mode pull-down, the opacity slider and field from the filter.
    void updateBlendingControls();

private:
    void rebuildFilterPresetsMenu();
    void restoreSettings();
    void applyPreset(PresetItemKind kind, const QAction* item);
    [[nodiscard]] std::shared_ptr<const fnd::Bundle> bundle() const;
    // The page's undo manager of the filter; none without page (a filter of the image graph).
    [[nodiscard]] fnd::UndoManager* pageUndoManager() const;

    std::weak_ptr<Filter> m_filter;
    std::shared_ptr<const fnd::Bundle> m_bundle;
    Ui m_ui;
    QPointer<QMenu> m_filterPresetsMenu;
    QPointer<QMenu> m_blendModeMenu;
    std::shared_ptr<QObject> m_filterViewController;
    std::optional<fnd::plist::Dictionary> m_settingsBeforePreviewing;
    BlendModePreview m_blendModePreview;
    fnd::ObserverToken m_blendingObservation;
};

// Makes the filter tool group's panels: FilterToolGroup's panel factory and the filter tool's
// options pane, and those of the adjustment-layer tool group. installToolPanels() calls it.
void installFilterToolPanels();

} // namespace qik::ui
