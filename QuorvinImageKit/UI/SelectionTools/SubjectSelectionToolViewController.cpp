#include "QuorvinImageKit/UI/SelectionTools/SubjectSelectionToolViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString subjectPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

SubjectSelectionToolViewController::SubjectSelectionToolViewController(
    const std::shared_ptr<SubjectSelectionTool>& tool)
    : SelectionToolViewController(tool) {}

std::shared_ptr<SubjectSelectionTool> SubjectSelectionToolViewController::subjectTool() const {
    return std::dynamic_pointer_cast<SubjectSelectionTool>(tool());
}

QWidget* SubjectSelectionToolViewController::loadView() {
    QWidget* panel = SelectionToolViewController::loadView();
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    int at = column->count() - 1; // before the closing stretch
    m_selectionModePanel = new QWidget(panel);
    m_selectionModePanel->setObjectName("selectionModePanel");
    auto* row = new QHBoxLayout(m_selectionModePanel);
    row->setContentsMargins(0, 0, 0, 0);
    m_selectionModeButton = new SegmentedControl({{subjectPanelText("Rectangle"), 0}, {subjectPanelText("Lasso"), 1}},
                                                 SegmentedControl::Mode::selectOne, m_selectionModePanel);
    m_selectionModeButton->setObjectName("selectionModeButton");
    m_selectionModeDescriptionLabel = new QLabel(m_selectionModePanel);
    m_selectionModeDescriptionLabel->setObjectName("selectionModeDescriptionLabel");
    row->addWidget(m_selectionModeButton);
    row->addWidget(m_selectionModeDescriptionLabel, 1);
    column->insertWidget(at++, m_selectionModePanel);
    m_backEndLabel = new QLabel(panel);
    m_backEndLabel->setObjectName("segmentationBackEndLabel");
    m_backEndLabel->setWordWrap(true);
    column->insertWidget(at++, m_backEndLabel);
    m_selectionModeButton->onAction = [this] { updateSelectionMode(); };
    return panel;
}

void SubjectSelectionToolViewController::viewDidLoad() {
    SelectionToolViewController::viewDidLoad();
    m_selectionModePanel->setHidden(true);
    updateControlsFromTool();
}

void SubjectSelectionToolViewController::updateControlsFromTool() {
    SelectionToolViewController::updateControlsFromTool();
    const auto t = subjectTool();
    if (!t) {
        QTK_FATAL("SubjectSelectionToolViewController: no subject selection tool");
    }
    if (!m_selectionModeButton) {
        return;
    }
    const bool lasso = t->selectionMode() == SubjectSelectionTool::SelectionMode::lasso;
    m_selectionModeButton->selectSegment(lasso ? 1 : 0);
    m_selectionModeDescriptionLabel->setText(subjectPanelText(lasso ? "Lasso" : "Rectangle"));
    const std::string backEnd = segmentationServices().backEndName();
    m_backEndLabel->setText(backEnd.empty() ? subjectPanelText("No segmentation available")
                                            : QString::fromStdString(backEnd));
}

void SubjectSelectionToolViewController::updateSelectionMode() {
    const auto t = subjectTool();
    if (!t || !m_selectionModeButton) {
        QTK_FATAL("SubjectSelectionToolViewController: no subject selection tool");
    }
    switch (m_selectionModeButton->selectedTag().value_or(-1)) {
    case 0:
        t->setSelectionMode(SubjectSelectionTool::SelectionMode::rectangle);
        break;
    case 1:
        t->setSelectionMode(SubjectSelectionTool::SelectionMode::lasso);
        break;
    default:
        QTK_FATAL("Unknown tag.");
    }
}

std::unique_ptr<ToolViewController> makeSubjectSelectionToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<SubjectSelectionToolViewController>(std::static_pointer_cast<SubjectSelectionTool>(tool));
}

} // namespace qik::ui
