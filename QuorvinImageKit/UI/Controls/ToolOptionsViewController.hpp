// ToolOptionsViewController: the options panel of a tool that declares its options
// (Tools/ToolSettings.hpp): the base panel's header, then one row per declared option, in the
// table's order, as the plain settings pane builds it. A tool's own panel derives from it and
// adds only what a table cannot say (a mode control, commands, a brush), as sections of its
// own; it never asks which tool it serves. A tool's options are no part of the document, so a
// slider's drag records nothing for undo. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <memory>

namespace qik::ui {

class ToolOptionsViewController : public ToolViewController {
public:
    explicit ToolOptionsViewController(const std::shared_ptr<Tool>& tool);
    ~ToolOptionsViewController() override;

    // The rows of the declared options (for tests); none before the view is loaded.
    struct OptionsUi {
        const SettingsPane* settingsPane = nullptr;
    };
    [[nodiscard]] const OptionsUi& optionsUi() const { return m_optionsUi; }

    // The base's refresh, then the rows show the tool's values.
    void updateControlsFromTool() override;

protected:
    // The header, then the rows; a subclass inserts its sections around them.
    QWidget* loadView() override;

private:
    std::unique_ptr<SettingsPane> m_settingsPane;
    OptionsUi m_optionsUi;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeToolOptionsViewController(const std::shared_ptr<Tool>& tool);

// The rows of a tool's declared options in a view under parent, following the tool while it
// lives (a panel of another kind hosts them this way, the brush panel among them).
[[nodiscard]] std::unique_ptr<SettingsPane> makeToolOptionsPane(const std::shared_ptr<Tool>& tool, QWidget* parent);

} // namespace qik::ui
