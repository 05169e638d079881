// FilterDialogController: the modal dialog in which one filter is set up: the filter's own
// settings pane, a pull-down of its presets (built-in and custom, with items to save a new
// preset and to manage the custom ones), a blend-mode pull-down that previews the mode under
// the pointer, a reset button, and the buttons that end the loop (OK, tag 1; Cancel, tag 0).
//
// The dialog edits the filter in place and keeps no copy: what to do with the edited filter
// is the caller's, from the code exec() returns (the closing button's tag). The caller sets
// the filter before the window loads; the window loads once (loadWindow, also run by exec) and
// keeps its bottom-left corner where it was while the pane sizes it, moved in as far as it
// must to lie on the screen's available area. When the pane later shows or hides rows, the
// window takes the height they need, its top edge kept: hidden rows leave no gap. Whoever
// opens the dialog also connects the preset store's presetsDidChangeNotification to
// presetsDidChange(), which rebuilds the presets menu.
//
// Blend-mode preview: on the first highlighted item the filter's mode is saved; each
// highlighted mode is set with undo registration off on the page's undo manager; leaving the
// items or closing the menu sets the saved mode back the same way. A chosen mode is set
// through the ordinary setter after that restore, whichever Qt reports first. Presets take
// effect only when chosen; built-in titles are shown as stored. Main thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace fnd {
class Bundle;
}

namespace qtk {
class PresetManager;
}

namespace qik::ui {

class FilterViewController;

class FilterDialogController : public QDialog {
public:
    static constexpr int okTag = 1;
    static constexpr int cancelTag = 0;

    struct Ui {
        QToolButton* presetsPopupButton = nullptr;
        QToolButton* blendModePopupButton = nullptr;
        QWidget* placeholderView = nullptr;
        QPushButton* resetButton = nullptr;
        QPushButton* cancelButton = nullptr;
        QPushButton* okButton = nullptr;
        // The filter's presets and the blend modes, under their buttons.
        QPointer<QMenu> presetsMenu;
        QPointer<QMenu> blendModeMenu;
    };

    explicit FilterDialogController(QWidget* parent = nullptr);
    // With another preset store and bundle of built-in presets (tests).
    FilterDialogController(qtk::PresetManager& store, std::shared_ptr<const fnd::Bundle> bundle,
                           QWidget* parent = nullptr);
    ~FilterDialogController() override;

    [[nodiscard]] const std::shared_ptr<Filter>& filter() const { return m_filter; }
    void setFilter(std::shared_ptr<Filter> filter) { m_filter = std::move(filter); }

    // Builds the window around the filter's pane; a second call does nothing. Without a
    // filter, or for a filter without settings pane, a programming error.
    void loadWindow();
    [[nodiscard]] bool isWindowLoaded() const { return m_loaded; }
    // Loads the window if needed and runs it modally; the closing control's tag.
    int exec() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] FilterViewController* filterViewController() const { return m_filterViewController.get(); }
    [[nodiscard]] const std::optional<qic::BlendMode>& blendModeBeforePreviewing() const {
        return m_blendModePreview.savedMode();
    }

    // ---- Actions.
    // Ends the loop with the closing button's tag (okTag, cancelTag) as the code exec()
    // returns, and hides the window.
    void closeModalFilterDialog(int tag);
    // Resets the filter; without one, a beep.
    void reset();
    // The filter's settings, without its identity and switches, to the store's save sheet.
    void newPreset();
    void managePresets();
    void selectBuiltinPreset(QAction* item);
    void selectCustomPreset(QAction* item);
    void selectBlendMode(QAction* item);
    void presetsDidChange();

    // The blend-mode menu's highlight (none once the pointer left the items) and closing;
    // other menus are ignored.
    void menuWillHighlight(QMenu* menu, QAction* item);
    void menuDidClose(QMenu* menu);

protected:
    bool event(QEvent* event) override;

private:
    void buildControls();
    void rebuildPresetsMenu();
    void showBlendMode();
    void applyPreset(bool builtin, const QAction* item);
    [[nodiscard]] fnd::UndoManager* pageUndoManager() const;

    qtk::PresetManager& m_store;
    std::shared_ptr<const fnd::Bundle> m_bundle;
    std::shared_ptr<Filter> m_filter;
    std::shared_ptr<FilterViewController> m_filterViewController;
    BlendModePreview m_blendModePreview;
    Ui m_ui;
    bool m_loaded = false;
    // The layout's height hint when the window last fitted it.
    int m_fittedHintHeight = 0;
};

} // namespace qik::ui
