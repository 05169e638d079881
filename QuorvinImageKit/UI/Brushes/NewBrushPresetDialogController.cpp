/*
 * Builds the sheet's controls, fills them from the brush it was given and gathers the user's
 * choices back into m_newBrush. A check box toggle writes its flag to m_newBrush at once, while
 * the name, the target group and a new identifier are settled in takeChoices(). Each way of ending
 * reaches takeChoices(): the buttons through closeModalDialog(), Escape and the close box through
 * the finished handler that beginSheet() connects. The flag m_choicesTaken lets only the first of
 * these calls act, so the completion sees one settled brush.
 */
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {

namespace {

QString brushPresetText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// Components outside 0 … 1 are clamped first, so a red of 1.4 shows as 1.0 and one of -0.2 as 0.0;
// an alpha out of range would make QColor return an invalid colour.
QColor brushSwatchColor(const qic::PixelRGBA32& color) {
    const auto level = [](float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(level(color.red())), static_cast<float>(level(color.green())),
                            static_cast<float>(level(color.blue())), static_cast<float>(level(color.alpha())));
}

// The dialog's controls, made before the groups' pop-up takes its menu.
NewBrushPresetDialogController::Ui newBrushPresetUi(QWidget* dialog) {
    NewBrushPresetDialogController::Ui ui;
    ui.titleTextField = new QLabel(brushPresetText("New Brush Preset"), dialog);
    ui.brushTipPreview = new BrushTipPreviewView(dialog);
    ui.brushStrokePreview = new BrushStrokePreviewView(dialog);
    ui.inclusionsPanel = new QWidget(dialog);
    // The check boxes and the swatch are children of the panel, so hiding the panel in tip mode
    // hides all three.
    ui.includeBrushSizeCheckbox = new QCheckBox(brushPresetText("Include Brush Size"), ui.inclusionsPanel);
    ui.includeBrushColorCheckbox = new QCheckBox(brushPresetText("Include Brush Color"), ui.inclusionsPanel);
    ui.brushColorSwatch = new ColorSwatch(ui.inclusionsPanel);
    ui.nameTextField = new QLineEdit(dialog);
    ui.groupsMenuPopupButton = new QComboBox(dialog);
    ui.helpPanel = new QWidget(dialog);
    ui.okButton = new QPushButton(brushPresetText("OK"), dialog);
    ui.cancelButton = new QPushButton(brushPresetText("Cancel"), dialog);
    return ui;
}

} // namespace

// Members are initialised in their declared order, and m_ui stands before m_groups in the class:
// the combo box must exist when m_groups receives it. Swapping the two declarations would hand
// over an uninitialised pointer.
NewBrushPresetDialogController::NewBrushPresetDialogController(Brush brush, bool brushTipMode, QWidget* parent)
    : QDialog(parent), m_newBrush(std::move(brush)), m_isInBrushTipMode(brushTipMode), m_ui(newBrushPresetUi(this)),
      m_groups(BrushManager::shared(), m_ui.groupsMenuPopupButton, this, [this] { updateTargetGroup(); }) {
    setObjectName("newBrushPresetDialog");
    QFont bold = m_ui.titleTextField->font();
    bold.setBold(true);
    m_ui.titleTextField->setFont(bold);
    m_ui.brushTipPreview->setObjectName("brushTipPreview");
    m_ui.brushTipPreview->setFixedSize(64, 64);
    m_ui.brushStrokePreview->setObjectName("brushStrokePreview");
    m_ui.brushStrokePreview->setMinimumSize(240, 64);
    m_ui.inclusionsPanel->setObjectName("inclusionsPanel");
    m_ui.includeBrushSizeCheckbox->setObjectName("includeBrushSizeCheckbox");
    m_ui.includeBrushColorCheckbox->setObjectName("includeBrushColorCheckbox");
    m_ui.brushColorSwatch->setObjectName("brushColorSwatch");
    m_ui.brushColorSwatch->setFixedSize(16, 16);
    m_ui.nameTextField->setObjectName("nameField");
    m_ui.groupsMenuPopupButton->setObjectName("groupsMenu");
    m_ui.helpPanel->setObjectName("helpPanel");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ui.titleTextField);
    auto* previews = new QHBoxLayout;
    previews->addWidget(m_ui.brushTipPreview);
    previews->addWidget(m_ui.brushStrokePreview, 1);
    layout->addLayout(previews);

    auto* inclusions = new QVBoxLayout(m_ui.inclusionsPanel);
    inclusions->setContentsMargins(0, 0, 0, 0);
    inclusions->addWidget(m_ui.includeBrushSizeCheckbox);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(m_ui.includeBrushColorCheckbox);
    colorRow->addWidget(m_ui.brushColorSwatch);
    colorRow->addStretch(1);
    inclusions->addLayout(colorRow);
    layout->addWidget(m_ui.inclusionsPanel);

    auto* help = new QVBoxLayout(m_ui.helpPanel);
    help->setContentsMargins(0, 0, 0, 0);
    auto* helpText = new QLabel(brushPresetText("The brush tip is made from the selected pixels of the layer; "
                                                "black paints with the brush color, white stays clear."),
                                m_ui.helpPanel);
    helpText->setWordWrap(true);
    help->addWidget(helpText);
    layout->addWidget(m_ui.helpPanel);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(brushPresetText("Name:"), this));
    nameRow->addWidget(m_ui.nameTextField, 1);
    layout->addLayout(nameRow);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(brushPresetText("Group:"), this));
    groupRow->addWidget(m_ui.groupsMenuPopupButton, 1);
    layout->addLayout(groupRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ui.cancelButton);
    buttons->addWidget(m_ui.okButton);
    layout->addLayout(buttons);
    // Return presses OK. Push buttons in a dialog are auto-default, so without the second call
    // Cancel would take over Return while it has the focus.
    m_ui.okButton->setDefault(true);
    m_ui.cancelButton->setAutoDefault(false);

    // Both panels are built in either mode and one of them is hidden here; the window title is
    // read afterwards so that it follows the mode.
    if (m_isInBrushTipMode) {
        m_ui.titleTextField->setText(brushPresetText("Define Brush Tip"));
        m_ui.inclusionsPanel->hide();
    } else {
        m_ui.helpPanel->hide();
    }
    setWindowTitle(m_ui.titleTextField->text());
    m_ui.brushTipPreview->setBrush(m_newBrush);
    m_ui.brushStrokePreview->setBrush(m_newBrush);
    // The boxes are set before their signals are connected. Otherwise, for a brush with both flags
    // on, checking the size box would run updatePresetInclusions() while the colour box is still
    // unchecked, clearing the colour flag before the next line reads it.
    m_ui.includeBrushSizeCheckbox->setChecked(m_newBrush.isSettingSizeFromPreset());
    m_ui.includeBrushColorCheckbox->setChecked(m_newBrush.isSettingColorFromPreset());
    m_ui.brushColorSwatch->setColor(brushSwatchColor(m_newBrush.color()));
    // The localized name starts out selected, so typing replaces it; left alone, it becomes the
    // new brush's name.
    m_ui.nameTextField->setText(QString::fromStdString(m_newBrush.localizedName()));
    m_ui.nameTextField->selectAll();
    rebuildGroupsMenu();

    connect(m_ui.includeBrushSizeCheckbox, &QCheckBox::toggled, this, [this] { updatePresetInclusions(); });
    connect(m_ui.includeBrushColorCheckbox, &QCheckBox::toggled, this, [this] { updatePresetInclusions(); });
    connect(m_ui.okButton, &QPushButton::clicked, this, [this] { closeModalDialog(kOkResponse); });
    connect(m_ui.cancelButton, &QPushButton::clicked, this, [this] { closeModalDialog(kCancelResponse); });
}

