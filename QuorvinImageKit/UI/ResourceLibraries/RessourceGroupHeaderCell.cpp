/*
 * Shows a stored copy of one library group and keeps it current while the row is visible. A new
 * group, a show event and a library notification all end in updateContents(), which combines the
 * copy with the hidden and collapsed state asked from the library. A click on the arrow changes
 * the library rather than the row's own state. Observation starts in showEvent() and ends in
 * hideEvent() or the destructor, so the manager should be set before the row is shown.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupHeaderCell.hpp"

#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qik::ui {

RessourceGroupHeaderCell::RessourceGroupHeaderCell(QWidget* parent)
    : QWidget(parent), m_textField(new QLabel(this)), m_hiddenIndicator(new QLabel(ressourceText("Hidden"), this)),
      m_groupCountLabel(new QLabel(this)), m_groupDisclosureButton(new QToolButton(this)) {
    setObjectName("ressourceGroupHeaderCell");
    setAutoFillBackground(false);
    m_groupDisclosureButton->setObjectName("groupDisclosureButton");
    // A checkable button flips its state before clicked is delivered, which is why
    // toggleGroupIsCollapsed() has to restore it when nothing was toggled.
    m_groupDisclosureButton->setCheckable(true);
    m_groupDisclosureButton->setChecked(true);
    m_groupDisclosureButton->setAutoRaise(true);
    m_groupDisclosureButton->setArrowType(Qt::DownArrow);
    m_groupDisclosureButton->setToolTip(ressourceText("Collapse or expand the group"));
    QFont bold = m_textField->font();
    bold.setBold(true);
    m_textField->setFont(bold);
    m_textField->setObjectName("groupName");
    m_hiddenIndicator->setObjectName("hiddenIndicator");
    m_hiddenIndicator->setEnabled(false);
    m_hiddenIndicator->hide();
    m_groupCountLabel->setObjectName("groupCount");
    m_groupCountLabel->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 4, 1);
    layout->setSpacing(4);
    layout->addWidget(m_groupDisclosureButton);
    layout->addWidget(m_textField, 1);
    layout->addWidget(m_hiddenIndicator);
    layout->addWidget(m_groupCountLabel);
    connect(m_groupDisclosureButton, &QToolButton::clicked, this, [this] { toggleGroupIsCollapsed(); });
}

// The observer captures this, so a row destroyed while still visible must unregister here.
RessourceGroupHeaderCell::~RessourceGroupHeaderCell() { stopObserving(); }

void RessourceGroupHeaderCell::setRessourceGroup(std::optional<RessourceGroup> group) {
    m_ressourceGroup = std::move(group);
    updateContents();
}

void RessourceGroupHeaderCell::updateContents() {
    if (!m_ressourceGroup) {
        m_textField->clear();
        m_hiddenIndicator->hide();
        m_groupDisclosureButton->setChecked(true);
        m_groupDisclosureButton->setArrowType(Qt::DownArrow);
        return;
    }
    const RessourceGroup& group = *m_ressourceGroup;
    m_textField->setText(QString::fromStdString(group.localizedName()));
    // Without a manager the group counts as neither hidden nor collapsed.
    m_hiddenIndicator->setVisible(m_ressourcesManager && m_ressourcesManager->groupIsHidden(group.identifier));
    m_groupCountLabel->setText(QString::number(group.ressourcesCount()));
    // Checked means expanded: a collapsed group gives an unchecked button with a right arrow.
    const bool expanded = !(m_ressourcesManager && m_ressourcesManager->groupIsCollapsed(group.identifier));
    m_groupDisclosureButton->setChecked(expanded);
    m_groupDisclosureButton->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

void RessourceGroupHeaderCell::ressourceManagerDidChange() {
    if (m_ressourceGroup && m_ressourcesManager) {
        // The stored group is a copy and does not follow the library, so it is fetched again by
        // identifier. If the library no longer has the group, the last copy stays on show.
        if (auto fresh = m_ressourcesManager->group(m_ressourceGroup->identifier)) {
            m_ressourceGroup = std::move(fresh);
        }
    }
    updateContents();
}

void RessourceGroupHeaderCell::toggleGroupIsCollapsed() {
    if (!isVisible() || !m_ressourceGroup || !m_ressourcesManager) {
        // Restores the button's state: the library decides it.
        updateContents();
        return;
    }
    try {
        m_ressourcesManager->toggleGroupIsCollapsed(m_ressourceGroup->identifier);
    } catch (...) {
        // The click has already flipped the button, so it is set back to what the library reports
        // before the error is presented.
        updateContents();
        presentError(std::current_exception());
    }
}

void RessourceGroupHeaderCell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes made while the row was hidden were not observed, so the contents are brought up to
    // date first.
    updateContents();
    // A repeated show event thus replaces the registration instead of adding a second one.
    stopObserving();
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(
        kRessourcesManagerDidChangeNotification,
        m_ressourcesManager ? m_ressourcesManager->notificationObject() : nullptr,
        [this](const fnd::Notification&) { ressourceManagerDidChange(); });
}

void RessourceGroupHeaderCell::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopObserving();
}

void RessourceGroupHeaderCell::stopObserving() {
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
        // Clearing the token makes a second call harmless, as when the destructor follows a hide
        // event.
        m_token = {};
    }
}

} // namespace qik::ui
