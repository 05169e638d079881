/*
 * Asks for a radius and starts the defringe of a canvas with it. Slider and field both feed
 * updateRadius(), which keeps the one true value in m_radius and writes it back to both. The
 * buttons end in closeDialog(), which settles the typed value, starts the run on OK and then
 * finishes the dialog. The canvas and mask are held weakly, so an open dialog does not keep them
 * alive.
 */
#include "CorvaloApp/Dialogs/DefringeDialogController.hpp"

#include "CorvaloApp/Dialogs/CanvasAdjustmentProgress.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace corvalo {
namespace {

QString defringeDialogText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// The OK response.
constexpr int defringeOKReturnCode = 1;

} // namespace

DefringeDialogController::DefringeDialogController(QWidget& documentWindow,
                                                   std::weak_ptr<qik::PaintableImageCanvas> target,
                                                   std::weak_ptr<qik::PaintableMaskCanvas> selectionMask,
                                                   ErrorPresenter presentError)
    : QDialog(&documentWindow), m_target(std::move(target)), m_selectionMask(std::move(selectionMask)),
      m_presentError(std::move(presentError)), m_documentWindow(&documentWindow) {
    setObjectName("defringeDialog");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(defringeDialogText("Defringe", "Defringe dialog title"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(defringeDialogText("Radius:", "Defringe radius label"), this));
    m_ui.radiusSlider = new QSlider(Qt::Horizontal, this);
    m_ui.radiusSlider->setObjectName("radiusSlider");
    m_ui.radiusSlider->setRange(int(minRadius), int(maxRadius));
    m_ui.radiusSlider->setMinimumWidth(180);
    m_ui.radiusSlider->setTickPosition(QSlider::TicksBelow);
    m_ui.radiusSlider->setTickInterval(1);
    row->addWidget(m_ui.radiusSlider, 1);
    // Wider than the radius's range, so that a typed value out of it is clamped rather than
    // refused keystroke by keystroke.
    m_ui.radiusTextField = new QSpinBox(this);
    m_ui.radiusTextField->setObjectName("radiusTextField");
    m_ui.radiusTextField->setRange(0, 999);
    // A typed number is reported when it is committed, not per digit; otherwise typing over the
    // value would be clamped and rewritten halfway.
    m_ui.radiusTextField->setKeyboardTracking(false);
    m_ui.radiusTextField->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_ui.radiusTextField->setAlignment(Qt::AlignRight);
    m_ui.radiusTextField->setMinimumWidth(48);
    row->addWidget(m_ui.radiusTextField);
    row->addWidget(new QLabel(defringeDialogText("px", "Defringe radius unit"), this));
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ui.cancelButton = new QPushButton(defringeDialogText("Cancel", "Cancel button"), this);
    m_ui.cancelButton->setObjectName("cancelButton");
    m_ui.okButton = new QPushButton(defringeDialogText("OK", "OK button"), this);
    m_ui.okButton->setObjectName("okButton");
    m_ui.okButton->setDefault(true);
    buttons->addWidget(m_ui.cancelButton);
    buttons->addWidget(m_ui.okButton);
    column->addLayout(buttons);

    connect(m_ui.radiusSlider, &QSlider::valueChanged, this, [this](int value) { updateRadius(value); });
    connect(m_ui.radiusTextField, &QSpinBox::valueChanged, this, [this](int value) { updateRadius(value); });
    // Escape and the close box do not pass through closeDialog(), so they finish the dialog
    // without a defringe.
    connect(m_ui.okButton, &QPushButton::clicked, this, [this] { closeDialog(defringeOKReturnCode); });
    connect(m_ui.cancelButton, &QPushButton::clicked, this, [this] { closeDialog(0); });
    // However it ends (OK, Cancel, Escape, the close box), the dialog goes.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    // Puts the initial radius on both controls; the field's range starts at 0 and would otherwise
    // show that.
    showRadius();
}

void DefringeDialogController::beginSheet() { open(); }

// The display is refreshed even when the clamped radius is the old one. With a radius of 10,
// typing 50 clamps to 10 again, and only showRadius() replaces the 50 in the field.
void DefringeDialogController::updateRadius(std::int64_t value) {
    m_radius = std::clamp(value, minRadius, maxRadius);
    showRadius();
}

void DefringeDialogController::showRadius() {
    // Setting one control would emit valueChanged and call updateRadius() again from within this
    // method, so both are silenced until it returns.
    const QSignalBlocker sliderQuiet(m_ui.radiusSlider);
    const QSignalBlocker fieldQuiet(m_ui.radiusTextField);
    m_ui.radiusSlider->setValue(int(m_radius));
    m_ui.radiusTextField->setValue(int(m_radius));
}

void DefringeDialogController::closeDialog(int returnCode) {
    // Sets the mark and reads its former value in one step, so only the first call goes on.
    if (std::exchange(m_closed, true)) {
        return;
    }
    // A value typed but not yet committed counts, as it shows.
    m_ui.radiusTextField->interpretText();
    // The order matters: interpretText() above may emit valueChanged, which updates m_radius
    // through updateRadius(). If 7 was typed and OK clicked, defringe() therefore reads 7 and not
    // the earlier radius.
    if (returnCode == defringeOKReturnCode) {
        defringe();
    }
    // Emits finished, which schedules the deletion of the dialog; the run started above does not
    // depend on it.
    done(returnCode == defringeOKReturnCode ? QDialog::Accepted : QDialog::Rejected);
}

void DefringeDialogController::defringe() {
    // Tested early so that no progress dialog appears for a canvas that is already gone.
    if (m_target.expired()) {
        return;
    }
    // The run holds only what it needs, not the dialog, which goes now.
    CanvasAdjustmentStart start = [target = m_target, mask = m_selectionMask,
                                   radius = m_radius](qtk::ProgressIndicator& progress,
                                                      const qtk::CancellationToken& token, auto done) {
        // The canvas can still go between OK and this start on the main queue, so it is locked
        // again here and the local reference holds it during the call.
        const auto canvas = target.lock();
        if (!canvas) {
            // Completion must be reported even when there is nothing to do, since the worker waits
            // for it. A null error counts as success, so nothing is shown.
            done(nullptr);
            return;
        }
        canvas->defringe(radius, mask.lock(), &progress, token, std::move(done));
    };
    // The progress dialog belongs to the document window and not to this one, which is about to be
    // deleted.
    runCanvasAdjustmentWithProgress(
        m_documentWindow,
        {fnd::localizedString("Defringe...", "Defringe progress dialog label."), "Definge cancelled."},
        std::move(start), m_presentError);
}

} // namespace corvalo
