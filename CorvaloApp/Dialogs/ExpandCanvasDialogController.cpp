#include "CorvaloApp/Dialogs/ExpandCanvasDialogController.hpp"

#include "CorvaloApp/Dialogs/PageAlignmentControl.hpp"
#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalo {

namespace {

using qik::ImageSizeUnit;

constexpr std::pair<ImageSizeUnit, const char*> canvasUnitItems[] = {
    {ImageSizeUnit::percent, "Percent"},
    {ImageSizeUnit::pixels, "Pixels"},
    {ImageSizeUnit::inches, "Inches"},
    {ImageSizeUnit::centimeters, "Centimeters"},
    {ImageSizeUnit::millimeters, "Millimeters"},
    {ImageSizeUnit::points, "Points"},
    {ImageSizeUnit::picas, "Picas"},
};

} // namespace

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
    : QDialog(&window), m_host(std::move(host)), m_page(page), m_model(page->size(), page->resolution()) {
    setObjectName("ExpandCanvasDialog");
    setWindowTitle(dialogText("Canvas Size", "Canvas size dialog title"));
    auto* form = new QFormLayout;
    const PageSizeRows rows = addPageSizeRows(*this, *form, "New size:", "Canvas size dialog");
    currentSizeLabel = rows.currentSizeLabel;
    presetsPopupButton = rows.presetsPopupButton;
    m_presetsMenu = rows.presetsMenu;
    widthTextField = rows.widthTextField;
    heightTextField = rows.heightTextField;
    sizeUnitButton = rows.sizeUnitButton;
    for (const auto& [unit, title] : canvasUnitItems) {
        sizeUnitButton->addItem(dialogText(title, "Size unit"), static_cast<int>(unit));
    }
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
    const DialogButtons buttons = addOkCancelButtons(*this, *layout, [this](int code) { done(code); });
    okButton = buttons.ok;
    cancelButton = buttons.cancel;

    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    connect(sizeUnitButton, &QComboBox::activated, this, [this] {
        const auto unit = qik::imageSizeUnit(sizeUnitButton->currentData().toInt());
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
        connect(field, &QLineEdit::textEdited, this, [this, field] { textEdited(field); });
    }

    m_isResizingAllPages = sizeChangeGoesToAllPages(false, allPagesFactsOf(*m_host), m_host->multiPageTypes());
    updateDialog();
    m_presetsObservation = keepPagePresetsMenu(
        *m_presetsMenu, *this, [this] { return m_model.presetSettings(); },
        [this](const fnd::plist::Dictionary& settings) { applyPresetSettings(settings); });
}

ExpandCanvasDialogController::~ExpandCanvasDialogController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(m_presetsObservation);
}

void ExpandCanvasDialogController::setResizingAllPages(bool chosen) {
    if (takeAllPagesChoice(m_isResizingAllPages, chosen, *m_host)) {
        updateDialog();
    }
}

void ExpandCanvasDialogController::applyPresetSettings(const fnd::plist::Dictionary& settings) {
    if (!m_model.applyPresetSettings(settings)) {
        qik::systemBeep();
        return;
    }
    updateDialog();
}

void ExpandCanvasDialogController::updateDialog() {
    currentSizeLabel->setText(currentSizeText(m_model.pageSize(), m_model.pageResolution()));
    sizeUnitButton->setCurrentIndex(sizeUnitButton->findData(static_cast<int>(m_model.sizeUnit())));
    relativeResizingButton->setChecked(m_model.isResizingRelatively());
    showAllPagesButton(*isResizingAllPagesButton, allPagesFactsOf(*m_host), m_isResizingAllPages,
                       m_host->multiPageTypes());
    updateWidthTextField();
    updateHeightTextField();
}

void ExpandCanvasDialogController::updateWidthTextField() {
    showNumberField(*widthTextField, m_model.sizeFieldRule(true), m_model.shownWidth());
}

void ExpandCanvasDialogController::updateHeightTextField() {
    showNumberField(*heightTextField, m_model.sizeFieldRule(false), m_model.shownHeight());
}

void ExpandCanvasDialogController::textEdited(QLineEdit* field) {
    const bool width = field == widthTextField;
    // An empty field and a lone "-" wait for digits; the typed text stays as it is.
    const auto value = numberFieldValue(field->text(), m_model.sizeFieldRule(width));
    if (!value) {
        return;
    }
    if (width) {
        m_model.enterWidth(*value);
    } else {
        m_model.enterHeight(*value);
    }
}

void ExpandCanvasDialogController::sheetDidEnd(int returnCode) {
    const auto page = m_page.lock();
    if (returnCode != 1 || !page) {
        return;
    }
    const qic::IntegralSize size = m_model.newImageSize();
    const qik::Anchor anchor = pageAlignmentControl->anchor();
    changePageOrAllPages(
        parentWidget(), m_host, page, m_isResizingAllPages,
        dialogText("Are you sure you want to expand the canvas of all pages?", "Expand all pages warning."),
        dialogText("Expand All", "OK button label."),
        [size, anchor](qik::Page& each) { qik::resizeCanvas(each, size, anchor); });
}

} // namespace corvalo
