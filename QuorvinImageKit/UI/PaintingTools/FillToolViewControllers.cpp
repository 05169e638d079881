#include "QuorvinImageKit/UI/PaintingTools/FillToolViewControllers.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qik::ui {
namespace {

constexpr int kFillPanelSliderSteps = 1000;

QString fillPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// Rows go above the panel's closing stretch.
void insertFillPanelRow(QWidget* panel, QWidget* row) {
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    column->insertWidget(column->count() - 1, row);
}

// The lock badge of a panel's indicator: a target locked for content or all editing.
void showFillPanelLockBadge(ToolTargetIndicatorView* indicator, const Tool& tool) {
    if (!indicator) {
        return;
    }
    const auto canvas = tool.targetCanvas();
    const bool locked =
        canvas && canvas->locks().containsAny(EditingLocks{EditingLocks::contentLocked, EditingLocks::editingLocked});
    if (indicator->isDrawingLockedBadge() != locked) {
        indicator->setDrawingLockedBadge(locked);
    }
}

// The tool's blend-mode pop-up. The list's highlight previews the mode on the tool; the
// preview ends when the pointer leaves the list or the list closes, and a pick is set after
// it. The pop-up owns the preview so that no signal reaches it once the panel is gone.
class BlendModePopUp final : public QComboBox {
public:
    BlendModePopUp(QWidget* parent, BlendModePreview preview) : QComboBox(parent), m_preview(std::move(preview)) {
        setObjectName("blendModePopUpButton");
        for (const qic::BlendMode mode : qic::allBlendModes) {
            if (!isFillToolBlendMode(mode)) {
                continue;
            }
            addItem(QString::fromStdString(localizedString(qic::name(mode))), static_cast<int>(mode));
        }
        connect(this, &QComboBox::highlighted, this, [this](int index) { previewItem(index); });
        // The highlight does not move when the pointer comes back to the item it left.
        connect(view(), &QAbstractItemView::entered, this,
                [this](const QModelIndex& index) { previewItem(index.row()); });
        view()->viewport()->installEventFilter(this);
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (const auto mode = qic::blendMode(itemData(index).toInt())) {
                m_preview.choose(*mode);
            }
        });
    }

    void hidePopup() override {
        QComboBox::hidePopup();
        m_preview.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view()->viewport() && event->type() == QEvent::Leave) {
            m_preview.end();
        }
        return QComboBox::eventFilter(watched, event);
    }

private:
    void previewItem(int index) {
        if (!view()->isVisible()) {
            return;
        }
        if (const auto mode = qic::blendMode(itemData(index).toInt())) {
            m_preview.preview(*mode);
        }
    }

    BlendModePreview m_preview;
};

void showBlendMode(QComboBox* popUp, qic::BlendMode mode) {
    if (popUp) {
        const QSignalBlocker blocker(popUp);
        popUp->setCurrentIndex(popUp->findData(static_cast<int>(mode)));
    }
}

// A setter of the tool that does nothing once the tool is gone.
template <typename T, typename Owner, typename V>
std::function<void(V)> toolSetter(const std::weak_ptr<T>& weak, void (Owner::*set)(V)) {
    return [weak, set](V value) {
        if (const auto tool = weak.lock()) {
            ((*tool).*set)(value);
        }
    };
}

// A slider and a field over minimum … maximum, shown multiplied by `scale` (percent: 100).
ToolNumberRow makeNumberRow(QFormLayout* form, QWidget* parent, const char* name, std::string_view label,
                            double minimum, double maximum, double scale, std::function<void(double)> set) {
    ToolNumberRow row{nullptr, nullptr, scale, minimum, maximum};
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    row.slider = new QSlider(Qt::Horizontal, box);
    row.slider->setObjectName(QString(name) + "Slider");
    row.slider->setRange(0, kFillPanelSliderSteps);
    row.field = new QLineEdit(box);
    row.field->setObjectName(QString(name) + "Field");
    row.field->setMaximumWidth(60);
    layout->addWidget(row.slider, 1);
    layout->addWidget(row.field);
    form->addRow(fillPanelText(label), box);
    QObject::connect(row.slider, &QSlider::valueChanged, box, [minimum, maximum, set](int position) {
        set(minimum + (maximum - minimum) * position / kFillPanelSliderSteps);
    });
    QObject::connect(row.field, &QLineEdit::editingFinished, box, [field = row.field, minimum, maximum, scale, set] {
        bool ok = false;
        const double typed = field->text().toDouble(&ok);
        if (ok && std::isfinite(typed)) {
            set(std::clamp(typed / scale, minimum, maximum));
        }
    });
    return row;
}

