/*
 * Lets the user enter a new canvas size, an anchor and whether all pages change, then resizes on
 * OK. The controls write into a size model, and updateDialog() copies the model back to them, so
 * the model and not the widgets decides the result. Nothing on the page changes while the dialog
 * is open; sheetDidEnd() applies the choice once it finishes.
 */
#include "CorvaloApp/Dialogs/ExpandCanvasDialogController.hpp"

#include "CorvaloApp/Dialogs/PageAlignmentControl.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvalo {

// Returns null when there is no host or the host has no page, so callers must check before using
// the result.
ExpandCanvasDialogController* ExpandCanvasDialogController::make(std::shared_ptr<PageDialogHost> host,
                                                                 QWidget& window) {
    auto page = host ? host->page() : nullptr;
    if (!page) {
        return nullptr;
    }
    return new ExpandCanvasDialogController(std::move(host), std::move(page), window);
}

ExpandCanvasDialogController::ExpandCanvasDialogController(std::shared_ptr<PageDialogHost> host,
                                                           std::shared_ptr<qik::Page> page, QWidget& window)
    : PageSizeDialog(std::move(host), page, window) {
    setObjectName("ExpandCanvasDialog");
    setWindowTitle(dialogText("Canvas Size", "Canvas size dialog title"));
    auto* form = new QFormLayout;
    addSizeRows(*form, "New size:", "Canvas size dialog");
    relativeResizingButton = new QCheckBox(dialogText("Relative", "Canvas size dialog"), this);
    relativeResizingButton->setObjectName("relativeResizingButton");
    form->addRow(QString(), relativeResizingButton);
    pageAlignmentControl = new PageAlignmentControl(qik::ui::toQImage(page->thumbnail()), this);
    form->addRow(dialogText("Anchor:", "Canvas size dialog"), pageAlignmentControl);
    isResizingAllPagesButton = new QCheckBox(dialogText("Expand all pages", "Canvas size dialog"), this);
    isResizingAllPagesButton->setObjectName("isResizingAllPagesButton");
    form->addRow(QString(), isResizingAllPagesButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addButtons(*layout);

    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    // The activated and clicked signals used here come from the user only, so updateDialog() can
    // set the same controls without calling these handlers again.
    connect(sizeUnitButton, &QComboBox::activated, this, [this] {
        const auto unit = qik::imageSizeUnit(sizeUnitButton->currentData().toInt());
        // Choosing the unit already in use leaves the fields as they are. A new unit changes the
        // numbers in both, so both are rewritten.
        if (unit && *unit != m_model.sizeUnit()) {
            m_model.setSizeUnit(*unit);
            updateWidthTextField();
            updateHeightTextField();
        }
    });
    connect(relativeResizingButton, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setResizingRelatively(on);
        updateDialog();
    });
    connect(isResizingAllPagesButton, &QCheckBox::clicked, this, [this](bool on) { setResizingAllPages(on); });
    for (QLineEdit* field : {widthTextField, heightTextField}) {
        // textEdited fires for typing but not for setText(), so refilling the fields does not come
        // back as input.
        connect(field, &QLineEdit::textEdited, this, [this, field] { (void)enterTypedSize(field); });
    }

    // The starting choice is worked out before updateDialog() so that the first display can show
    // it.
    m_isResizingAllPages = sizeChangeGoesToAllPages(false, allPagesFactsOf(*m_host), m_host->multiPageTypes());
    updateDialog();
    keepPresetsMenu();
}

void ExpandCanvasDialogController::updateDialog() {
    currentSizeLabel->setText(currentSizeText(m_model.pageSize(), m_model.pageResolution()));
    // The unit is looked up by its integer value stored as item data, the same value the unit
    // handler converts back, so the order of the menu does not matter.
    sizeUnitButton->setCurrentIndex(sizeUnitButton->findData(static_cast<int>(m_model.sizeUnit())));
    relativeResizingButton->setChecked(m_model.isResizingRelatively());
    showAllPagesChoice();
    updateWidthTextField();
    updateHeightTextField();
}

// Acts only on the accepted code, 1, and only if the page still exists; the weak reference may
// have expired while the dialog was open.
void ExpandCanvasDialogController::sheetDidEnd(int returnCode) {
    const auto page = m_page.lock();
    if (returnCode != 1 || !page) {
        return;
    }
    // Size and anchor are read once, so each page gets the same values and the resize step
    // captures no pointer to the dialog.
    const qic::IntegralSize size = m_model.newImageSize();
    const qik::Anchor anchor = pageAlignmentControl->anchor();
    changePageOrAllPages(
        parentWidget(), m_host, page, m_isResizingAllPages,
        dialogText("Are you sure you want to expand the canvas of all pages?", "Expand all pages warning."),
        dialogText("Expand All", "OK button label."),
        [size, anchor](qik::Page& each) { qik::resizeCanvas(each, size, anchor); });
}

} // namespace corvalo
