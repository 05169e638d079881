/*
 * Collects an angle, a direction and two options, and turns pages only after the dialog has ended.
 * The buttons go through closeDialog, which takes over the typed angle before done() sends
 * finished; sheetDidEnd then reads the angle and the boxes and does the turning. The page and its
 * container are held weakly meanwhile, so an open dialog does not keep them alive.
 */
#include "CorvaloApp/Dialogs/RotateDialogController.hpp"

#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageRotation.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvalo {

// Both the container and the page are required, even to turn a single page; without either the
// result is null. The dialog belongs to the window as its Qt parent.
RotateDialogController* RotateDialogController::make(std::shared_ptr<PageDialogHost> host, QWidget& window) {
    auto container = host ? host->pageContainer() : nullptr;
    auto page = host ? host->page() : nullptr;
    if (!container || !page) {
        return nullptr;
    }
    return new RotateDialogController(std::move(host), std::move(container), std::move(page), window);
}

RotateDialogController::RotateDialogController(std::shared_ptr<PageDialogHost> host,
                                               std::shared_ptr<qik::PageContainer> container,
                                               std::shared_ptr<qik::Page> page, QWidget& window)
    : QDialog(&window), m_host(std::move(host)), m_pageContainer(container), m_page(std::move(page)) {
    setObjectName("RotateDialog");
    setWindowTitle(dialogText("Rotate Image", "Rotate dialog title"));
    auto* form = new QFormLayout;
    angleTextField = new QLineEdit(this);
    angleTextField->setObjectName("angleTextField");
    // Written in the user's locale, which closeDialog also uses to read it back; the two have to
    // match, or a decimal comma would not be understood.
    angleTextField->setText(QLocale().toString(m_rotationAngle));
    rotationDirectionButton = new QComboBox(this);
    rotationDirectionButton->setObjectName("rotationDirectionButton");
    rotationDirectionButton->addItem(dialogText("° Clockwise", "Rotate direction"), 0);
    rotationDirectionButton->addItem(dialogText("° Counterclockwise", "Rotate direction"), 1);
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(angleTextField);
    angleRow->addWidget(rotationDirectionButton);
    form->addRow(dialogText("Angle:", "Rotate dialog"), angleRow);
    adjustPageSizeButton = new QCheckBox(dialogText("Adjust page size", "Rotate dialog"), this);
    adjustPageSizeButton->setObjectName("adjustPageSizeButton");
    adjustPageSizeButton->setChecked(true);
    form->addRow(QString(), adjustPageSizeButton);
    rotateAllPagesButton = new QCheckBox(dialogText("Rotate all pages", "Rotate dialog"), this);
    rotateAllPagesButton->setObjectName("rotateAllPagesButton");
    // Hidden for a single page. The box then stays unticked, so sheetDidEnd takes the one-page
    // path.
    rotateAllPagesButton->setVisible(container->count() != 1);
    form->addRow(QString(), rotateAllPagesButton);
    lockedLayersWarning = new QLabel(dialogText("Locked layers are rotated too.", "Rotate dialog"), this);
    lockedLayersWarning->setObjectName("lockedLayersWarning");
    lockedLayersWarning->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lockedLayersWarning);
    // Both buttons run closeDialog and not done() directly, as the typed angle would otherwise be
    // lost.
    const DialogButtons buttons = addOkCancelButtons(*this, *layout, [this](int code) { closeDialog(code); });
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
}

// NaN is handled apart because clamp cannot order it; it becomes 0. Other values go to the nearer
// limit: 400 gives 360, -5 gives 0.
void RotateDialogController::setRotationAngle(double angle) {
    m_rotationAngle = std::isnan(angle) ? rotationAngleMin : std::clamp(angle, rotationAngleMin, rotationAngleMax);
}

// 90 gives 90 clockwise and -90 counterclockwise; 360 gives 0.
double RotateDialogController::signedAngle() const {
    const double angle = std::fmod(m_rotationAngle, 360);
    return rotationDirectionButton->currentData().toInt() == 0 ? angle : -angle;
}

void RotateDialogController::closeDialog(int returnCode) {
    // What is being typed is taken, as the field shows it.
    bool ok = false;
    // Text that is no number keeps the last angle, and the field is set back to it. A typed 400 is
    // stored and shown as 360.
    const double typed = QLocale().toDouble(angleTextField->text().trimmed(), &ok);
    if (ok) {
        setRotationAngle(typed);
    }
    angleTextField->setText(QLocale().toString(m_rotationAngle));
    done(returnCode);
}

void RotateDialogController::sheetDidEnd(int returnCode) {
    const auto page = m_page.lock();
    const auto container = m_pageContainer.lock();
    if (returnCode != 1 || !page || !container) {
        return;
    }
    const double angle = signedAngle();
    // Also true for the -0.0 that a zero angle gives counterclockwise.
    if (angle == 0) {
        return;
    }
    const bool adjust = adjustPageSizeButton->isChecked();
    const auto host = m_host;
    // Stops at the first page that fails: if the second of three throws, the first stays turned
    // and the third is not tried. The error is presented here, so it does not escape into Qt's
    // signal handling.
    const auto turn = [host, angle, adjust](const std::vector<std::shared_ptr<qik::Page>>& pages) {
        for (const auto& each : pages) {
            try {
                qik::rotate(*each, angle, adjust);
            } catch (...) {
                host->presentError(std::current_exception());
                return;
            }
        }
    };
    if (!rotateAllPagesButton->isChecked()) {
        turn({page});
        return;
    }
    // The function holds the container strongly, so it outlives the wait for an answer, and asks
    // for the pages only when it runs.
    confirmChangeOfAllPages(
        parentWidget(), dialogText("Are you sure you want to rotate all pages?", "Rotate all pages warning."),
        dialogText("Rotate All", "OK button label."), [container, turn] { turn(container->pages()); });
}

} // namespace corvalo
