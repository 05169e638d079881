#include "QuorvinImageKit/UI/Controls/ToolOptionsViewController.hpp"

#include <QVBoxLayout>

namespace qik::ui {

ToolOptionsViewController::ToolOptionsViewController(const std::shared_ptr<Tool>& tool) : ToolViewController(tool) {}

// The rows' view goes with the panel's view, which the base deletes.
ToolOptionsViewController::~ToolOptionsViewController() = default;

QWidget* ToolOptionsViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    m_settingsPane = makeToolOptionsPane(tool(), panel);
    m_optionsUi.settingsPane = m_settingsPane.get();
    column->insertWidget(column->count() - 1, m_settingsPane->view()); // before the closing stretch
    return panel;
}

void ToolOptionsViewController::updateControlsFromTool() {
    ToolViewController::updateControlsFromTool();
    if (m_settingsPane) {
        m_settingsPane->update();
    }
}

std::unique_ptr<SettingsPane> makeToolOptionsPane(const std::shared_ptr<Tool>& tool, QWidget* parent) {
    auto pane = std::make_unique<SettingsPane>(
        [weak = std::weak_ptr<Tool>(tool)]() -> std::shared_ptr<EditableSettings> {
            const auto held = weak.lock();
            return held ? std::shared_ptr<EditableSettings>(held, &held->optionSettings()) : nullptr;
        },
        nullptr, parent);
    pane->view()->setObjectName("settingsPane");
    pane->view()->layout()->setContentsMargins(0, 0, 0, 0);
    return pane;
}

std::unique_ptr<ToolViewController> makeToolOptionsViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<ToolOptionsViewController>(tool);
}

} // namespace qik::ui
