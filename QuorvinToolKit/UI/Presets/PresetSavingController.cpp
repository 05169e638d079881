#include "QuorvinToolKit/UI/Presets/PresetSavingController.hpp"

#include "QuorvinToolKit/Presets/Preset.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"
#include "QuorvinToolKit/UI/Presets/PresetSettingsModel_p.hpp"
#include "QuorvinToolKit/UI/Support/Localized.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace qtk::ui {

QVariant PresetSettingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const PresetSetting& row = *m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(row.localizedName());
    }
    if (role == Qt::CheckStateRole) {
        return row.included() ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool PresetSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return false;
    }
    m_rows[static_cast<std::size_t>(index.row())]->setIncluded(value.toInt() == Qt::Checked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags PresetSettingsModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

void PresetSettingsModel::setAllIncluded(bool included) {
    for (const PresetSettingPtr& row : m_rows) {
        row->setIncluded(included);
    }
    if (!m_rows.empty()) {
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {Qt::CheckStateRole});
    }
}

PresetSavingController::PresetSavingController(std::vector<PresetSettingPtr> settings, std::string identifier)
    : m_identifier(std::move(identifier)), m_presetArray(std::move(settings)) {}

PresetSavingController::~PresetSavingController() { delete m_ui.dialogWindow.data(); }

void PresetSavingController::loadDialog(QWidget* parentWindow) {
    auto* dialog = new QDialog(parentWindow);
    m_ui.dialogWindow = dialog;
    const SheetFrame frame = makeSheetFrame(*dialog, localized("Save Preset", "Preset save dialog title"));
    QVBoxLayout* layout = frame.layout;
    m_ui.sheetTitlePanel = frame.titlePanel;

    auto* nameRow = new QHBoxLayout();
    auto* nameLabel = new QLabel(localized("Preset Name:", "Preset save dialog name label"), dialog);
    m_ui.nameField = new QLineEdit(dialog);
    m_ui.nameField->setMinimumWidth(240);
    nameLabel->setBuddy(m_ui.nameField);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_ui.nameField, 1);
    layout->addLayout(nameRow);

    auto* section = new QWidget(dialog);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->addWidget(
        new QLabel(localized("Include these settings:", "Preset save dialog inclusion label"), section));
    m_model = new PresetSettingsModel(m_presetArray, this);
    m_ui.tableView = new QTableView(section);
    m_ui.tableView->setModel(m_model);
    m_ui.tableView->horizontalHeader()->hide();
    m_ui.tableView->horizontalHeader()->setStretchLastSection(true);
    m_ui.tableView->verticalHeader()->hide();
    m_ui.tableView->setShowGrid(false);
    m_ui.tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_ui.tableView->setMinimumHeight(160);
    sectionLayout->addWidget(m_ui.tableView);
    m_ui.inclusionEditorSection = section;
    layout->addWidget(section, 1);

    auto* buttons = new QHBoxLayout();
    m_ui.noneButton = new QPushButton(localized("None", "Preset save dialog button clearing every setting"), dialog);
    m_ui.allButton = new QPushButton(localized("All", "Preset save dialog button including every setting"), dialog);
    m_ui.cancelButton = new QPushButton(localized("Cancel", "Preset save dialog cancel button"), dialog);
    m_ui.saveButton = new QPushButton(localized("Save", "Preset save dialog save button"), dialog);
    m_ui.cancelButton->setProperty("tag", 0);
    m_ui.saveButton->setProperty("tag", okResponse);
    m_ui.saveButton->setDefault(true);
    for (QPushButton* button : {m_ui.noneButton.data(), m_ui.allButton.data(), m_ui.cancelButton.data()}) {
        button->setAutoDefault(false);
    }
    buttons->addWidget(m_ui.noneButton);
    buttons->addWidget(m_ui.allButton);
    buttons->addStretch(1);
    buttons->addWidget(m_ui.cancelButton);
    buttons->addWidget(m_ui.saveButton);
    layout->addLayout(buttons);

    connect(m_ui.nameField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(m_ui.saveButton, &QPushButton::clicked, this, [this] { closeDialog(okResponse); });
    connect(m_ui.cancelButton, &QPushButton::clicked, this, [this] { closeDialog(0); });
    connect(m_ui.allButton, &QPushButton::clicked, this, [this] { checkAll(); });
    connect(m_ui.noneButton, &QPushButton::clicked, this, [this] { uncheckAll(); });
    // Escape and the window's close box end the dialog like Cancel.
    connect(dialog, &QDialog::finished, this, [this](int result) { finish(result); });
}

void PresetSavingController::runDialog(QWidget* parentWindow, std::function<void(PresetPtr)> completion) {
    m_completion = std::move(completion);
    QWidget* parent = parentWindow ? parentWindow->window() : nullptr;
    loadDialog(parent);
    m_ui.saveButton->setEnabled(false);
    if (!m_optionalProperties) {
        m_ui.inclusionEditorSection->hide();
        m_ui.noneButton->hide();
        m_ui.allButton->hide();
    }
    if (parent) {
        m_ui.dialogWindow->adjustSize();
        m_ui.sheetTitlePanel->show();
        m_ui.dialogWindow->setWindowModality(Qt::WindowModal);
        m_ui.dialogWindow->open();
        return;
    }
    m_ui.sheetTitlePanel->hide();
    m_ui.dialogWindow->adjustSize();
    m_ui.dialogWindow->setWindowModality(Qt::ApplicationModal);
    m_ui.dialogWindow->exec();
    m_ui.dialogWindow->hide();
}

void PresetSavingController::controlTextDidChange() { m_ui.saveButton->setEnabled(!m_ui.nameField->text().isEmpty()); }

void PresetSavingController::closeDialog(int response) {
    if (m_ui.dialogWindow) {
        m_ui.dialogWindow->done(response);
    }
}

void PresetSavingController::checkAll() { m_model->setAllIncluded(true); }

void PresetSavingController::uncheckAll() { m_model->setAllIncluded(false); }

void PresetSavingController::finish(int response) {
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (!completion) {
        return;
    }
    PresetPtr preset;
    if (response == okResponse) {
        preset = PresetManager::makePreset(m_ui.nameField->text().toStdString(), m_presetArray);
    }
    completion(std::move(preset));
}

} // namespace qtk::ui
