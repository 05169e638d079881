// ToolViewController: the base of every tool options panel, shown in the tool options sidebar
// below a group's tool selector while its tool is selected. It holds its tool weakly, keeps
// the target indicator in step with the tool's target canvas, builds the presets menu from the
// preset store (three fixed items, a separator, the built-in presets and a separator when
// there are any, then the custom presets) and applies a chosen preset to the tool.
//
// A panel is a controller that owns its view: the view is built on first use (loadView, then
// viewDidLoad) and a sidebar may show it anywhere, but the panel's owner (the group panel's
// cache) decides its life; a view taken out of a switcher is hidden and kept. Panels enter
// their tool's table of live panels when made and leave it when destroyed. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QAction;

namespace fnd {
class Bundle;
}

namespace qtk {
class PresetManager;
}

namespace qik::ui {

class ToolViewController : public QObject, public qik::ToolPanel {
public:
    explicit ToolViewController(const std::shared_ptr<Tool>& tool);
    // With another preset store (tests).
    ToolViewController(const std::shared_ptr<Tool>& tool, qtk::PresetManager& store);
    ~ToolViewController() override;

    [[nodiscard]] std::shared_ptr<Tool> tool() const { return m_tool.lock(); }
    // "com.quorvin-it.QuorvinImageKit." + the tool's name.
    [[nodiscard]] std::string presetCategory() const;

    // Built on first use.
    [[nodiscard]] QWidget* view();
    [[nodiscard]] bool isViewLoaded() const { return m_view != nullptr; }
    // What every tool panel has (a subclass's own controls are in its own `…Ui`); null before
    // the view is loaded. The context menu is the canvas view's while this panel is the
    // current one.
    struct PanelUi {
        QPointer<ToolTargetIndicatorView> toolTargetIndicator;
        QPointer<QMenu> presetsMenu;
        std::unique_ptr<QMenu> toolContextMenu;
    };
    [[nodiscard]] const PanelUi& panelUi() const { return m_panelUi; }
    void setToolTargetIndicator(ToolTargetIndicatorView* indicator) { m_panelUi.toolTargetIndicator = indicator; }
    void setPresetsMenu(QMenu* menu) { m_panelUi.presetsMenu = menu; }
    void setToolContextMenu(std::unique_ptr<QMenu> menu) { m_panelUi.toolContextMenu = std::move(menu); }

    // Copies the tool's settings into the controls; the base updates the target indicator.
    void updateControlsFromTool() override;
    virtual void updateTargetIndicator();
    virtual void rebuildPresetsMenu();
    virtual void loadToolContextMenu() {}
    virtual void newPreset();
    virtual void managePresets();
    virtual void selectBuiltinPreset(QAction* item);
    virtual void selectCustomPreset(QAction* item);
    void startColorSampling() override {}
    virtual void presetsDidChange();

    // The view is about to be shown (the controls are refreshed) or hidden.
    virtual void viewWillAppear();
    virtual void viewWillDisappear() {}

protected:
    // Builds the panel's view; the base: the target indicator and the presets button in a
    // row, above whatever a subclass adds to the returned layout.
    virtual QWidget* loadView();
    virtual void viewDidLoad();
    [[nodiscard]] qtk::PresetManager& presetStore() const { return m_store; }

private:
    [[nodiscard]] const fnd::Bundle* frameworkBundle() const;

    std::weak_ptr<Tool> m_tool;
    qtk::PresetManager& m_store;
    QPointer<QWidget> m_view;
    PanelUi m_panelUi;
};

// Makes a tool's options panel: the factory registered for its name, else the one registered
// for every other tool (the panel of its declared options), else a plain panel.
[[nodiscard]] std::unique_ptr<ToolViewController> makeToolViewController(const std::shared_ptr<Tool>& tool);
using ToolViewControllerFactory = std::function<std::unique_ptr<ToolViewController>(const std::shared_ptr<Tool>&)>;
void registerToolViewControllerFactory(std::string_view toolName, ToolViewControllerFactory factory);
void registerDefaultToolViewControllerFactory(ToolViewControllerFactory factory);

} // namespace qik::ui
