/*
 * Adds a shape choice and a back-end line to the common selection panel, below the commands. The
 * shape buttons write to the tool through updateSelectionMode, and updateControlsFromTool reads
 * the tool back into the widgets. Each override runs the base version first, because it builds on
 * the widgets and layout the base has made. Unlike the base, which returns quietly without its
 * tool, this panel treats a missing subject tool as a fatal error.
 */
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
    // The base has already put its commands before the stretch, so counting again places these
    // rows after them.
    int at = column->count() - 1; // before the closing stretch
    m_subjectUi.selectionModePanel = new QWidget(panel);
    m_subjectUi.selectionModePanel->setObjectName("selectionModePanel");
    auto* row = new QHBoxLayout(m_subjectUi.selectionModePanel);
    row->setContentsMargins(0, 0, 0, 0);
    m_subjectUi.selectionModeButton =
        new SegmentedControl({{subjectPanelText("Rectangle"), 0}, {subjectPanelText("Lasso"), 1}},
                             SegmentedControl::Mode::selectOne, m_subjectUi.selectionModePanel);
    m_subjectUi.selectionModeButton->setObjectName("selectionModeButton");
    m_subjectUi.selectionModeDescriptionLabel = new QLabel(m_subjectUi.selectionModePanel);
    m_subjectUi.selectionModeDescriptionLabel->setObjectName("selectionModeDescriptionLabel");
    row->addWidget(m_subjectUi.selectionModeButton);
    row->addWidget(m_subjectUi.selectionModeDescriptionLabel, 1);
    column->insertWidget(at++, m_subjectUi.selectionModePanel);
    m_subjectUi.backEndLabel = new QLabel(panel);
    m_subjectUi.backEndLabel->setObjectName("segmentationBackEndLabel");
    m_subjectUi.backEndLabel->setWordWrap(true);
    column->insertWidget(at++, m_subjectUi.backEndLabel);
    // Connected here but acting only on a user's choice; the tool's own value is shown by
    // updateControlsFromTool.
    m_subjectUi.selectionModeButton->onAction = [this] { updateSelectionMode(); };
    return panel;
}

void SubjectSelectionToolViewController::viewDidLoad() {
    SelectionToolViewController::viewDidLoad();
    // Only the group is hidden. Its button and label are still kept up to date, so they are right
    // if it is shown.
    m_subjectUi.selectionModePanel->setHidden(true);
    updateControlsFromTool();
}

void SubjectSelectionToolViewController::updateControlsFromTool() {
    SelectionToolViewController::updateControlsFromTool();
    const auto t = subjectTool();
    // Checked before the widgets, so a wrong or vanished tool is fatal even when the view isn't
    // loaded.
    if (!t) {
        QTK_FATAL("SubjectSelectionToolViewController: no subject selection tool");
    }
    // This button stands for all the widgets here, since loadView creates them together.
    if (!m_subjectUi.selectionModeButton) {
        return;
    }
    // This is the tool's own rectangle or lasso mode, not the page's new/add/subtract/intersect
    // mode that the base reads through a SelectionTool pointer.
    const bool lasso = t->selectionMode() == SubjectSelectionTool::SelectionMode::lasso;
    m_subjectUi.selectionModeButton->selectSegment(lasso ? 1 : 0);
    m_subjectUi.selectionModeDescriptionLabel->setText(subjectPanelText(lasso ? "Lasso" : "Rectangle"));
    // Asked again on every update, so a changed back end appears at the next refresh. An empty
    // name shows the "No segmentation available" text.
    const std::string backEnd = segmentationServices().backEndName();
    m_subjectUi.backEndLabel->setText(backEnd.empty() ? subjectPanelText("No segmentation available")
                                                      : QString::fromStdString(backEnd));
}

void SubjectSelectionToolViewController::updateSelectionMode() {
    const auto t = subjectTool();
    if (!t || !m_subjectUi.selectionModeButton) {
        QTK_FATAL("SubjectSelectionToolViewController: no subject selection tool");
    }
    // No selection becomes -1 and falls to the default, so it is fatal like an unknown tag. A new
    // segment needs a case here and in updateControlsFromTool.
    switch (m_subjectUi.selectionModeButton->selectedTag().value_or(-1)) {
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
    // Unchecked cast: the tool must be a SubjectSelectionTool.
    return std::make_unique<SubjectSelectionToolViewController>(std::static_pointer_cast<SubjectSelectionTool>(tool));
}

} // namespace qik::ui
