#include "QuorvinImageKit/UI/PaintingTools/RetouchToolViewControllers.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {
namespace {

constexpr int kSmudgeSliderSteps = 1000;

QString retouchPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// Rows go above the panel's closing stretch.
void insertRetouchRow(QWidget* panel, QLayout* row) {
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    column->insertLayout(column->count() - 1, row);
}

} // namespace

// ---- dodge and burn

DodgeBurnToolViewController::DodgeBurnToolViewController(const std::shared_ptr<BrushTool>& tool)
    : BrushToolViewController(tool) {}

QWidget* DodgeBurnToolViewController::loadView() {
    QWidget* panel = BrushToolViewController::loadView();
    hideBrushColorControls();
    m_toneUi.tonalRangeSegmentedControl = new SegmentedControl(
        {{retouchPanelText(string(TonalRange::shadows)), static_cast<int>(TonalRange::shadows)},
         {retouchPanelText(string(TonalRange::midtones)), static_cast<int>(TonalRange::midtones)},
         {retouchPanelText(string(TonalRange::highlights)), static_cast<int>(TonalRange::highlights)}},
        SegmentedControl::Mode::selectOne, panel);
    m_toneUi.tonalRangeSegmentedControl->setObjectName("tonalRangeSegmentedControl");
    m_toneUi.tonalRangeSegmentedControl->onAction = [this] { updateTonalRange(); };
    m_toneUi.tonalRangeLabel = new QLabel(panel);
    m_toneUi.tonalRangeLabel->setObjectName("tonalRangeLabel");
    auto* row = new QVBoxLayout;
    row->addWidget(new QLabel(retouchPanelText("Range:"), panel));
    row->addWidget(m_toneUi.tonalRangeSegmentedControl);
    row->addWidget(m_toneUi.tonalRangeLabel);
    insertRetouchRow(panel, row);
    return panel;
}

void DodgeBurnToolViewController::updateControlsFromTool() {
    BrushToolViewController::updateControlsFromTool();
    const auto t = std::dynamic_pointer_cast<ToneBrushTool>(tool());
    if (!t) {
        QTK_FATAL("DodgeBurnToolViewController: neither a dodge nor a burn tool");
    }
    if (m_toneUi.tonalRangeSegmentedControl) {
        m_toneUi.tonalRangeSegmentedControl->selectSegment(static_cast<int>(t->tonalRange()));
    }
    if (m_toneUi.tonalRangeLabel) {
        m_toneUi.tonalRangeLabel->setText(QString::fromStdString(localizedName(t->tonalRange())));
    }
}

void DodgeBurnToolViewController::updateTonalRange() {
    const auto t = std::dynamic_pointer_cast<ToneBrushTool>(tool());
    if (!t) {
        QTK_FATAL("DodgeBurnToolViewController: neither a dodge nor a burn tool");
    }
    const auto tag = m_toneUi.tonalRangeSegmentedControl->selectedTag();
    if (const auto range = tag ? tonalRange(*tag) : std::nullopt) {
        t->setTonalRange(*range);
    }
}

// ---- sponge

SpongeToolViewController::SpongeToolViewController(const std::shared_ptr<BrushTool>& tool)
    : BrushToolViewController(tool) {}

QWidget* SpongeToolViewController::loadView() {
    QWidget* panel = BrushToolViewController::loadView();
    hideBrushColorControls();
    using Type = SpongeTool::SaturationType;
    using Method = SpongeTool::SaturationMethod;
    m_spongeUi.typePopUpButton = new QComboBox(panel);
    m_spongeUi.typePopUpButton->setObjectName("typePopUpButton");
    m_spongeUi.typePopUpButton->addItem(retouchPanelText("Saturate"), static_cast<int>(Type::saturate));
    m_spongeUi.typePopUpButton->addItem(retouchPanelText("Desaturate"), static_cast<int>(Type::desaturate));
    m_spongeUi.methodPopUpButton = new QComboBox(panel);
    m_spongeUi.methodPopUpButton->setObjectName("methodPopUpButton");
    m_spongeUi.methodPopUpButton->addItem(retouchPanelText("Saturation"), static_cast<int>(Method::colorControls));
    m_spongeUi.methodPopUpButton->addItem(retouchPanelText("Vibrance"), static_cast<int>(Method::vibrance));
    auto* form = new QFormLayout;
    form->addRow(retouchPanelText("Mode:"), m_spongeUi.typePopUpButton);
    form->addRow(retouchPanelText("Method:"), m_spongeUi.methodPopUpButton);
    insertRetouchRow(panel, form);
    connect(m_spongeUi.typePopUpButton, &QComboBox::activated, this, [this] {
        const auto t = std::dynamic_pointer_cast<SpongeTool>(tool());
        if (const auto type =
                t ? SpongeTool::saturationType(m_spongeUi.typePopUpButton->currentData().toInt()) : std::nullopt) {
            t->setType(*type);
        }
    });
    connect(m_spongeUi.methodPopUpButton, &QComboBox::activated, this, [this] {
        const auto t = std::dynamic_pointer_cast<SpongeTool>(tool());
        if (const auto method =
                t ? SpongeTool::saturationMethod(m_spongeUi.methodPopUpButton->currentData().toInt()) : std::nullopt) {
            t->setMethod(*method);
        }
    });
    return panel;
}

