/*
 * Extends the brush panel for spot removal and the clone stamp, and routes spot removal repairs
 * through a progress dialog. The clone stamp panel first lets the brush panel build itself, then
 * adds its own rows and connects them to the tool. User input travels from control to tool through
 * the signal handlers, and updateControlsFromTool() carries the tool's state back with signals
 * blocked, so that a refresh does not count as input.
 */
#include "QuorvinImageKit/UI/PaintingTools/RepairToolViewControllers.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalBrushStroke.hpp"
#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString repairPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// The panel's column, before its closing stretch.
void insertRepairRows(QWidget* panel, QLayout* rows) {
    // The cast is unchecked: the brush panel's layout has to be a QVBoxLayout whose last item is
    // the closing stretch. With 5 items the rows go in at index 4 and the stretch moves to 5,
    // still last.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    column->insertLayout(column->count() - 1, rows);
}

} // namespace

// ---- spot removal

SpotRemovalToolViewController::SpotRemovalToolViewController(const std::shared_ptr<SpotRemovalTool>& tool)
    : BrushToolViewController(tool) {}

QWidget* SpotRemovalToolViewController::loadView() { return BrushToolViewController::loadView(); }

// ---- clone stamp

CloneStampToolViewController::CloneStampToolViewController(const std::shared_ptr<CloneStampTool>& tool)
    : BrushToolViewController(tool) {}

std::shared_ptr<CloneStampTool> CloneStampToolViewController::cloneStampTool() const {
    // Null when the tool is missing or of another class; the callers test for it and then do
    // nothing.
    return std::dynamic_pointer_cast<CloneStampTool>(tool());
}

QWidget* CloneStampToolViewController::loadView() {
    QWidget* panel = BrushToolViewController::loadView();

    // The group only links the buttons and does not own them; group, buttons and pop-up are
    // children of the panel and are deleted with it, so the stored pointers are valid no longer
    // than that.
    m_cloneUi.defineSourceOriginButton = new QButtonGroup(panel);
    m_cloneUi.defineSourceOriginButton->setObjectName("defineSourceOriginButton");
    m_defineButton = new QPushButton(repairPanelText("Set Source"), panel);
    m_defineButton->setObjectName("defineSourceOriginSegment");
    m_cloneButton = new QPushButton(repairPanelText("Clone"), panel);
    m_cloneButton->setObjectName("cloneSegment");
    for (QPushButton* button : {m_defineButton, m_cloneButton}) {
        button->setCheckable(true);
    }
    m_cloneUi.defineSourceOriginButton->addButton(m_defineButton, 0);
    m_cloneUi.defineSourceOriginButton->addButton(m_cloneButton, 1);
    m_cloneUi.defineSourceOriginButton->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(m_defineButton);
    segments->addWidget(m_cloneButton);

    m_cloneUi.blendModePopupButton = new QComboBox(panel);
    m_cloneUi.blendModePopupButton->setObjectName("blendModePopupButton");
    // Filled before the signal is connected below: the first item added to an empty pop-up becomes
    // current and emits currentIndexChanged, which would otherwise overwrite the tool's blend mode
    // while the panel loads.
    for (const qic::BlendMode mode : qic::allBlendModes) {
        m_cloneUi.blendModePopupButton->addItem(repairPanelText(qic::name(mode)), static_cast<int>(mode));
    }

    auto* form = new QFormLayout;
    form->addRow(repairPanelText("Mode:"), m_cloneUi.blendModePopupButton);
    form->addRow(repairPanelText("Source:"), segments);
    insertRepairRows(panel, form);

    connect(m_cloneUi.defineSourceOriginButton, &QButtonGroup::idClicked, this, [this] { toggleToolMode(); });
    connect(m_cloneUi.blendModePopupButton, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto t = cloneStampTool()) {
            t->setBlendMode(static_cast<qic::BlendMode>(m_cloneUi.blendModePopupButton->currentData().toInt()));
        }
    });
    return panel;
}

void CloneStampToolViewController::updateControlsFromTool() {
    BrushToolViewController::updateControlsFromTool();
    const auto t = cloneStampTool();
    // A refresh may come before loadView() has made the controls; the group stands for them all
    // here.
    if (!t || !m_cloneUi.defineSourceOriginButton) {
        return;
    }
    {
        const QSignalBlocker blocker(m_cloneUi.defineSourceOriginButton);
        const bool defining = t->toolMode() == CloneStampTool::ToolMode::defineSourceOrigin;
        // An exclusive group ignores unchecking its checked button. Going from define to clone,
        // this first call therefore has no effect, and checking the clone button below is what
        // clears this one.
        m_defineButton->setChecked(defining);
        m_cloneButton->setChecked(!defining);
    }
    const bool hasOrigin = t->originInDocument().has_value();
    m_defineButton->setEnabled(hasOrigin);
    m_cloneButton->setEnabled(hasOrigin);
    // Held to the end of the method: setting the index emits currentIndexChanged, whose handler
    // would write the mode back to the tool.
    const QSignalBlocker blocker(m_cloneUi.blendModePopupButton);
    m_cloneUi.blendModePopupButton->setCurrentIndex(
        m_cloneUi.blendModePopupButton->findData(static_cast<int>(t->blendMode())));
}

void CloneStampToolViewController::toggleToolMode() {
    if (const auto t = cloneStampTool(); t && m_cloneUi.defineSourceOriginButton) {
        // The clicked button is already checked when idClicked arrives, so checkedId() gives the
        // new choice: 0 defines the origin, any other id clones.
        t->setToolMode(m_cloneUi.defineSourceOriginButton->checkedId() == 0
                           ? CloneStampTool::ToolMode::defineSourceOrigin
                           : CloneStampTool::ToolMode::clone);
    }
}

std::unique_ptr<ToolViewController> makeSpotRemovalToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<SpotRemovalToolViewController>(std::dynamic_pointer_cast<SpotRemovalTool>(tool));
}

std::unique_ptr<ToolViewController> makeCloneStampToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<CloneStampToolViewController>(std::dynamic_pointer_cast<CloneStampTool>(tool));
}

void installSpotRemovalRunner() {
    SpotRemovalBrushStroke::setRepairRunner([](SpotRemovalTask task) {
        // Both callbacks below hold the same task, which keeps its operation and completion alive
        // until the last of them is gone.
        auto shared = std::make_shared<SpotRemovalTask>(std::move(task));
        qtk::ui::runWithProgressDialog<ci::Image>(
            shared->window, shared->label,
            [shared](qtk::ProgressIndicator& progress, const qtk::CancellationToken& token) {
                // The synthesis runs on its own queue; this worker waits for it while the main
                // thread serves the dialog.
                return shared->operation(&progress, token);
            },
            [shared](qtk::ui::ProgressOutcome<ci::Image> outcome) {
                // The completion gets either the image and a null error, or no image and the
                // outcome's error.
                if (outcome) {
                    shared->completion(std::move(*outcome), nullptr);
                } else {
                    shared->completion(std::nullopt, outcome.error());
                }
            });
    });
}

} // namespace qik::ui
