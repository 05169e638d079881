/*
 * Builds the button row under the tool group's panel and carries its clicks to the selected filter
 * tool. Each refresh goes through updateFromToolGroup, which adds the row once the base panel is
 * there and then sets the title and Reset's visibility from the filter. Apply and Cancel both end
 * the preview, which can destroy this panel, so they work from locals taken beforehand. Errors go
 * through one presenter shared by all panels.
 */
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString filterToolGroupViewControllerText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

void showErrorBox(QWidget* window, std::exception_ptr error) {
    QString message;
    QString detail;
    try {
        // Rethrowing brings back the type behind the pointer so that the handlers can sort it; the
        // pointer must not be null, which rethrow_exception does not allow.
        std::rethrow_exception(error);
    } catch (const ImageKitError& e) {
        message = QString::fromStdString(e.localizedDescription());
        detail = QString::fromStdString(e.localizedRecoverySuggestion());
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = filterToolGroupViewControllerText("An unknown error occurred.");
    }
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, window);
    box.setInformativeText(detail);
    box.exec();
}

// Made on first use, with the message box already in it.
FilterToolGroupViewController::ErrorPresenter& errorPresenter() {
    static FilterToolGroupViewController::ErrorPresenter presenter = showErrorBox;
    return presenter;
}

} // namespace

void FilterToolGroupViewController::setErrorPresenter(ErrorPresenter presenter) {
    // An empty presenter brings the message box back, so the stored function can be called without
    // a check.
    errorPresenter() = presenter ? std::move(presenter) : ErrorPresenter(showErrorBox);
}

void FilterToolGroupViewController::presentError(QWidget* window, std::exception_ptr error) {
    errorPresenter()(window, std::move(error));
}

FilterToolGroupViewController::FilterToolGroupViewController(ToolGroup& group) : ToolGroupViewController(group) {}

FilterToolGroupViewController::FilterToolGroupViewController(ToolGroup& group, bool hasCancelButton)
    : ToolGroupViewController(group), m_hasCancelButton(hasCancelButton) {}

FilterTool& FilterToolGroupViewController::filterTool() const {
    auto* tool = dynamic_cast<FilterTool*>(&toolGroup().selectedTool());
    if (!tool) {
        QTK_FATAL("FilterToolGroupViewController: the selected tool is no FilterTool");
    }
    return *tool;
}

void FilterToolGroupViewController::updateFromToolGroup() {
    ToolGroupViewController::updateFromToolGroup();
    addButtons();
    // With another kind of tool, or a tool without a filter, the title and Reset stay as the base
    // class left them.
    const auto tool = std::dynamic_pointer_cast<FilterTool>(selectedTool());
    if (!tool || !tool->filter()) {
        return;
    }
    if (ui().titleLabel) {
        ui().titleLabel->setText(QString::fromStdString(tool->localizedName()));
    }
    if (m_buttonsUi.resetButton) {
        m_buttonsUi.resetButton->setVisible(tool->filter()->hasResetButton());
    }
}

// Called on each refresh but builds once: a live applyButton marks the row as made. Without a
// title or a vertical box layout it returns with nothing built, and the next refresh tries again.
void FilterToolGroupViewController::addButtons() {
    // The base panel's view exists once its title does; the buttons go below its switcher.
    if (m_buttonsUi.applyButton || !ui().titleLabel) {
        return;
    }
    QWidget* panel = ui().titleLabel->parentWidget();
    auto* column = panel ? qobject_cast<QVBoxLayout*>(panel->layout()) : nullptr;
    if (!column) {
        return;
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 8);
    m_buttonsUi.resetButton = new QPushButton(filterToolGroupViewControllerText("Reset"), panel);
    m_buttonsUi.resetButton->setObjectName("resetButton");
    m_buttonsUi.cancelButton = new QPushButton(filterToolGroupViewControllerText("Cancel"), panel);
    m_buttonsUi.cancelButton->setObjectName("cancelButton");
    m_buttonsUi.applyButton = new QPushButton(filterToolGroupViewControllerText("Apply"), panel);
    m_buttonsUi.applyButton->setObjectName("applyButton");
    m_buttonsUi.applyButton->setDefault(true);
    row->addWidget(m_buttonsUi.resetButton);
    row->addStretch(1);
    row->addWidget(m_buttonsUi.cancelButton);
    row->addWidget(m_buttonsUi.applyButton);
    // Cancel is made even for panels without it and only hidden, so its pointer in buttonsUi() is
    // set either way.
    m_buttonsUi.cancelButton->setVisible(m_hasCancelButton);
    column->addLayout(row);
    connect(m_buttonsUi.resetButton, &QPushButton::clicked, this, [this] { reset(); });
    connect(m_buttonsUi.cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_buttonsUi.applyButton, &QPushButton::clicked, this, [this] { apply(); });
}

void FilterToolGroupViewController::setApplyEnabled(bool enabled) {
    if (m_buttonsUi.applyButton) {
        m_buttonsUi.applyButton->setEnabled(enabled);
    }
}

void FilterToolGroupViewController::reset() {
    if (const auto& filter = filterTool().filter()) {
        filter->reset();
    }
}

void FilterToolGroupViewController::cancel() {
    // The shared pointer keeps the tool alive while its group is taken down.
    const auto tool = std::static_pointer_cast<FilterTool>(filterTool().shared_from_this());
    // Ending the preview takes the group, and with it this panel, off the window.
    tool->endPreview();
}

void FilterToolGroupViewController::apply() {
    const auto tool = std::static_pointer_cast<FilterTool>(filterTool().shared_from_this());
    // Read before the preview ends, since the button may be gone afterwards. The QPointer turns
    // null if the window goes too.
    const QPointer<QWidget> window = m_buttonsUi.applyButton ? m_buttonsUi.applyButton->window() : nullptr;
    // From here on this panel may be gone: the group leaves the window first.
    tool->endPreview();
    try {
        // Only the locals and the static presenter are used from here on; touching a member could
        // reach a destroyed panel.
        tool->apply();
    } catch (...) {
        errorPresenter()(window, std::current_exception());
    }
}

} // namespace qik::ui
