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
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(xmpWindowText("Find"));
    m_findField->setClearButtonEnabled(true);
    auto* next = new QPushButton(xmpWindowText("Next"), m_findBar);
    row->addWidget(m_findField, 1);
    row->addWidget(next);
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { (void)findNext(); });
    connect(next, &QPushButton::clicked, this, [this] { (void)findNext(); });
    m_findBar->hide();
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(m_findBar);
    column->addWidget(m_text, 1);
}

void XMPScrollView::setFindBarVisible(bool visible) {
    m_findBarVisible = visible;
    m_findBar->setVisible(visible);
    if (visible) {
        m_findField->setFocus();
    }
    fnd::NotificationCenter::defaultCenter().post(isFindBarVisibleNotification, this);
}

bool XMPScrollView::findNext() {
    const QString needle = m_findField->text();
    if (needle.isEmpty()) {
        return false;
    }
    if (m_text->find(needle)) {
        return true;
    }
    QTextCursor start = m_text->textCursor();
    start.movePosition(QTextCursor::Start);
    m_text->setTextCursor(start);
    return m_text->find(needle);
}

XMPWindow::XMPWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(xmpWindowText("XMP Metadata"));
    setWindowModality(Qt::WindowModal);
    resize(560, 480);
    auto* column = new QVBoxLayout(this);
    m_scrollView = new XMPScrollView(this);
    column->addWidget(m_scrollView, 1);
    auto* buttons = new QHBoxLayout;
    m_toggleFindBarButton = new QPushButton(xmpWindowText("Find"), this);
    m_toggleFindBarButton->setCheckable(true);
    connect(m_toggleFindBarButton, &QPushButton::clicked, this,
            [this] { m_scrollView->setFindBarVisible(!m_scrollView->isFindBarVisible()); });
    auto* close = new QPushButton(xmpWindowText("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(); });
    buttons->addWidget(m_toggleFindBarButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
    fnd::NotificationCenter::defaultCenter().addObserver(
        XMPScrollView::isFindBarVisibleNotification, m_scrollView,
        [this](const fnd::Notification&) { updateFindBarButton(); }, this);
    updateFindBarButton();
}

XMPWindow::~XMPWindow() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

void XMPWindow::updateFindBarButton() {
    const bool visible = m_scrollView->isFindBarVisible();
    m_toggleFindBarButton->setChecked(visible);
    m_toggleFindBarButton->setProperty("tag", visible ? hideFindInterfaceTag : showFindInterfaceTag);
}

void XMPWindow::closeDialog() { done(QDialog::Accepted); }

} // namespace qik::ui