void NewBrushPresetDialogController::rebuildGroupsMenu() { m_groups.rebuild(); }

// Writes both flags whichever box was toggled, so both boxes must already show valid states when
// this runs.
void NewBrushPresetDialogController::updatePresetInclusions() {
    m_newBrush.setSettingSizeFromPreset(m_ui.includeBrushSizeCheckbox->isChecked());
    m_newBrush.setSettingColorFromPreset(m_ui.includeBrushColorCheckbox->isChecked());
}

// Runs as the callback of m_groups and again from takeChoices(), so the target matches the menu
// even if no choice was ever reported.
void NewBrushPresetDialogController::updateTargetGroup() { m_targetBrushGroup = m_groups.selectedGroup(); }

void NewBrushPresetDialogController::newGroup() { m_groups.newGroup(); }

// Runs twice when a button ends a sheet begun with beginSheet(): once from closeModalDialog() and
// once from the finished handler. Without the flag the second run would give the brush another
// identifier.
void NewBrushPresetDialogController::takeChoices() {
    if (m_choicesTaken) {
        return;
    }
    m_choicesTaken = true;
    // The tip mode hides the check boxes, so the tip brush keeps the flags it came with.
    if (!m_isInBrushTipMode) {
        updatePresetInclusions();
    }
    updateTargetGroup();
    m_newBrush.setName(m_ui.nameTextField->text().toStdString());
    // Every save is an item of its own, even of the same brush.
    m_newBrush.setIdentifier(makeUniqueIdentifier());
}

// The choices come first because done() emits finished, and whoever handles that signal may read
// newBrush() straight away.
void NewBrushPresetDialogController::closeModalDialog(int response) {
    takeChoices();
    done(response);
}

// Call it once per dialog: each call connects another finished handler, and the dialog deletes
// itself after it ends. The Qt::Dialog flag keeps it a window of its own; a plain setParent()
// would embed it in the host. Deletion is deferred, so the completion can still read the dialog,
// but a pointer kept longer will dangle.
void NewBrushPresetDialogController::beginSheet(QWidget* host, std::function<void(int)> completion) {
    setParent(host, Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, [this, completion = std::move(completion)](int response) {
        // Escape and the close box end it like Cancel.
        takeChoices();
        // The completion gets one of two codes only; done(7), for example, would arrive as
        // kCancelResponse.
        if (response != kOkResponse) {
            response = kCancelResponse;
        }
        if (completion) {
            completion(response);
        }
    });
    open();
}

} // namespace qik::ui
