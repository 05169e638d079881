/*
 * Builds and drives the options panels of the paint bucket, gradient and magic eraser tools on top
 * of ToolOptionsViewController. For the bucket and the gradient, the base class lays out the
 * column first and loadView then slips further sections in above the declared options. Controls
 * write gradient and blend-mode edits to the tool, and updateControlsFromTool carries the tool's
 * state back into the controls. Both panels share a blend-mode pop-up that tries a mode out on the
 * tool while its list is open. A tool may be gone while its panel remains, so the methods test for
 * null, whereas a maker handed the wrong class of tool ends the program.
 */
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
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString fillPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// The lock badge of a panel's indicator: a target locked for content or all editing.
void showFillPanelLockBadge(ToolTargetIndicatorView* indicator, const Tool& tool) {
    if (!indicator) {
        return;
    }
    const auto canvas = tool.targetCanvas();
    // Either lock is enough to show the badge. With no target canvas the result is false, so a
    // badge left from an earlier target is cleared.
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
            // The mode travels as item data because skipped modes shift the rows: a row number is
            // not a mode's number. Every lookup below goes through itemData or findData for that
            // reason.
            addItem(QString::fromStdString(localizedString(qic::name(mode))), static_cast<int>(mode));
        }
        connect(this, &QComboBox::highlighted, this, [this](int index) { previewItem(index); });
        // The highlight does not move when the pointer comes back to the item it left.
        connect(view(), &QAbstractItemView::entered, this,
                [this](const QModelIndex& index) { previewItem(index.row()); });
        view()->viewport()->installEventFilter(this);
        // Qt emits activated for a user's pick only, not for setCurrentIndex, so refreshing the
        // pop-up from the tool cannot come back here as a choice.
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (const auto mode = qic::blendMode(itemData(index).toInt())) {
                m_preview.choose(*mode);
            }
        });
    }

    // Runs for a pick and for a dismissal alike. Leaving the list and then closing it calls end()
    // twice in a row, so end() has to accept a call with no preview running.
    void hidePopup() override {
        QComboBox::hidePopup();
        m_preview.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Leave events of the list arrive at its viewport, hence the filter there. The event is
        // passed on to the base class and not swallowed, so the combo box still handles it.
        if (watched == view()->viewport() && event->type() == QEvent::Leave) {
            m_preview.end();
        }
        return QComboBox::eventFilter(watched, event);
    }

private:
    void previewItem(int index) {
        // A highlight reported while the list is closed must not start a preview: neither the
        // pointer leaving nor the list closing would follow to end it.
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
        // Showing the tool's mode is no edit, so listeners hear no index change. A mode missing
        // from the list makes findData return -1, which leaves the pop-up with nothing selected.
        const QSignalBlocker blocker(popUp);
        popUp->setCurrentIndex(popUp->findData(static_cast<int>(mode)));
    }
}

// The blend-mode pop-up of a tool with a blend mode, in a row of its own above the tool's
// declared options (or at the end of `form`).
template <typename T>
QComboBox* makeToolBlendModeRow(QFormLayout* form, QWidget* parent, const std::shared_ptr<T>& tool) {
    // The three callbacks hold the tool weakly, so the pop-up does not keep it alive. Once the
    // tool is gone, or if it was null from the start, they report no mode, set nothing and give no
    // undo manager.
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
            // Looked up at each call, so undo follows the page selected at that moment and not the
            // one selected when the row was made.
            const auto page = t ? t->selectedPage() : nullptr;
            return page ? page->undoManager() : nullptr;
        });
    auto* popUp = new BlendModePopUp(parent, std::move(preview));
    form->addRow(fillPanelText("Mode:"), popUp);
    return popUp;
}

