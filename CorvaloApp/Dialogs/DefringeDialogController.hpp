// DefringeDialogController: the window-modal dialog that asks for the radius (1 … 10 pixels)
// with which the colour fringe along the transparent edges of a pixel canvas is removed,
// inside the page's selection. The slider and the field show the same radius; a typed value
// out of range is clamped and replaces what was typed. OK runs the removal under a
// cancellable progress dialog (a cancel writes one line, changes nothing and shows no
// error; another failure goes to the error presenter); Cancel changes nothing. A target
// gone meanwhile makes OK do nothing. The dialog deletes itself when it is done. Main
// thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace qik {
class PaintableImageCanvas;
class PaintableMaskCanvas;
} // namespace qik

namespace corvalo {

class DefringeDialogController final : public QDialog {
public:
    static constexpr std::int64_t minRadius = 1;
    static constexpr std::int64_t maxRadius = 10;

    using ErrorPresenter = std::function<void(std::exception_ptr)>;

    // `selectionMask` limits the change (none: the whole canvas).
    DefringeDialogController(QWidget& documentWindow, std::weak_ptr<qik::PaintableImageCanvas> target,
                             std::weak_ptr<qik::PaintableMaskCanvas> selectionMask, ErrorPresenter presentError);

    // Opens the dialog over the document window.
    void beginSheet();

    [[nodiscard]] std::int64_t radius() const { return m_radius; }
    // The sender's value clamped into 1 … 10, shown on both controls.
    void updateRadius(std::int64_t value);

    struct Ui {
        QPointer<QSlider> radiusSlider;
        QPointer<QSpinBox> radiusTextField;
        QPointer<QPushButton> okButton;
        QPointer<QPushButton> cancelButton;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

private:
    void showRadius();
    void closeDialog(int returnCode);
    void defringe();

    std::weak_ptr<qik::PaintableImageCanvas> m_target;
    std::weak_ptr<qik::PaintableMaskCanvas> m_selectionMask;
    ErrorPresenter m_presentError;
    QPointer<QWidget> m_documentWindow;
    std::int64_t m_radius = minRadius;
    // Set by the first close: the dialog lingers until it is deleted, and a second OK (Return in
    // the field, then a click) must not run a second defringe.
    bool m_closed = false;
    Ui m_ui;
};

} // namespace corvalo
