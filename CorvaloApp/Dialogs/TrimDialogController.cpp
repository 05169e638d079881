/*
 * Gathers a trimming mode and a set of edges, then trims the page once the dialog has ended with
 * 1. The mode is stored at each click, while the edges are read from their boxes only when asked
 * for. The page is held weakly in between, so closing it elsewhere turns OK into a no-op.
 */
#include "CorvaloApp/Dialogs/TrimDialogController.hpp"

#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageCropping.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace corvalo {

// Null without a host or a page. The dialog is a Qt child of the window, which deletes it at the
// latest when it goes itself.
TrimDialogController* TrimDialogController::make(std::shared_ptr<PageDialogHost> host, QWidget& window) {
    auto page = host ? host->page() : nullptr;
    if (!page) {
        return nullptr;
    }
    return new TrimDialogController(std::move(host), std::move(page), window);
}

TrimDialogController::TrimDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page,
                                           QWidget& window)
    : QDialog(&window), m_host(std::move(host)), m_page(page) {
    setObjectName("TrimDialog");
    setWindowTitle(dialogText("Trim", "Trim dialog title"));
    auto* layout = new QVBoxLayout(this);
    auto* basedOn = new QGroupBox(dialogText("Based on", "Trim dialog"), this);
    auto* modes = new QVBoxLayout(basedOn);
    modeButtons = new QButtonGroup(this);
    const std::pair<qik::PageTrimmingMode, const char*> items[] = {
        {qik::PageTrimmingMode::transparentPixels, "Transparent Pixels"},
        {qik::PageTrimmingMode::topLeftPixelColor, "Top Left Pixel Color"},
        {qik::PageTrimmingMode::bottomRightPixelColor, "Bottom Right Pixel Color"},
    };
    for (const auto& [mode, title] : items) {
        auto* button = new QRadioButton(dialogText(title, "Trim mode"), basedOn);
        button->setObjectName(QStringLiteral("trimMode%1").arg(static_cast<int>(mode)));
        // The button's id is the number of its mode, so idClicked can be turned straight back into
        // a mode. A mode added to the table above needs no further wiring here.
        modeButtons->addButton(button, static_cast<int>(mode));
        modes->addWidget(button);
    }
    // Needs a mode with the value 0 in the table. That mode also has to be the initial value of
    // m_trimmingMode, since setChecked sends no idClicked to bring the two together.
    modeButtons->button(0)->setChecked(true);
    connect(modeButtons, &QButtonGroup::idClicked, this, [this](int id) {
        // An id that stands for no mode leaves the last one in force.
        if (const auto mode = qik::pageTrimmingMode(id)) {
            m_trimmingMode = *mode;
        }
    });
    layout->addWidget(basedOn);
    auto* away = new QGroupBox(dialogText("Trim away", "Trim dialog"), this);
    auto* edges = new QGridLayout(away);
    // Each box starts ticked, so an untouched dialog trims at all four edges. The box is handed
    // back so that the caller can keep it for edges().
    const auto edge = [&](const char* title, const char* name, int row, int column) {
        auto* box = new QCheckBox(dialogText(title, "Trim edge"), away);
        box->setObjectName(name);
        box->setChecked(true);
        edges->addWidget(box, row, column);
        return box;
    };
    topEdgeButton = edge("Top", "topEdgeButton", 0, 0);
    leftEdgeButton = edge("Left", "leftEdgeButton", 0, 1);
    bottomEdgeButton = edge("Bottom", "bottomEdgeButton", 1, 0);
    rightEdgeButton = edge("Right", "rightEdgeButton", 1, 1);
    layout->addWidget(away);
    lockedLayersWarning = new QLabel(dialogText("Locked layers are trimmed too.", "Trim dialog"), this);
    lockedLayersWarning->setObjectName("lockedLayersWarning");
    lockedLayersWarning->hide();
    layout->addWidget(lockedLayersWarning);
    // Nothing is left to take over from the widgets at this point, so the buttons end the dialog
    // directly.
    const DialogButtons buttons = addOkCancelButtons(*this, *layout, [this](int code) { done(code); });
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
}

// Built anew from the boxes at each call, so it has no stored copy to keep up to date. With only
// Top and Right ticked it holds those two; with none ticked it stays as default-constructed.
qik::PageTrimmingEdges TrimDialogController::edges() const {
    qik::PageTrimmingEdges chosen;
    const std::pair<QCheckBox*, qik::PageTrimmingEdges> boxes[] = {{topEdgeButton, qik::PageTrimmingEdges::top},
                                                                   {leftEdgeButton, qik::PageTrimmingEdges::left},
                                                                   {bottomEdgeButton, qik::PageTrimmingEdges::bottom},
                                                                   {rightEdgeButton, qik::PageTrimmingEdges::right}};
    for (const auto& [box, edge] : boxes) {
        if (box->isChecked()) {
            chosen.insert(edge);
        }
    }
    return chosen;
}

void TrimDialogController::sheetDidEnd(int returnCode) {
    const auto page = m_page.lock();
    if (returnCode != 1 || !page) {
        return;
    }
    // This runs as a slot of finished, and Qt does not support exceptions passing through its
    // signals, so an error is caught and handed to the host.
    try {
        qik::trimCanvas(*page, m_trimmingMode, edges());
    } catch (...) {
        m_host->presentError(std::current_exception());
    }
}

} // namespace corvalo
