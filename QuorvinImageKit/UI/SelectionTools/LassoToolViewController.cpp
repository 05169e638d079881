/*
 * Adds a row with cancel and confirm buttons to the inherited selection panel and enables them by
 * the number of points in the lasso shape. Both buttons act on the tool and then run
 * updateControlsFromTool, so they follow the shape's new state. The tool is looked up again at
 * each use.
 */
#include "QuorvinImageKit/UI/SelectionTools/LassoToolViewController.hpp"

#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include <exception>

namespace qik::ui {
namespace {

QString lassoPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

LassoToolViewController::LassoToolViewController(const std::shared_ptr<LassoTool>& tool)
    : SelectionToolViewController(tool) {}

std::shared_ptr<LassoTool> LassoToolViewController::lassoTool() const {
    // Null when the base holds no tool or one of another type; the callers here then leave the
    // tool alone.
    return std::dynamic_pointer_cast<LassoTool>(tool());
}

QWidget* LassoToolViewController::loadView() {
    QWidget* panel = SelectionToolViewController::loadView();
    // Relies on the base panel having a vertical layout whose last entry is the stretch. With four
    // entries the row goes in at index 3 and the stretch moves to 4.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    int at = column->count() - 1; // before the closing stretch
    auto* buttons = new QWidget(panel);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    m_lassoUi.cancelButton = new QPushButton(lassoPanelText("Cancel"), buttons);
    m_lassoUi.cancelButton->setObjectName("cancelButton");
    m_lassoUi.confirmButton = new QPushButton(lassoPanelText("Confirm"), buttons);
    m_lassoUi.confirmButton->setObjectName("confirmButton");
    row->addWidget(m_lassoUi.cancelButton);
    row->addWidget(m_lassoUi.confirmButton);
    column->insertWidget(at, buttons);

    connect(m_lassoUi.confirmButton, &QPushButton::clicked, this, [this] { confirmSelection(); });
    connect(m_lassoUi.cancelButton, &QPushButton::clicked, this, [this] { cancelSelection(); });
    return panel;
}

void LassoToolViewController::updateControlsFromTool() {
    SelectionToolViewController::updateControlsFromTool();
    const auto t = lassoTool();
    if (!t) {
        return;
    }
    const auto* shape = t->lassoShape();
    // No shape counts as zero points, which disables both buttons. One or two points allow cancel
    // alone, and three allow both.
    const std::size_t points = shape ? shape->polygonPoints().size() : 0;
    // The pointers are null until loadView has run, so an earlier refresh skips the buttons.
    if (m_lassoUi.confirmButton) {
        m_lassoUi.confirmButton->setEnabled(points > 2);
    }
    if (m_lassoUi.cancelButton) {
        m_lassoUi.cancelButton->setEnabled(points >= 1);
    }
}

void LassoToolViewController::confirmSelection() {
    const auto t = lassoTool();
    if (!t) {
        return;
    }
    try {
        t->confirmSelection();
    } catch (...) {
        // Caught here so that the exception does not leave a Qt slot and the refresh below still
        // runs.
        presentError(std::current_exception());
    }
    updateControlsFromTool();
}

void LassoToolViewController::cancelSelection() {
    if (const auto t = lassoTool()) {
        t->cancelSelection();
    }
    updateControlsFromTool();
}

std::unique_ptr<ToolViewController> makeLassoToolViewController(const std::shared_ptr<Tool>& tool) {
    // The cast is unchecked: the caller must pass a LassoTool.
    return std::make_unique<LassoToolViewController>(std::static_pointer_cast<LassoTool>(tool));
}

} // namespace qik::ui
