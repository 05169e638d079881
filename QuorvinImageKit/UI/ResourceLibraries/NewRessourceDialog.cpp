#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceDialog.hpp"

#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {

namespace {

// Data of the pop-up's items: the tag, and whether the item is "New Group…".
constexpr int kNewRessourceTagRole = Qt::UserRole + 1;
constexpr int kNewRessourceNewGroupRole = Qt::UserRole + 2;

class NewRessourceGradientPreview final : public QWidget {
public:
    NewRessourceGradientPreview(qic::ColorGradient gradient, QWidget* parent)
        : QWidget(parent), m_gradient(std::move(gradient)) {
        setObjectName("gradientPreview");
        setFixedHeight(28);
        setMinimumWidth(200);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawRessourceGradientPreview(p, rect(), m_gradient);
    }

private:
    qic::ColorGradient m_gradient;
};

} // namespace

NewRessourceDialog::NewRessourceDialog(AnyRessouresManager& ressourcesManager, std::shared_ptr<RessourceItem> ressource,
                                       QWidget* parent)
    : QDialog(parent), m_ressourcesManager(ressourcesManager), m_ressource(std::move(ressource)),
      m_titleTextField(new QLabel(ressourceText("New Preset"), this)), m_gradientPreview(nullptr),
      m_groupsMenu(new QComboBox(this)), m_promptTextField(new QLabel(ressourceText("Name:"), this)),
      m_textField(new QLineEdit(this)), m_okButton(new QPushButton(ressourceText("OK"), this)),
      m_cancelButton(new QPushButton(ressourceText("Cancel"), this)) {
    setObjectName("newRessourceDialog");
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_groupsMenu->setObjectName("groupsMenu");
    m_textField->setObjectName("nameField");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleTextField);
    if (const auto* gradient = dynamic_cast<const ColorGradientRessource*>(m_ressource.get())) {
        m_titleTextField->setText(ressourceText("New Gradient Preset"));
        m_gradientPreview = new NewRessourceGradientPreview(gradient->gradient(), this);
        layout->addWidget(m_gradientPreview);
    }
    setWindowTitle(m_titleTextField->text());
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_promptTextField);
    nameRow->addWidget(m_textField, 1);
    layout->addLayout(nameRow);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(ressourceText("Group:"), this));
    groupRow->addWidget(m_groupsMenu, 1);
    layout->addLayout(groupRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    m_okButton->setDefault(true);
    m_cancelButton->setAutoDefault(false);
    if (m_ressource) {
        m_textField->setText(QString::fromStdString(m_ressource->localizedName()));
        m_textField->selectAll();
    }
    rebuildGroupsMenu();
    connect(m_groupsMenu, &QComboBox::activated, this, [this](int index) {
        if (m_groupsMenu->itemData(index, kNewRessourceNewGroupRole).toBool()) {
            newGroup();
        } else if (m_groupsMenu->itemData(index, kNewRessourceTagRole).isValid() &&
                   !m_ressourcesManager.customGroups().empty()) {
            updateTargetGroup();
        }
    });
    connect(m_okButton, &QPushButton::clicked, this, [this] { closeDialog(kOkResponse); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeDialog(kCancelResponse); });
}

void NewRessourceDialog::rebuildGroupsMenu() {
    m_groupsMenu->clear();
    const auto& groups = m_ressourcesManager.customGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        m_groupsMenu->addItem(QString::fromStdString(groups[i].localizedName()));
        m_groupsMenu->setItemData(static_cast<int>(i), static_cast<int>(i), kNewRessourceTagRole);
    }
    if (groups.empty()) {
        m_groupsMenu->addItem(ressourceText("Custom"));
        m_groupsMenu->setItemData(0, 0, kNewRessourceTagRole);
    }
    m_groupsMenu->insertSeparator(m_groupsMenu->count());
    m_groupsMenu->addItem(ressourceText("New Group…"));
    m_groupsMenu->setItemData(m_groupsMenu->count() - 1, true, kNewRessourceNewGroupRole);
    selectDefaultGroupItem();
}

void NewRessourceDialog::selectItemWithTag(int tag) {
    for (int i = 0; i < m_groupsMenu->count(); ++i) {
        const QVariant itemTag = m_groupsMenu->itemData(i, kNewRessourceTagRole);
        if (itemTag.isValid() && itemTag.toInt() == tag) {
            m_groupsMenu->setCurrentIndex(i);
            return;
        }
    }
}

void NewRessourceDialog::selectDefaultGroupItem() {
    selectItemWithTag(std::max<int>(static_cast<int>(m_ressourcesManager.customGroups().size()), 1) - 1);
}

void NewRessourceDialog::updateTargetGroup() {
    const QVariant tag = m_groupsMenu->currentData(kNewRessourceTagRole);
    const auto& groups = m_ressourcesManager.customGroups();
    if (tag.isValid() && tag.toInt() >= 0 && static_cast<std::size_t>(tag.toInt()) < groups.size()) {
        m_targetRessourceGroup = groups[static_cast<std::size_t>(tag.toInt())];
    } else {
        m_targetRessourceGroup.reset();
    }
}

void NewRessourceDialog::newGroup() {
    if (m_newGroupDialog) {
        return;
    }
    auto* dialog = new NewRessourceGroupDialog;
    m_newGroupDialog = dialog;
    dialog->beginSheet(this, [this, dialog](int response) {
        m_newGroupDialog = nullptr;
        std::optional<RessourceGroup> created;
        if (response == NewRessourceGroupDialog::kOkResponse) {
            try {
                created = m_ressourcesManager.addCustomRessourceGroup(dialog->textField()->text().toStdString());
            } catch (const std::exception&) {
                // As the sheet never made the group: it keeps its default choice.
            }
            rebuildGroupsMenu();
            if (created) {
                const auto& groups = m_ressourcesManager.customGroups();
                const auto it = std::find(groups.begin(), groups.end(), *created);
                if (it != groups.end()) {
                    selectItemWithTag(static_cast<int>(it - groups.begin()));
                }
            }
        } else {
            selectDefaultGroupItem();
        }
    });
}

void NewRessourceDialog::closeDialog(int response) {
    updateTargetGroup();
    if (m_ressource) {
        m_ressource->setName(m_textField->text().toStdString());
    }
    done(response);
}

void NewRessourceDialog::beginSheet(QWidget* host, std::function<void(int)> completion) {
    setParent(host, Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, [this, completion = std::move(completion)](int response) {
        if (response != kOkResponse) {
            // Escape and the close box end it like Cancel, the typed name still taken.
            if (m_ressource) {
                m_ressource->setName(m_textField->text().toStdString());
            }
            updateTargetGroup();
            response = kCancelResponse;
        }
        if (completion) {
            completion(response);
        }
    });
    open();
}

} // namespace qik::ui
