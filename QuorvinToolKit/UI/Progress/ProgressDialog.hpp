// A modal progress dialog: a text, a bar and a Cancel button. It is shown only when asked
// to present itself and a tenth of a second has passed (scheduleModal), as a window-modal
// sheet on a parent window or as an application-modal dialog without one.
//
// The bar is indeterminate until the first doubleValue arrives. Cancel (and Escape, and the
// window's close box) runs the cancel action and disables the button; the dialog stays up
// until endModal(). Without a cancel action when presented, the dialog shows no Cancel
// button: the work cannot be stopped. Main thread only; the window is built on first use.
#pragma once

#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

namespace qtk::ui {

class ProgressDialog : public QObject, public ProgressIndicator {
public:
    // The response with which endModal() ends a shown dialog.
    static constexpr int abortResponse = -1001;
    static constexpr int presentationDelayMilliseconds = 100;

    explicit ProgressDialog(std::string label);
    ~ProgressDialog() override;

    [[nodiscard]] double minValue() const override { return m_minValue; }
    void setMinValue(double value) override;
    [[nodiscard]] double maxValue() const override { return m_maxValue; }
    void setMaxValue(double value) override;
    [[nodiscard]] double doubleValue() const override { return m_doubleValue; }
    // Also turns the bar determinate, for good.
    void setDoubleValue(double value) override;

    // What Cancel does to the running operation.
    void setCancelWorkTask(std::function<void()> task) { m_cancelWorkTask = std::move(task); }
    [[nodiscard]] bool hasCancelWorkTask() const { return static_cast<bool>(m_cancelWorkTask); }

    void cancel();
    // Presents the dialog 0.1 s (or delayMilliseconds) from now unless a presentation is
    // already pending.
    void scheduleModal(QWidget* parentWindow, int delayMilliseconds = presentationDelayMilliseconds);
    void beginModal(QWidget* parentWindow);
    // Ends the presentation, or stops a pending one. Writes "Modal dialog not running." (in
    // quotes) on standard output when the dialog is neither a sheet nor the modal window.
    void endModal();

    [[nodiscard]] QDialog* window();
    // Whether the dialog is on screen now.
    [[nodiscard]] bool isPresented() const { return m_window && m_window->isVisible(); }
    [[nodiscard]] QLabel* progressLabel() const { return m_progressLabel; }
    [[nodiscard]] QProgressBar* progressBar() const { return m_progressBar; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

private:
    void invalidateTimer();
    void showBarState();
    void modalEnded(int response);

    QPointer<QDialog> m_window;
    QPointer<QLabel> m_progressLabel;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPushButton> m_cancelButton;
    std::string m_label;
    double m_minValue = 0;
    double m_maxValue = 1;
    double m_doubleValue = 0;
    bool m_isIndeterminate = true;
    bool m_isSheet = false;
    std::function<void()> m_cancelWorkTask;
    QPointer<QTimer> m_timer;
};

} // namespace qtk::ui