// The mode pop-up and the opacity row of a tool with a blend mode and an opacity.
template <typename T>
ToolBlendRows makeToolBlendRows(QFormLayout* form, QWidget* parent, const std::shared_ptr<T>& tool) {
    const std::weak_ptr<T> weak = tool;
    BlendModePreview preview(
        [weak]() -> std::optional<qic::BlendMode> {
            const auto t = weak.lock();
            return t ? std::optional(t->blendMode()) : std::nullopt;
        },
        [weak](qic::BlendMode mode) {
            if (const auto t = weak.lock()) {
                t->setBlendMode(mode);
            }
        },
        [weak]() -> fnd::UndoManager* {
            const auto t = weak.lock();
            const auto page = t ? t->selectedPage() : nullptr;
            return page ? page->undoManager() : nullptr;
        });
    ToolBlendRows rows;
    rows.blendMode = new BlendModePopUp(parent, std::move(preview));
    form->addRow(fillPanelText("Mode:"), rows.blendMode);
    rows.opacity = makeNumberRow(form, parent, "opacity", "Opacity:", 0, 1, 100, toolSetter(weak, &T::setOpacity));
    return rows;
}

void showNumber(const ToolNumberRow& row, double value) {
    if (!row.slider) {
        return;
    }
    const QSignalBlocker sliderBlocker(row.slider);
    const QSignalBlocker fieldBlocker(row.field);
    const double span = row.maximum - row.minimum;
    row.slider->setValue(
        static_cast<int>(std::lround(span > 0 ? (value - row.minimum) / span * kFillPanelSliderSteps : 0)));
    row.field->setText(QString::number(value * row.scale, 'f', row.scale == 1 ? 1 : 0));
}

void showToolBlendRows(const ToolBlendRows& rows, qic::BlendMode mode, double opacity) {
    showBlendMode(rows.blendMode, mode);
    showNumber(rows.opacity, opacity);
}

QCheckBox* makeSwitch(QFormLayout* form, QWidget* parent, const char* name, std::string_view label,
                      std::function<void(bool)> set) {
    auto* box = new QCheckBox(fillPanelText(label), parent);
    box->setObjectName(name);
    form->addRow(box);
    QObject::connect(box, &QCheckBox::toggled, box, [set = std::move(set)](bool on) { set(on); });
    return box;
}

void showSwitch(QCheckBox* box, bool on) {
    if (box) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
}

template <typename T>
ToolSamplingRows makeToolSamplingRows(QFormLayout* form, QWidget* parent, const std::weak_ptr<T>& weak) {
    ToolSamplingRows rows;
    rows.tolerance =
        makeNumberRow(form, parent, "tolerance", "Tolerance:", 0, 1, 100, toolSetter(weak, &T::setTolerance));
    rows.antiAlias = makeSwitch(form, parent, "antiAliasCheckBox", "Anti-alias", toolSetter(weak, &T::setAntiAlias));
    rows.contiguous = makeSwitch(form, parent, "contiguousCheckBox", "Contiguous", toolSetter(weak, &T::setContiguous));
    rows.sampleAllLayers = makeSwitch(form, parent, "sampleAllLayersCheckBox", "Sample All Layers",
                                      toolSetter(weak, &T::setSampleAllLayers));
    return rows;
}

template <typename T>
void showToolSamplingRows(const ToolSamplingRows& rows, const T& tool) {
    showNumber(rows.tolerance, tool.tolerance());
    showSwitch(rows.antiAlias, tool.antiAlias());
    showSwitch(rows.contiguous, tool.contiguous());
    showSwitch(rows.sampleAllLayers, tool.sampleAllLayers());
}

// The tool of the panel when it still lives; another class ends the program.
template <typename T>
std::shared_ptr<T> fillPanelTool(const ToolViewController& panel, const char* what) {
    const auto tool = panel.tool();
    if (!tool) {
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<T>(tool);
    if (!typed) {
        QTK_FATAL(std::string(what) + ": a panel of another tool");
    }
    return typed;
}

} // namespace

