// FilterToolGroupViewController: the panel of the filter tool group: the filter's name as
// its title, the filter tool's options pane, and Apply, Cancel and Reset below. Apply ends
// the preview and writes the filter (an error is presented on the panel's window); Cancel
// ends the preview; Reset resets the filter (hidden for filters without reset). Main thread.
#pragma once

#include "QuorvinImageKit/FilterTools/FilterTool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include <QPointer>
#include <QPushButton>

#include <exception>
#include <functional>

namespace qik::ui {

class FilterToolGroupViewController : public ToolGroupViewController {
public:
    // How an error is shown; the default is a message box on the panel's window.
    using ErrorPresenter = std::function<void(QWidget* window, std::exception_ptr error)>;
    static void setErrorPresenter(ErrorPresenter presenter);
    // Shows the error through the presenter in force.
    static void presentError(QWidget* window, std::exception_ptr error);

    explicit FilterToolGroupViewController(ToolGroup& group);

    // The buttons below the pane (for tests); null before the view is loaded.
    struct ButtonsUi {
        QPointer<QPushButton> applyButton;
        QPointer<QPushButton> cancelButton;
        QPointer<QPushButton> resetButton;
    };
    [[nodiscard]] const ButtonsUi& buttonsUi() const { return m_buttonsUi; }
    // Apply follows whether the filter may be written (the target's locks).
    void setApplyEnabled(bool enabled);

    void updateFromToolGroup() override;
    virtual void reset();
    virtual void apply();
    void cancel();

protected:
    // A panel without Cancel, for groups whose edits are already made when they end.
    FilterToolGroupViewController(ToolGroup& group, bool hasCancelButton);
    [[nodiscard]] FilterTool& filterTool() const;

private:
    void addButtons();

    bool m_hasCancelButton = true;

    ButtonsUi m_buttonsUi;
};

} // namespace qik::ui