void SpongeToolViewController::updateControlsFromTool() {
    BrushToolViewController::updateControlsFromTool();
    const auto t = std::dynamic_pointer_cast<SpongeTool>(tool());
    if (!t) {
        QTK_FATAL("SpongeToolViewController: not a sponge tool");
    }
    if (m_spongeUi.typePopUpButton) {
        const QSignalBlocker blocker(m_spongeUi.typePopUpButton);
        m_spongeUi.typePopUpButton->setCurrentIndex(m_spongeUi.typePopUpButton->findData(static_cast<int>(t->type())));
    }
    if (m_spongeUi.methodPopUpButton) {
        const QSignalBlocker blocker(m_spongeUi.methodPopUpButton);
        m_spongeUi.methodPopUpButton->setCurrentIndex(
            m_spongeUi.methodPopUpButton->findData(static_cast<int>(t->method())));
    }
}

// ---- smudge

SmudgeToolViewController::SmudgeToolViewController(const std::shared_ptr<BrushTool>& tool)
    : BrushToolViewController(tool) {}

QWidget* SmudgeToolViewController::loadView() {
    QWidget* panel = BrushToolViewController::loadView();
    hideBrushColorControls();
    m_smudgeUi.strengthSlider = new QSlider(Qt::Horizontal, panel);
    m_smudgeUi.strengthSlider->setObjectName("strengthSlider");
    m_smudgeUi.strengthSlider->setRange(0, kSmudgeSliderSteps);
    m_smudgeUi.strengthTextField = new QLineEdit(panel);
    m_smudgeUi.strengthTextField->setObjectName("strengthTextField");
    m_smudgeUi.strengthTextField->setMaximumWidth(64);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(retouchPanelText("Strength:"), panel));
    row->addWidget(m_smudgeUi.strengthSlider, 1);
    row->addWidget(m_smudgeUi.strengthTextField);
    insertRetouchRow(panel, row);
    connect(m_smudgeUi.strengthSlider, &QSlider::valueChanged, this, [this](int value) {
        const double span = SmudgeTool::strengthMax - SmudgeTool::strengthMin;
        takeStrength(SmudgeTool::strengthMin + span * value / kSmudgeSliderSteps);
    });
    connect(m_smudgeUi.strengthTextField, &QLineEdit::editingFinished, this,
            [this] { takeStrength(m_smudgeUi.strengthTextField->text().trimmed().toDouble()); });
    return panel;
}

void SmudgeToolViewController::takeStrength(double strength) {
    const auto t = std::dynamic_pointer_cast<SmudgeTool>(tool());
    if (!t) {
        QTK_FATAL("SmudgeToolViewController: not a smudge tool");
    }
    t->setStrength(strength);
    // The strength has no refresh of its own; a clamped value shows at once.
    updateControlsFromTool();
}

void SmudgeToolViewController::updateControlsFromTool() {
    BrushToolViewController::updateControlsFromTool();
    const auto t = std::dynamic_pointer_cast<SmudgeTool>(tool());
    if (!t) {
        QTK_FATAL("SmudgeToolViewController: not a smudge tool");
    }
    const double span = SmudgeTool::strengthMax - SmudgeTool::strengthMin;
    if (m_smudgeUi.strengthSlider) {
        const QSignalBlocker blocker(m_smudgeUi.strengthSlider);
        m_smudgeUi.strengthSlider->setValue(
            static_cast<int>(std::lround((t->strength() - SmudgeTool::strengthMin) / span * kSmudgeSliderSteps)));
    }
    if (m_smudgeUi.strengthTextField) {
        const QSignalBlocker blocker(m_smudgeUi.strengthTextField);
        m_smudgeUi.strengthTextField->setText(QString::number(t->strength(), 'g', 6));
    }
}

// ---- blur and sharpen

namespace {

class FilterBrushToolViewController final : public BrushToolViewController {
public:
    using BrushToolViewController::BrushToolViewController;

protected:
    QWidget* loadView() override {
        QWidget* panel = BrushToolViewController::loadView();
        hideBrushColorControls();
        return panel;
    }
};

} // namespace

std::unique_ptr<ToolViewController> makeDodgeBurnToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<DodgeBurnToolViewController>(std::static_pointer_cast<BrushTool>(tool));
}

std::unique_ptr<ToolViewController> makeSpongeToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<SpongeToolViewController>(std::static_pointer_cast<BrushTool>(tool));
}

std::unique_ptr<ToolViewController> makeSmudgeToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<SmudgeToolViewController>(std::static_pointer_cast<BrushTool>(tool));
}

std::unique_ptr<ToolViewController> makeFilterBrushToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<FilterBrushToolViewController>(std::static_pointer_cast<BrushTool>(tool));
}

} // namespace qik::ui