// Places a section of the panel just above its declared options' rows.
void insertAboveFillPanelOptions(QWidget* panel, const ToolOptionsViewController& options, QWidget* section) {
    // The cast is unchecked: the panel's top layout must be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    const SettingsPane* pane = options.optionsUi().settingsPane;
    const int at = pane && pane->view() ? column->indexOf(pane->view()) : -1;
    // Inserting at the pane's index pushes the pane down, so successive sections keep their call
    // order: with the pane at 1, the first section takes 1, the pane moves to 2, and the next
    // section takes 2. Without a pane the section goes before the column's last item; in an empty
    // column the index is -1, which Qt treats as append.
    column->insertWidget(at >= 0 ? at : column->count() - 1, section);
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

FillToolViewController::FillToolViewController(const std::shared_ptr<FillTool>& tool)
    : ToolOptionsViewController(tool) {}

FillToolViewController::~FillToolViewController() = default;

std::shared_ptr<FillTool> FillToolViewController::fillTool() const {
    return fillPanelTool<FillTool>(*this, "FillToolViewController");
}

// The content goes in before the mode row and so ends up above it. If the tool is already gone,
// contentPane stays null, which the later methods test for, but the mode row is still made.
QWidget* FillToolViewController::loadView() {
    QWidget* panel = ToolOptionsViewController::loadView();
    const auto t = fillTool();
    if (t) {
        m_ui.contentPane = std::make_shared<FillFilterViewController>(t->fillGenerator(), "FillFilter");
        QWidget* content = m_ui.contentPane->view();
        content->setObjectName("fillContentPane");
        insertAboveFillPanelOptions(panel, *this, content);
    }
    auto* modeRow = new QWidget(panel);
    auto* form = new QFormLayout(modeRow);
    form->setContentsMargins(0, 0, 0, 0);
    m_ui.blendMode = makeToolBlendModeRow(form, modeRow, t);
    insertAboveFillPanelOptions(panel, *this, modeRow);
    return panel;
}

void FillToolViewController::updateControlsFromTool() {
    ToolOptionsViewController::updateControlsFromTool();
    const auto t = fillTool();
    // Without a selected page the bucket's own controls keep what they last showed; only the base
    // class's part has been refreshed.
    if (!t || !t->selectedPage()) {
        return;
    }
    showFillPanelLockBadge(panelUi().toolTargetIndicator, *t);
    if (m_ui.contentPane) {
        m_ui.contentPane->update();
    }
    showBlendMode(m_ui.blendMode, t->blendMode());
}

// Does nothing when the content pane was not made or has no colour button at the moment.
void FillToolViewController::startColorSampling() {
    if (m_ui.contentPane && m_ui.contentPane->ui().colorButton) {
        m_ui.contentPane->ui().colorButton->sampleScreenColor(true);
    }
}

// ---- gradient

GradientToolViewController::GradientToolViewController(const std::shared_ptr<GradientTool>& tool)
    : ToolOptionsViewController(tool) {}

std::shared_ptr<GradientTool> GradientToolViewController::gradientTool() const {
    return fillPanelTool<GradientTool>(*this, "GradientToolViewController");
}

QWidget* GradientToolViewController::loadView() {
    QWidget* panel = ToolOptionsViewController::loadView();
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
        // Only the first three characters show, so "Linear" becomes "Lin". The tag, not the
        // position, identifies the type when the choice is read back.
        types.push_back({name.left(3), static_cast<int>(qic::tag(type))});
    }
    m_ui.gradientTypeControl = new SegmentedControl(std::move(types), SegmentedControl::Mode::selectOne, settings);
    m_ui.gradientTypeControl->setObjectName("gradientTypeControl");
    for (int i = 0; i < m_ui.gradientTypeControl->segmentCount(); ++i) {
        // Button i must stand for kTypes[i], which holds because the segments were made in that
        // order. The names are fetched again since the segment list has been moved into the
        // control.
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
    // A single segment in selectAny mode works as an on/off button.
    m_ui.gradientDitherButton =
        new SegmentedControl({{fillPanelText("Dither"), 0}}, SegmentedControl::Mode::selectAny, settings);
    m_ui.gradientDitherButton->setObjectName("gradientDitherButton");
    m_ui.gradientDitherButton->onAction = [this] { toggleDitherGradient(); };
    form->addRow(QString(), m_ui.gradientDitherButton);
    m_ui.blendMode = makeToolBlendModeRow(form, settings, gradientTool());
    insertAboveFillPanelOptions(panel, *this, settings);
    return panel;
}

void GradientToolViewController::viewWillAppear() {
    ToolOptionsViewController::viewWillAppear();
    if (m_ui.gradientEditor) {
        // Edits in the gradient editor reach colorGradientEditorDidChange only once this has run.
        // Repeating it at each appearance sets the same delegate again.
        m_ui.gradientEditor->setDelegate(this);
    }
}

void GradientToolViewController::updateControlsFromTool() {
    ToolOptionsViewController::updateControlsFromTool();
    const auto t = tool();
    // Cast here and not through gradientTool(), so a tool of another class leaves the controls
    // alone where gradientTool() would end the program.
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
        // The editor gets its colour space and bit depth before the gradient it is to show. Unlike
        // the bucket's panel, this one still refreshes without a page, falling back to device RGB
        // and 8 bits.
        m_ui.gradientEditor->setColorSpace(page ? page->colorSpace() : cg::ColorSpace::deviceRGB());
        m_ui.gradientEditor->setBitDepth(page ? page->bitDepth() : 8);
        m_ui.gradientEditor->setGradient(gradient->gradient());
    }
    if (m_ui.gradientDitherButton) {
        m_ui.gradientDitherButton->setSelected(0, gradient->dither());
    }
    showBlendMode(m_ui.blendMode, gradient->blendMode());
}

