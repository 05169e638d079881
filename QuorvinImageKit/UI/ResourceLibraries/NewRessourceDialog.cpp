/*
 * Runs a sheet that edits the caller's resource in place: the typed name is written into the
 * shared object, and the chosen group is kept for the caller to read. RessourceGroupPopUp manages
 * the group menu and calls updateTargetGroup() when the user chooses a group. The two buttons
 * store group and name through closeDialog(), while Escape and the close box bypass it, so the
 * finished handler in beginSheet() stores them too. Either way, both values are in place before
 * the completion runs.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceDialog.hpp"

#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qik::ui {

namespace {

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
    // Held by value, so painting does not depend on the resource.
    qic::ColorGradient m_gradient;
};

} // namespace

// m_groups is declared last in the class, so the menu it connects to already exists when it is
// constructed.
NewRessourceDialog::NewRessourceDialog(AnyRessouresManager& ressourcesManager, std::shared_ptr<RessourceItem> ressource,
                                       QWidget* parent)
    : QDialog(parent), m_ressourcesManager(ressourcesManager), m_ressource(std::move(ressource)),
      m_titleTextField(new QLabel(ressourceText("New Preset"), this)), m_gradientPreview(nullptr),
      m_groupsMenu(new QComboBox(this)), m_promptTextField(new QLabel(ressourceText("Name:"), this)),
      m_textField(new QLineEdit(this)), m_okButton(new QPushButton(ressourceText("OK"), this)),
      m_cancelButton(new QPushButton(ressourceText("Cancel"), this)),
      m_groups(ressourcesManager, m_groupsMenu, this, [this] { updateTargetGroup(); }) {
    setObjectName("newRessourceDialog");
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_groupsMenu->setObjectName("groupsMenu");
    m_textField->setObjectName("nameField");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleTextField);
    // A null resource or one of another type fails the cast, which leaves the general title and a
    // null preview.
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
    // Buttons in a QDialog are auto-default, so Cancel would otherwise take over the Enter key
    // from OK when focused.
    m_cancelButton->setAutoDefault(false);
    if (m_ressource) {
        m_textField->setText(QString::fromStdString(m_ressource->localizedName()));
        m_textField->selectAll();
    }
    // This selects a row without telling the dialog, so the target group stays none until the user
    // chooses one or the sheet ends.
    rebuildGroupsMenu();
    connect(m_okButton, &QPushButton::clicked, this, [this] { closeDialog(kOkResponse); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeDialog(kCancelResponse); });
}

void NewRessourceDialog::rebuildGroupsMenu() { m_groups.rebuild(); }

void NewRessourceDialog::updateTargetGroup() { m_targetRessourceGroup = m_groups.selectedGroup(); }

void NewRessourceDialog::newGroup() { m_groups.newGroup(); }

void NewRessourceDialog::closeDialog(int response) {
    // Reading the menu here makes its preselected group count even if the user never touched it.
    updateTargetGroup();
    if (m_ressource) {
        m_ressource->setName(m_textField->text().toStdString());
    }
    // Must come last: done() emits finished, and the completion reads the name and group stored
    // above.
    done(response);
}

void NewRessourceDialog::beginSheet(QWidget* host, std::function<void(int)> completion) {
    // The Qt::Dialog flag keeps this a window of its own; setParent() without flags would embed it
    // in the host as a plain child.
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
            // Every response but 1 reaches the completion as 0.
            response = kCancelResponse;
        }
        if (completion) {
            completion(response);
        }
    });
    // Returns at once, so the outcome arrives only through the completion.
    open();
}

} // namespace qik::ui
