#include "QuorvinToolKit/UI/Progress/ProgressDialog.hpp"

#include "Platform/foundation/Log.hpp"

#include "QuorvinToolKit/UI/Support/Localized.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qtk::ui {

namespace {

// The bar counts in integers; doubles map onto this many steps of the range.
constexpr int barSteps = 1000;

// Escape and the close box cancel the work instead of dropping the dialog while it runs.
class ProgressWindow final : public QDialog {
public:
    ProgressWindow(std::function<void()> onReject) : m_onReject(std::move(onReject)) {}
    void reject() override { m_onReject(); }

private:
    std::function<void()> m_onReject;
};

} // namespace

ProgressDialog::ProgressDialog(std::string label) : m_label(std::move(label)) {}

ProgressDialog::~ProgressDialog() {
    invalidateTimer();
    delete m_window.data();
}

QDialog* ProgressDialog::window() {
    if (m_window) {
        return m_window;
    }
    auto* dialog = new ProgressWindow([this] { cancel(); });
    dialog->setWindowTitle(localized("Progress", "Progress dialog title"));
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFixedWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    m_progressLabel = new QLabel(dialog);
    m_progressLabel->setWordWrap(true);
    layout->addWidget(m_progressLabel);
    m_progressBar = new QProgressBar(dialog);
    m_progressBar->setTextVisible(false);
    layout->addWidget(m_progressBar);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(localized("Cancel", "Progress dialog cancel button"), dialog);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    m_window = dialog;
    return dialog;
}

void ProgressDialog::setMinValue(double value) {
    m_minValue = value;
    showBarState();
}

void ProgressDialog::setMaxValue(double value) {
    m_maxValue = value;
    showBarState();
}

void ProgressDialog::setDoubleValue(double value) {
    m_doubleValue = value;
    m_isIndeterminate = false;
    showBarState();
}

void ProgressDialog::showBarState() {
    if (!m_progressBar) {
        return;
    }
    if (m_isIndeterminate) {
        // A range of 0 … 0 is Qt's busy bar, which animates by itself.
        m_progressBar->setRange(0, 0);
        return;
    }
    m_progressBar->setRange(0, barSteps);
    const double span = m_maxValue - m_minValue;
    const double fraction = span > 0 ? std::clamp((m_doubleValue - m_minValue) / span, 0.0, 1.0) : 0.0;
    m_progressBar->setValue(static_cast<int>(std::lround(fraction * barSteps)));
}

void ProgressDialog::cancel() {
    invalidateTimer();
    if (m_cancelWorkTask) {
        m_cancelWorkTask();
    }
    if (m_cancelButton) {
        m_cancelButton->setEnabled(false);
    }
}

void ProgressDialog::invalidateTimer() {
    if (m_timer) {
        m_timer->stop();
        delete m_timer.data();
    }
}

void ProgressDialog::scheduleModal(QWidget* parentWindow, int delayMilliseconds) {
    if (m_timer) {
        return;
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the delay is a promise to quick operations.
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QWidget> parent(parentWindow);
    QObject::connect(timer, &QTimer::timeout, this, [this, parent, hadParent = parentWindow != nullptr] {
        // A parent window that went away in the meantime leaves nothing to attach to.
        if (hadParent && !parent) {
            return;
        }
        beginModal(parent);
    });
    m_timer = timer;
    timer->start(delayMilliseconds);
}

void ProgressDialog::beginModal(QWidget* parentWindow) {
    QDialog* dialog = window();
    m_progressLabel->setText(QString::fromStdString(m_label));
    m_cancelButton->setVisible(hasCancelWorkTask());
    showBarState();
    if (QWidget* parent = parentWindow ? parentWindow->window() : nullptr) {
        dialog->setParent(parent, dialog->windowFlags());
        dialog->setWindowModality(Qt::WindowModal);
        m_isSheet = true;
        QObject::connect(
            dialog, &QDialog::finished, this, [this](int response) { modalEnded(response); }, Qt::SingleShotConnection);
        dialog->open();
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    QPointer<ProgressDialog> self(this);
    const int response = dialog->exec();
    // The run may have ended, and let go of this dialog, inside that loop.
    if (self) {
        modalEnded(response);
    }
}

void ProgressDialog::modalEnded(int response) {
    if (response == abortResponse && m_cancelWorkTask) {
        m_cancelWorkTask();
    }
    m_isSheet = false;
    if (m_window) {
        m_window->hide();
    }
}

void ProgressDialog::endModal() {
    invalidateTimer();
    QDialog* dialog = window();
    if (m_isSheet && dialog->isVisible()) {
        dialog->done(abortResponse);
        return;
    }
    if (QApplication::activeModalWidget() == dialog) {
        dialog->done(abortResponse);
        return;
    }
    constexpr fnd::LogCategory progressLog{"com.quorvin-it.QuorvinToolKit", "Progress"};
    progressLog.log("\"Modal dialog not running.\"");
}

} // namespace qtk::ui
