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

    [[nodiscard]] QPushButton* applyButton() const { return m_applyButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QPushButton* resetButton() const { return m_resetButton; }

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

    QPointer<QPushButton> m_applyButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_resetButton;
};

} // namespace qik::ui
