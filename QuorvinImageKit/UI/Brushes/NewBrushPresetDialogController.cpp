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

QColor brushSwatchColor(const qic::PixelRGBA32& color) {
    const auto level = [](float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(level(color.red())), static_cast<float>(level(color.green())),
                            static_cast<float>(level(color.blue())), static_cast<float>(level(color.alpha())));
}

} // namespace

NewBrushPresetDialogController::NewBrushPresetDialogController(Brush brush, bool brushTipMode, QWidget* parent)
    : QDialog(parent), m_newBrush(std::move(brush)), m_isInBrushTipMode(brushTipMode),
      m_titleTextField(new QLabel(brushPresetText("New Brush Preset"), this)),
      m_brushTipPreview(new BrushTipPreviewView(this)), m_brushStrokePreview(new BrushStrokePreviewView(this)),
      m_inclusionsPanel(new QWidget(this)),
      m_includeBrushSizeCheckbox(new QCheckBox(brushPresetText("Include Brush Size"), m_inclusionsPanel)),
      m_includeBrushColorCheckbox(new QCheckBox(brushPresetText("Include Brush Color"), m_inclusionsPanel)),
      m_brushColorSwatch(new ColorSwatch(m_inclusionsPanel)), m_nameTextField(new QLineEdit(this)),
      m_groupsMenu(new QComboBox(this)), m_helpPanel(new QWidget(this)),
      m_okButton(new QPushButton(brushPresetText("OK"), this)),
      m_cancelButton(new QPushButton(brushPresetText("Cancel"), this)),
      m_groups(BrushManager::shared(), m_groupsMenu, this, [this] { updateTargetGroup(); }) {
    setObjectName("newBrushPresetDialog");
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_brushTipPreview->setObjectName("brushTipPreview");
    m_brushTipPreview->setFixedSize(64, 64);
    m_brushStrokePreview->setObjectName("brushStrokePreview");
    m_brushStrokePreview->setMinimumSize(240, 64);
    m_inclusionsPanel->setObjectName("inclusionsPanel");
    m_includeBrushSizeCheckbox->setObjectName("includeBrushSizeCheckbox");
    m_includeBrushColorCheckbox->setObjectName("includeBrushColorCheckbox");
    m_brushColorSwatch->setObjectName("brushColorSwatch");
    m_brushColorSwatch->setFixedSize(16, 16);
    m_nameTextField->setObjectName("nameField");
    m_groupsMenu->setObjectName("groupsMenu");
    m_helpPanel->setObjectName("helpPanel");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleTextField);
    auto* previews = new QHBoxLayout;
    previews->addWidget(m_brushTipPreview);
    previews->addWidget(m_brushStrokePreview, 1);
    layout->addLayout(previews);

    auto* inclusions = new QVBoxLayout(m_inclusionsPanel);
    inclusions->setContentsMargins(0, 0, 0, 0);
    inclusions->addWidget(m_includeBrushSizeCheckbox);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(m_includeBrushColorCheckbox);
    colorRow->addWidget(m_brushColorSwatch);
    colorRow->addStretch(1);
    inclusions->addLayout(colorRow);
    layout->addWidget(m_inclusionsPanel);

    auto* help = new QVBoxLayout(m_helpPanel);
    help->setContentsMargins(0, 0, 0, 0);
    auto* helpText = new QLabel(brushPresetText("The brush tip is made from the selected pixels of the layer; "
                                                "black paints with the brush color, white stays clear."),
                                m_helpPanel);
    helpText->setWordWrap(true);
    help->addWidget(helpText);
    layout->addWidget(m_helpPanel);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(brushPresetText("Name:"), this));
    nameRow->addWidget(m_nameTextField, 1);
    layout->addLayout(nameRow);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(brushPresetText("Group:"), this));
    groupRow->addWidget(m_groupsMenu, 1);
    layout->addLayout(groupRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    m_okButton->setDefault(true);
    m_cancelButton->setAutoDefault(false);

    if (m_isInBrushTipMode) {
        m_titleTextField->setText(brushPresetText("Define Brush Tip"));
        m_inclusionsPanel->hide();
    } else {
        m_helpPanel->hide();
    }
    setWindowTitle(m_titleTextField->text());
    m_brushTipPreview->setBrush(m_newBrush);
    m_brushStrokePreview->setBrush(m_newBrush);
    m_includeBrushSizeCheckbox->setChecked(m_newBrush.isSettingSizeFromPreset());
    m_includeBrushColorCheckbox->setChecked(m_newBrush.isSettingColorFromPreset());
    m_brushColorSwatch->setColor(brushSwatchColor(m_newBrush.color()));
    m_nameTextField->setText(QString::fromStdString(m_newBrush.localizedName()));
    m_nameTextField->selectAll();
    rebuildGroupsMenu();

    connect(m_includeBrushSizeCheckbox, &QCheckBox::toggled, this, [this] { updatePresetInclusions(); });
    connect(m_includeBrushColorCheckbox, &QCheckBox::toggled, this, [this] { updatePresetInclusions(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { closeModalDialog(kOkResponse); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeModalDialog(kCancelResponse); });
}

void NewBrushPresetDialogController::rebuildGroupsMenu() { m_groups.rebuild(); }

void NewBrushPresetDialogController::updatePresetInclusions() {
    m_newBrush.setSettingSizeFromPreset(m_includeBrushSizeCheckbox->isChecked());
    m_newBrush.setSettingColorFromPreset(m_includeBrushColorCheckbox->isChecked());
}

void NewBrushPresetDialogController::updateTargetGroup() { m_targetBrushGroup = m_groups.selectedGroup(); }

void NewBrushPresetDialogController::newGroup() { m_groups.newGroup(); }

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
    m_newBrush.setName(m_nameTextField->text().toStdString());
    // Every save is an item of its own, even of the same brush.
    m_newBrush.setIdentifier(makeUniqueIdentifier());
}

void NewBrushPresetDialogController::closeModalDialog(int response) {
    takeChoices();
    done(response);
}

void NewBrushPresetDialogController::beginSheet(QWidget* host, std::function<void(int)> completion) {
    setParent(host, Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, [this, completion = std::move(completion)](int response) {
        // Escape and the close box end it like Cancel.
        takeChoices();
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