// ---- paint bucket

FillToolViewController::FillToolViewController(const std::shared_ptr<FillTool>& tool) : ToolViewController(tool) {}

FillToolViewController::~FillToolViewController() = default;

std::shared_ptr<FillTool> FillToolViewController::fillTool() const {
    return fillPanelTool<FillTool>(*this, "FillToolViewController");
}

QWidget* FillToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    const auto t = fillTool();
    if (t) {
        m_ui.contentPane = std::make_shared<FillFilterViewController>(t->fillGenerator(), "FillFilter");
        QWidget* content = m_ui.contentPane->view();
        content->setObjectName("fillContentPane");
        insertFillPanelRow(panel, content);
    }
    auto* settings = new QWidget(panel);
    auto* form = new QFormLayout(settings);
    form->setContentsMargins(0, 0, 0, 0);
    const std::weak_ptr<FillTool> weak = t;
    m_ui.blendRows = makeToolBlendRows(form, settings, t);
    m_ui.samplingRows = makeToolSamplingRows(form, settings, weak);
    insertFillPanelRow(panel, settings);
    return panel;
}

void FillToolViewController::updateControlsFromTool() {
    ToolViewController::updateControlsFromTool();
    const auto t = fillTool();
    if (!t || !t->selectedPage()) {
        return;
    }
    showFillPanelLockBadge(panelUi().toolTargetIndicator, *t);
    if (m_ui.contentPane) {
        m_ui.contentPane->update();
    }
    showToolBlendRows(m_ui.blendRows, t->blendMode(), t->opacity());
    showToolSamplingRows(m_ui.samplingRows, *t);
}

void FillToolViewController::startColorSampling() {
    if (m_ui.contentPane && m_ui.contentPane->ui().colorButton) {
        m_ui.contentPane->ui().colorButton->sampleScreenColor(true);
    }
}

// ---- gradient

GradientToolViewController::GradientToolViewController(const std::shared_ptr<GradientTool>& tool)
    : ToolViewController(tool) {}

std::shared_ptr<GradientTool> GradientToolViewController::gradientTool() const {
    return fillPanelTool<GradientTool>(*this, "GradientToolViewController");
}

QWidget* GradientToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    auto* settings = new QWidget(panel);
    auto* form = new QFormLayout(settings);
    form->setContentsMargins(0, 0, 0, 0);
    // Six full names do not fit the sidebar: the segments are short, the label and the tool
    // tips give the whole name.
    constexpr qic::GradientType kTypes[] = {qic::GradientType::linear,  qic::GradientType::radial,
                                            qic::GradientType::angle,   qic::GradientType::reflected,
                                            qic::GradientType::diamond, qic::GradientType::shaped};
    std::vector<SegmentedControl::Segment> types;
    for (const auto type : kTypes) {
        const QString name = QString::fromStdString(qic::localizedName(type));
        types.push_back({name.left(3), static_cast<int>(qic::tag(type))});
    }
    m_ui.gradientTypeControl = new SegmentedControl(std::move(types), SegmentedControl::Mode::selectOne, settings);
    m_ui.gradientTypeControl->setObjectName("gradientTypeControl");
    for (int i = 0; i < m_ui.gradientTypeControl->segmentCount(); ++i) {
        m_ui.gradientTypeControl->button(i)->setToolTip(QString::fromStdString(qic::localizedName(kTypes[i])));
    }
    m_ui.gradientTypeControl->onAction = [this] { updateSelectedGradientType(); };
    m_ui.gradientLabel = new QLabel(settings);
    m_ui.gradientLabel->setObjectName("gradientLabel");
    form->addRow(fillPanelText("Type:"), m_ui.gradientTypeControl);
    form->addRow(QString(), m_ui.gradientLabel);
    m_ui.gradientEditor = new ColorGradientEditor(settings);
    m_ui.gradientEditor->setObjectName("gradientEditor");
    m_ui.gradientEditor->setMinimumHeight(60);
    form->addRow(m_ui.gradientEditor);
    m_ui.gradientDitherButton =
        new SegmentedControl({{fillPanelText("Dither"), 0}}, SegmentedControl::Mode::selectAny, settings);
    m_ui.gradientDitherButton->setObjectName("gradientDitherButton");
    m_ui.gradientDitherButton->onAction = [this] { toggleDitherGradient(); };
    form->addRow(QString(), m_ui.gradientDitherButton);
    m_ui.blendRows = makeToolBlendRows(form, settings, gradientTool());
    insertFillPanelRow(panel, settings);
    return panel;
}

