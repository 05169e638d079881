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

PresetSavingController::~PresetSavingController() { delete m_dialogWindow.data(); }

void PresetSavingController::loadDialog(QWidget* parentWindow) {
    auto* dialog = new QDialog(parentWindow);
    m_dialogWindow = dialog;
    const SheetFrame frame = makeSheetFrame(*dialog, localized("Save Preset", "Preset save dialog title"));
    QVBoxLayout* layout = frame.layout;
    m_sheetTitlePanel = frame.titlePanel;

    auto* nameRow = new QHBoxLayout();
    auto* nameLabel = new QLabel(localized("Preset Name:", "Preset save dialog name label"), dialog);
    m_nameField = new QLineEdit(dialog);
    m_nameField->setMinimumWidth(240);
    nameLabel->setBuddy(m_nameField);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_nameField, 1);
    layout->addLayout(nameRow);

    auto* section = new QWidget(dialog);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->addWidget(
        new QLabel(localized("Include these settings:", "Preset save dialog inclusion label"), section));
    m_model = new PresetSettingsModel(m_presetArray, this);
    m_tableView = new QTableView(section);
    m_tableView->setModel(m_model);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setMinimumHeight(160);
    sectionLayout->addWidget(m_tableView);
    m_inclusionEditorSection = section;
    layout->addWidget(section, 1);

    auto* buttons = new QHBoxLayout();
    m_noneButton = new QPushButton(localized("None", "Preset save dialog button clearing every setting"), dialog);
    m_allButton = new QPushButton(localized("All", "Preset save dialog button including every setting"), dialog);
    m_cancelButton = new QPushButton(localized("Cancel", "Preset save dialog cancel button"), dialog);
    m_saveButton = new QPushButton(localized("Save", "Preset save dialog save button"), dialog);
    m_cancelButton->setProperty("tag", 0);
    m_saveButton->setProperty("tag", okResponse);
    m_saveButton->setDefault(true);
    for (QPushButton* button : {m_noneButton.data(), m_allButton.data(), m_cancelButton.data()}) {
        button->setAutoDefault(false);
    }
    buttons->addWidget(m_noneButton);
    buttons->addWidget(m_allButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    connect(m_nameField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { closeDialog(m_saveButton); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeDialog(m_cancelButton); });
    connect(m_allButton, &QPushButton::clicked, this, [this] { checkAll(); });
    connect(m_noneButton, &QPushButton::clicked, this, [this] { uncheckAll(); });
    // Escape and the window's close box end the dialog like Cancel.
    connect(dialog, &QDialog::finished, this, [this](int result) { finish(result); });
}

void PresetSavingController::runDialog(QWidget* parentWindow, std::function<void(PresetPtr)> completion) {
    m_completion = std::move(completion);
    QWidget* parent = parentWindow ? parentWindow->window() : nullptr;
    loadDialog(parent);
    m_saveButton->setEnabled(false);
    if (!m_optionalProperties) {
        m_inclusionEditorSection->hide();
        m_noneButton->hide();
        m_allButton->hide();
    }
    if (parent) {
        m_dialogWindow->adjustSize();
        m_sheetTitlePanel->show();
        m_dialogWindow->setWindowModality(Qt::WindowModal);
        m_dialogWindow->open();
        return;
    }
    m_sheetTitlePanel->hide();
    m_dialogWindow->adjustSize();
    m_dialogWindow->setWindowModality(Qt::ApplicationModal);
    m_dialogWindow->exec();
    m_dialogWindow->hide();
}

void PresetSavingController::controlTextDidChange() { m_saveButton->setEnabled(!m_nameField->text().isEmpty()); }

void PresetSavingController::closeDialog(QObject* sender) {
    const QVariant tag = sender ? sender->property("tag") : QVariant();
    if (m_dialogWindow) {
        m_dialogWindow->done(tag.isValid() ? tag.toInt() : 0);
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
        preset = PresetManager::makePreset(m_nameField->text().toStdString(), m_presetArray);
    }
    completion(std::move(preset));
}

} // namespace qtk::ui
