/*
 * Shows read-only text under a find bar that can be hidden, inside a dialog whose button mirrors
 * the bar's state. A click on the button flips the view's visibility flag, the view posts a
 * notification, and the dialog's observer copies the flag back into the button's checked state and
 * tag. A call to setFindBarVisible from elsewhere updates the button by the same route. The
 * observer captures the dialog's address, so the destructor removes it.
 */
#include "QuorvinImageKit/UI/Tools/XMPWindow.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString xmpWindowText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

XMPScrollView::XMPScrollView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_findBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_findBar);
    row->setContentsMargins(0, 0, 0, 0);
    m_ui.findField = new QLineEdit(m_findBar);
    m_ui.findField->setPlaceholderText(xmpWindowText("Find"));
    m_ui.findField->setClearButtonEnabled(true);
    auto* next = new QPushButton(xmpWindowText("Next"), m_findBar);
    row->addWidget(m_ui.findField, 1);
    row->addWidget(next);
    connect(m_ui.findField, &QLineEdit::returnPressed, this, [this] { (void)findNext(); });
    connect(next, &QPushButton::clicked, this, [this] { (void)findNext(); });
    m_findBar->hide();
    m_ui.textView = new QPlainTextEdit(this);
    m_ui.textView->setReadOnly(true);
    m_ui.textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ui.textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(m_findBar);
    column->addWidget(m_ui.textView, 1);
}

void XMPScrollView::setFindBarVisible(bool visible) {
    // The flag is kept apart from QWidget::isVisible(), which stays false while the parent window
    // is not shown, so the state reads correctly even before the dialog opens.
    m_findBarVisible = visible;
    m_findBar->setVisible(visible);
    if (visible) {
        m_ui.findField->setFocus();
    }
    // Posted last, so observers that call isFindBarVisible() already read the new value.
    fnd::NotificationCenter::defaultCenter().post(isFindBarVisibleNotification, this);
}

bool XMPScrollView::findNext() {
    const QString needle = m_ui.findField->text();
    if (needle.isEmpty()) {
        return false;
    }
    if (m_ui.textView->find(needle)) {
        return true;
    }
    // Nothing was found after the cursor, so the search restarts from the top. If that fails too,
    // the cursor stays at the start and the old selection is gone.
    QTextCursor start = m_ui.textView->textCursor();
    start.movePosition(QTextCursor::Start);
    m_ui.textView->setTextCursor(start);
    return m_ui.textView->find(needle);
}

XMPWindow::XMPWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(xmpWindowText("XMP Metadata"));
    setWindowModality(Qt::WindowModal);
    resize(560, 480);
    auto* column = new QVBoxLayout(this);
    m_ui.xmpScrollView = new XMPScrollView(this);
    column->addWidget(m_ui.xmpScrollView, 1);
    auto* buttons = new QHBoxLayout;
    m_ui.toggleFindBarButton = new QPushButton(xmpWindowText("Find"), this);
    m_ui.toggleFindBarButton->setCheckable(true);
    // A checkable button has already flipped itself when clicked fires; the notification then sets
    // it to the bar's real state.
    connect(m_ui.toggleFindBarButton, &QPushButton::clicked, this,
            [this] { m_ui.xmpScrollView->setFindBarVisible(!m_ui.xmpScrollView->isFindBarVisible()); });
    auto* close = new QPushButton(xmpWindowText("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(); });
    buttons->addWidget(m_ui.toggleFindBarButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
    fnd::NotificationCenter::defaultCenter().addObserver(
        XMPScrollView::isFindBarVisibleNotification, m_ui.xmpScrollView,
        [this](const fnd::Notification&) { updateFindBarButton(); }, this);
    // No notification has reached this observer yet, so the first tag is set here; until then the
    // property would read as 0.
    updateFindBarButton();
}

XMPWindow::~XMPWindow() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

void XMPWindow::updateFindBarButton() {
    const bool visible = m_ui.xmpScrollView->isFindBarVisible();
    m_ui.toggleFindBarButton->setChecked(visible);
    m_ui.toggleFindBarButton->setProperty("tag", visible ? hideFindInterfaceTag : showFindInterfaceTag);
}

void XMPWindow::closeDialog() { done(QDialog::Accepted); }

} // namespace qik::ui