void GradientToolViewController::viewWillAppear() {
    ToolViewController::viewWillAppear();
    if (m_ui.gradientEditor) {
        m_ui.gradientEditor->setDelegate(this);
    }
}

void GradientToolViewController::updateControlsFromTool() {
    ToolViewController::updateControlsFromTool();
    const auto t = tool();
    const auto gradient = std::dynamic_pointer_cast<GradientTool>(t);
    if (!gradient) {
        return;
    }
    showFillPanelLockBadge(panelUi().toolTargetIndicator, *gradient);
    if (m_ui.gradientTypeControl) {
        m_ui.gradientTypeControl->selectSegment(static_cast<int>(qic::tag(gradient->gradientType())));
    }
    if (m_ui.gradientLabel) {
        m_ui.gradientLabel->setText(QString::fromStdString(qic::localizedName(gradient->gradientType())));
    }
    if (m_ui.gradientEditor) {
        const auto page = gradient->selectedPage();
        m_ui.gradientEditor->setColorSpace(page ? page->colorSpace() : cg::ColorSpace::deviceRGB());
        m_ui.gradientEditor->setBitDepth(page ? page->bitDepth() : 8);
        m_ui.gradientEditor->setGradient(gradient->gradient());
    }
    if (m_ui.gradientDitherButton) {
        m_ui.gradientDitherButton->setSelected(0, gradient->dither());
    }
    showToolBlendRows(m_ui.blendRows, gradient->blendMode(), gradient->opacity());
}

void GradientToolViewController::updateSelectedGradientType() {
    const auto t = gradientTool();
    const auto tag = m_ui.gradientTypeControl ? m_ui.gradientTypeControl->selectedTag() : std::nullopt;
    if (!t || !tag) {
        return;
    }
    if (*tag < 0 || *tag > 5) {
        QTK_FATAL("GradientToolViewController: a gradient type tag out of range");
    }
    t->setGradientType(qic::gradientTypeWithTag(*tag));
}

void GradientToolViewController::toggleDitherGradient() {
    if (const auto t = gradientTool()) {
        t->setDither(!t->dither());
    }
}

void GradientToolViewController::colorGradientEditorDidChange(ColorGradientEditor& editor) {
    if (const auto t = gradientTool()) {
        t->setGradient(editor.gradient());
    }
}

// ---- magic eraser

MagicEraserToolViewController::MagicEraserToolViewController(const std::shared_ptr<MagicEraserTool>& tool)
    : ToolOptionsViewController(tool) {}

std::shared_ptr<MagicEraserTool> MagicEraserToolViewController::magicEraserTool() const {
    return fillPanelTool<MagicEraserTool>(*this, "MagicEraserToolViewController");
}

void MagicEraserToolViewController::updateControlsFromTool() {
    ToolOptionsViewController::updateControlsFromTool();
    const auto t = magicEraserTool();
    if (!t) {
        return;
    }
    showFillPanelLockBadge(panelUi().toolTargetIndicator, *t);
}

// ---- makers

std::unique_ptr<ToolViewController> makeFillToolViewController(const std::shared_ptr<Tool>& tool) {
    const auto t = std::dynamic_pointer_cast<FillTool>(tool);
    if (!t) {
        QTK_FATAL("makeFillToolViewController: not a paint bucket");
    }
    return std::make_unique<FillToolViewController>(t);
}

std::unique_ptr<ToolViewController> makeGradientToolViewController(const std::shared_ptr<Tool>& tool) {
    const auto t = std::dynamic_pointer_cast<GradientTool>(tool);
    if (!t) {
        QTK_FATAL("makeGradientToolViewController: not a gradient tool");
    }
    return std::make_unique<GradientToolViewController>(t);
}

std::unique_ptr<ToolViewController> makeMagicEraserToolViewController(const std::shared_ptr<Tool>& tool) {
    const auto t = std::dynamic_pointer_cast<MagicEraserTool>(tool);
    if (!t) {
        QTK_FATAL("makeMagicEraserToolViewController: not a magic eraser");
    }
    return std::make_unique<MagicEraserToolViewController>(t);
}

} // namespace qik::ui