void GradientToolViewController::updateSelectedGradientType() {
    const auto t = gradientTool();
    const auto tag = m_ui.gradientTypeControl ? m_ui.gradientTypeControl->selectedTag() : std::nullopt;
    if (!t || !tag) {
        return;
    }
    // The six types use tags 0 … 5: 5 is accepted, 6 ends the program. Having no segment selected
    // is no error and has already returned above.
    if (*tag < 0 || *tag > 5) {
        QTK_FATAL("GradientToolViewController: a gradient type tag out of range");
    }
    // The label with the full name is not touched here; it changes when updateControlsFromTool
    // next runs.
    t->setGradientType(qic::gradientTypeWithTag(*tag));
}

void GradientToolViewController::toggleDitherGradient() {
    if (const auto t = gradientTool()) {
        // Flips the tool's own value and ignores the button's state, so if the two ever differ the
        // tool decides the outcome.
        t->setDither(!t->dither());
    }
}

void GradientToolViewController::colorGradientEditorDidChange(ColorGradientEditor& editor) {
    if (const auto t = gradientTool()) {
        // Replaces the tool's gradient whole with the one held by the editor that reported the
        // change.
        t->setGradient(editor.gradient());
    }
}

// ---- magic eraser

MagicEraserToolViewController::MagicEraserToolViewController(const std::shared_ptr<MagicEraserTool>& tool)
    : ToolOptionsViewController(tool) {}

std::shared_ptr<MagicEraserTool> MagicEraserToolViewController::magicEraserTool() const {
    return fillPanelTool<MagicEraserTool>(*this, "MagicEraserToolViewController");
}

// Needs no page check: the lock badge is all it adds to the base class's refresh, and that copes
// with a missing canvas.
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
    // A null tool fails the cast too and ends the program, so a panel always starts with a live
    // tool; only later may fillTool() return null.
    if (!t) {
        QTK_FATAL("makeFillToolViewController: not a paint bucket");
    }
    return std::make_unique<FillToolViewController>(t);
}

std::unique_ptr<ToolViewController> makeGradientToolViewController(const std::shared_ptr<Tool>& tool) {
    const auto t = std::dynamic_pointer_cast<GradientTool>(tool);
    // As with the bucket, both null and another class of tool stop here, before a panel is built.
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
    // The panel adds no controls of its own to the base class's, so there is no loadView to match
    // this maker.
    return std::make_unique<MagicEraserToolViewController>(t);
}

} // namespace qik::ui
