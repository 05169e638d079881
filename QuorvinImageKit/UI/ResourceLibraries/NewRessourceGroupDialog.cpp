/*
 * Asks for a single name and reports how the sheet ended; making or renaming anything is left to
 * the caller. Both buttons, Escape and the close box all lead to the finished signal, which
 * beginSheet() turns into one call of the completion.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"

#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qik::ui {

NewRessourceGroupDialog::NewRessourceGroupDialog(QWidget* parent)
    : QDialog(parent), m_titleTextField(new QLabel(ressourceText("New Group"), this)),
      m_promptTextField(new QLabel(ressourceText("Name of the group:"), this)), m_textField(new QLineEdit(this)),
      m_okButton(new QPushButton(ressourceText("Create"), this)),
      m_cancelButton(new QPushButton(ressourceText("Cancel"), this)) {
    setObjectName("newRessourceGroupDialog");
    setWindowTitle(m_titleTextField->text());
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_textField->setObjectName("nameField");
    m_textField->setText(ressourceText("Custom"));
    // With the suggestion selected, the first typed character replaces it.
    m_textField->selectAll();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleTextField);
    auto* row = new QHBoxLayout;
    row->addWidget(m_promptTextField);
    row->addWidget(m_textField, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    m_okButton->setDefault(true);
    // Keeps Enter on OK even while Cancel has the focus.
    m_cancelButton->setAutoDefault(false);
    connect(m_okButton, &QPushButton::clicked, this, [this] { done(kOkResponse); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { done(kCancelResponse); });
}

void NewRessourceGroupDialog::beginSheet(QWidget* host, std::function<void(int)> completion) {
    setParent(host, Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself after closing, so the completion is the place to read the text
    // field; a pointer kept beyond it would dangle.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, [this, completion = std::move(completion)](int response) {
        // Escape and the close box count as Cancel.
        if (completion) {
            // A response of 1 stays 1, and any other value becomes 0.
            completion(response == kOkResponse ? kOkResponse : kCancelResponse);
        }
    });
    open();
}

} // namespace qik::ui
