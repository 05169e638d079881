/*
 * Builds the crop panel and carries values both ways between its controls and the crop tool. User
 * input goes through a small handler to a setter of the tool, and updateControlsFromTool() brings
 * the tool's state back into the controls without setting off those handlers. The unit of length
 * is the exception: it stays in the panel, so changing it rewrites the labels directly. Commands
 * end in the tool's applyCrop() or resetCrop(), and exceptions from a crop end in presentError().
 * The handlers lock the weakly held tool for the length of the call, and loadView() must have run
 * before the controls can be used.
 */
#include "QuorvinImageKit/UI/Tools/CropToolViewController.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qik::ui {
namespace {

QString cropText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// Up to two fraction digits in the user's locale; none when the formatter cannot be made.
std::optional<std::string> formatLength(double value) { return formatDecimal(value, 0, 2); }

// A page without a container, or in an empty one, counts as one page, so callers can compare with
// 2 without special cases.
std::size_t pageCount(const Page& page) {
    const auto container = page.pageContainer();
    return container ? std::max<std::size_t>(container->pages().size(), 1) : 1;
}

// The other constraints take no numbers from the user, so their width and height fields stay
// hidden.
bool showsSizeFields(CropConstraint constraint) {
    return constraint == CropConstraint::customRatio || constraint == CropConstraint::fixedSize;
}

// Selects by item data, not by position, with the box's signals blocked. Data that no item carries
// leaves the selection as it was.
void selectItemWithData(QComboBox& box, int data) {
    const QSignalBlocker quiet(box);
    const int index = box.findData(data);
    if (index >= 0) {
        box.setCurrentIndex(index);
    }
}

QDoubleSpinBox* sideField(QWidget* parent, double min, double max) {
    auto* field = new QDoubleSpinBox(parent);
    field->setRange(min, max);
    field->setDecimals(2);
    field->setSuffix(" px");
    field->setAlignment(Qt::AlignRight);
    // valueChanged then waits for Return, loss of focus or a step. With tracking on, typing 1200
    // would send the tool 1, 12, 120 and 1200 in turn.
    field->setKeyboardTracking(false);
    return field;
}

} // namespace

// A null tool fails the cast just as a tool of another kind does, and both stop the program.
std::unique_ptr<ToolViewController> makeCropToolViewController(const std::shared_ptr<Tool>& tool) {
    auto crop = std::dynamic_pointer_cast<CropTool>(tool);
    if (!crop) {
        QTK_FATAL("Internal inconsistency: The crop tool panel was made for another tool.");
    }
    return std::make_unique<CropToolViewController>(crop);
}

CropToolViewController::CropToolViewController(const std::shared_ptr<CropTool>& tool)
    : ToolViewController(tool), m_cropTool(tool) {}

// The alerts may belong to the host window or to no widget at all, so they do not go away with the
// panel by themselves. Alerts that closed earlier have already cleared their QPointer, and
// deleting null does nothing.
CropToolViewController::~CropToolViewController() {
    delete m_ui.cropAllPagesAlert.data();
    delete m_ui.errorAlert.data();
}

// Returns a strong reference, so the tool stays alive while a caller works with it, even if its
// other owners let go meanwhile.
std::shared_ptr<CropTool> CropToolViewController::cropTool() const {
    auto tool = m_cropTool.lock();
    if (!tool) {
        QTK_FATAL("Internal inconsistency: The crop tool panel has no tool.");
    }
    return tool;
}

QWidget* CropToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    // Relies on the base view having a QVBoxLayout; the cast does not check it.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    // Everything goes above the base's closing stretch.
    int at = column->count() - 1;
    // Each insertion pushes the stretch down and moves on by one. If the base left three items
    // with the stretch at index 2, the first widget goes to 2 and the next to 3, so the order of
    // the add() calls is the order on screen.
    const auto add = [&](QWidget* widget) { column->insertWidget(at++, widget); };
    const std::shared_ptr<CropTool> tool = cropTool();

    m_ui.constraintButton = new QComboBox(panel);
    const std::pair<CropConstraint, const char*> constraints[] = {
        {CropConstraint::free, "Free"},
        {CropConstraint::pageRatio, "Page Proportions"},
        {CropConstraint::square, "Square (1 : 1)"},
        {CropConstraint::ratio10x7, "10 : 7"},
        {CropConstraint::ratio3x2, "3 : 2"},
        {CropConstraint::ratio7x5, "7 : 5"},
        {CropConstraint::ratio4x3, "4 : 3"},
        {CropConstraint::ratio5x4, "5 : 4"},
        {CropConstraint::customRatio, "Custom Ratio"},
        {CropConstraint::fixedSize, "Fixed Size"},
    };
    for (const auto& [constraint, title] : constraints) {
        m_ui.constraintButton->addItem(cropText(title), rawValue(constraint));
    }
    // activated is sent for the user's choice only, not when the code sets the index. The data is
    // passed on instead of the index, so the items can be reordered freely.
    connect(m_ui.constraintButton, &QComboBox::activated, this,
            [this](int index) { updateSizeConstraint(m_ui.constraintButton->itemData(index).toInt()); });
    add(m_ui.constraintButton);

    m_ui.sizePanel = new QWidget(panel);
    auto* sizeForm = new QFormLayout(m_ui.sizePanel);
    sizeForm->setContentsMargins(0, 0, 0, 0);
    m_ui.widthField = sideField(m_ui.sizePanel, CropTool::widthMin(), CropTool::widthMax());
    m_ui.heightField = sideField(m_ui.sizePanel, CropTool::heightMin(), CropTool::heightMax());
    sizeForm->addRow(cropText("Width:"), m_ui.widthField);
    sizeForm->addRow(cropText("Height:"), m_ui.heightField);
    // Unlike activated and clicked, valueChanged is also sent when the code calls setValue(), so
    // updateControlsFromTool() has to block it.
    connect(m_ui.widthField, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { cropTool()->setWidth(value); });
    connect(m_ui.heightField, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { cropTool()->setHeight(value); });
    add(m_ui.sizePanel);

    auto* sizeRow = new QWidget(panel);
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    m_ui.sizeLabel = new QLabel(sizeRow);
    m_ui.sizeUnitButton = new QComboBox(sizeRow);
    for (const ImageSizeUnit unit : {ImageSizeUnit::inches, ImageSizeUnit::centimeters, ImageSizeUnit::millimeters,
                                     ImageSizeUnit::points, ImageSizeUnit::picas}) {
        // The raw value travels as item data; updateSizeUnit() reads it back and
        // selectSizeUnitItem() searches for it.
        m_ui.sizeUnitButton->addItem(QString::fromStdString(abbreviation(unit)), static_cast<int>(unit));
    }
    connect(m_ui.sizeUnitButton, &QComboBox::activated, this, [this](int) { updateSizeUnit(); });
    sizeLayout->addWidget(m_ui.sizeLabel, 1);
    sizeLayout->addWidget(m_ui.sizeUnitButton);
    add(sizeRow);
    m_ui.pixelSizeLabel = new QLabel(panel);
    add(m_ui.pixelSizeLabel);

    m_ui.deleteCroppedPixelsSwitch = new QCheckBox(cropText("Delete Cropped Pixels"), panel);
    connect(m_ui.deleteCroppedPixelsSwitch, &QCheckBox::clicked, this, [this] { toggleDeleteCroppedPixels(); });
    add(m_ui.deleteCroppedPixelsSwitch);
    m_ui.cropAllPagesPanel = new QWidget(panel);
    auto* allLayout = new QHBoxLayout(m_ui.cropAllPagesPanel);
    allLayout->setContentsMargins(0, 0, 0, 0);
    m_ui.cropAllPagesSwitch = new QCheckBox(cropText("Crop All Pages"), m_ui.cropAllPagesPanel);
    connect(m_ui.cropAllPagesSwitch, &QCheckBox::clicked, this, [this] { toggleCropAllPages(); });
    allLayout->addWidget(m_ui.cropAllPagesSwitch);
    add(m_ui.cropAllPagesPanel);

    auto* buttons = new QWidget(panel);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_ui.resetButton = new QPushButton(cropText("Reset"), buttons);
    m_ui.confirmCropButton = new QPushButton(cropText("Crop"), buttons);
    m_ui.confirmCropButton->setDefault(true);
    connect(m_ui.resetButton, &QPushButton::clicked, this, [this] { reset(); });
    connect(m_ui.confirmCropButton, &QPushButton::clicked, this, [this] { confirm(); });
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(m_ui.resetButton);
    buttonLayout->addWidget(m_ui.confirmCropButton);
    add(buttons);
    return panel;
}

void CropToolViewController::updateTargetIndicator() {
    const auto tool = cropTool();
    if (ToolTargetIndicatorView* indicator = panelUi().toolTargetIndicator) {
        const auto page = tool->selectedPage();
        indicator->setTargets(page ? std::vector<std::shared_ptr<ThumbnailProvider>>{page}
                                   : std::vector<std::shared_ptr<ThumbnailProvider>>{});
    }
}

void CropToolViewController::updateControlsFromTool() {
    const auto tool = cropTool();
    // The controls are made with the view, which refreshes them before it shows.
    if (!isViewLoaded()) {
        return;
    }
    updateTargetIndicator();
    selectItemWithData(*m_ui.constraintButton, rawValue(tool->constraint()));
    {
        // The fields round to two decimals. Without the blockers, a tool width of 100.456 would
        // show as 100.46 and be written back to the tool as that.
        const QSignalBlocker quietWidth(m_ui.widthField);
        const QSignalBlocker quietHeight(m_ui.heightField);
        m_ui.widthField->setValue(tool->width());
        m_ui.heightField->setValue(tool->height());
    }
    m_ui.deleteCroppedPixelsSwitch->setChecked(tool->isErasingOutOfPageContent());
    m_ui.cropAllPagesSwitch->setChecked(tool->cropAllPages());
    const auto page = tool->selectedPage();
    // The steps below need a page for its extent and its page count.
    if (!page) {
        return;
    }
    selectSizeUnitItem();
    updateSizeLabels();
    m_ui.sizePanel->setVisible(showsSizeFields(tool->constraint()));
    // Uses the same limit of two pages as confirm(), so the switch shows where it makes a
    // difference.
    m_ui.cropAllPagesPanel->setVisible(pageCount(*page) >= 2);
    m_ui.resetButton->setEnabled(tool->canResetCrop());
    m_ui.confirmCropButton->setEnabled(tool->canApplyCrop());
}

void CropToolViewController::selectSizeUnitItem() {
    selectItemWithData(*m_ui.sizeUnitButton, static_cast<int>(m_sizeUnit));
}

// Takes the preview extent while the page has one, otherwise the page's own extent. Dividing
// pixels by the resolution gives inches, which are then converted: 3000 pixels at a resolution of
// 300 are 10 inches, or 25.4 in centimetres. A length that cannot be formatted shows as a dash,
// and pixel counts are rounded to whole numbers, 1200.5 to 1201.
void CropToolViewController::updateSizeLabels() {
    const auto tool = cropTool();
    const auto page = tool->selectedPage();
    if (!page || !isViewLoaded()) {
        return;
    }
    const cg::Rect e = page->previewExtent().value_or(page->extent());
    const auto formatted = [&](double pixels) {
        return formatLength(inchesInUnit(pixels / page->resolution(), m_sizeUnit)).value_or("–");
    };
    m_ui.sizeLabel->setText(QString::fromStdString(fillPlaceholders(
        localizedString("%@ × %@ %@"), "%@", {formatted(e.width()), formatted(e.height()), abbreviation(m_sizeUnit)})));
    m_ui.pixelSizeLabel->setText(QString::fromStdString(
        fillPlaceholders(localizedString("%d × %d Pixels"), "%d",
                         {std::to_string(std::llround(e.width())), std::to_string(std::llround(e.height()))})));
}

// The constraint items share one action, and the tag picks out the one to mark as on. Reset and
// confirm are plain commands, so they report whether they are enabled and no on state. An unknown
// action is disabled.
CropToolViewController::MenuItemValidation CropToolViewController::validateMenuItem(std::string_view action,
                                                                                    int tag) const {
    const auto tool = cropTool();
    if (action == "updateSizeConstraint:") {
        return {true, tag == rawValue(tool->constraint())};
    }
    if (action == "toggleDeleteCroppedPixels:") {
        return {true, tool->isErasingOutOfPageContent()};
    }
    if (action == "toggleCropAllPages:") {
        return {true, tool->cropAllPages()};
    }
    if (action == "reset:") {
        return {tool->canResetCrop(), std::nullopt};
    }
    if (action == "confirm:") {
        return {tool->canApplyCrop(), std::nullopt};
    }
    return {false, std::nullopt};
}

// Raw values below 2 are lifted to 2, which is inches, while 2 to 6 pass unchanged. The tool knows
// nothing of the unit and so sends no refresh, which is why the labels are rewritten here. The
// closing selection runs in every case, so the pop-up shows the unit in use even when its data
// named none.
void CropToolViewController::updateSizeUnit() {
    (void)cropTool();
    if (const auto unit = imageSizeUnit(m_ui.sizeUnitButton->currentData().toInt())) {
        // Percent and pixels mean nothing for a length here.
        const auto length = static_cast<ImageSizeUnit>(std::max(static_cast<int>(*unit), 2));
        if (length != m_sizeUnit) {
            m_sizeUnit = length;
            updateSizeLabels();
        }
    }
    selectSizeUnitItem();
}

// An unknown tag leaves the tool's constraint alone. The pop-up is then set from the tool, which
// takes back a choice the tool did not adopt.
void CropToolViewController::updateSizeConstraint(int tag) {
    const auto tool = cropTool();
    if (const auto constraint = cropConstraint(tag)) {
        tool->setConstraint(*constraint);
    } else {
        presentError(std::make_exception_ptr(ImageKitError::makeError(ImageKitErrorKind::internalInconsistency)));
    }
    if (isViewLoaded()) {
        selectItemWithData(*m_ui.constraintButton, rawValue(tool->constraint()));
    }
}

// Flips the tool's own flag without looking at the check box, so a menu item and a click have the
// same effect.
void CropToolViewController::toggleDeleteCroppedPixels() {
    const auto tool = cropTool();
    tool->setErasingOutOfPageContent(!tool->isErasingOutOfPageContent());
}

void CropToolViewController::toggleCropAllPages() {
    const auto tool = cropTool();
    tool->setCropAllPages(!tool->cropAllPages());
}

void CropToolViewController::reset() { cropTool()->resetCrop(); }

// Crops at once unless the tool is to crop all pages and there are at least two; then the sheet
// asks first and the call returns before anything is cropped. Without a selected page the count is
// 1, so no question is asked.
void CropToolViewController::confirm() {
    const auto tool = cropTool();
    const auto page = tool->selectedPage();
    const std::size_t pages = page ? pageCount(*page) : 1;
    if (!tool->cropAllPages() || pages < 2) {
        // This also runs from a button's clicked signal, and Qt does not support exceptions
        // passing through its signal delivery, so they are caught and shown here.
        try {
            tool->applyCrop();
        } catch (...) {
            presentError(std::current_exception());
        }
        return;
    }
    // The question needs a shown window to hang on. Without one, an error is shown and nothing is
    // cropped.
    QWidget* window = hostWindow();
    if (!window) {
        presentError(std::make_exception_ptr(ImageKitError::makeError(ImageKitErrorKind::internalInconsistency)));
        return;
    }
    // A second confirm while the question is still open must not stack another sheet on it.
    if (m_ui.cropAllPagesAlert) {
        return;
    }
    auto* alert = new QMessageBox(window);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(cropText("Are you sure you want to crop all pages?"));
    alert->setInformativeText(cropText("This action cannot be undone."));
    QPushButton* cropAll = alert->addButton(cropText("Crop All Pages"), QMessageBox::AcceptRole);
    alert->addButton(cropText("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(cropAll);
    alert->setWindowModality(Qt::WindowModal);
    // The box deletes itself on closing, which clears the QPointer and lets the next confirm() ask
    // again.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_ui.cropAllPagesAlert = alert;
    // The crop takes the rectangle current when the sheet ends; the tool is kept until then.
    connect(alert, &QDialog::finished, this, [this, alert, cropAll, tool](int) {
        // Comparing the button instead of the result code means that Cancel, Escape and closing
        // the sheet all leave the pages untouched.
        if (alert->clickedButton() != cropAll) {
            return;
        }
        try {
            tool->applyCrop();
        } catch (...) {
            presentError(std::current_exception());
        }
    });
    // Returns at once; the answer arrives in the finished handler above.
    alert->open();
}

// True means that the command was taken up, not that the page is cropped: the question may still
// be open, or the crop may have failed and shown its error.
bool CropToolViewController::confirmToolOperation() {
    const auto tool = cropTool();
    if (!tool || !tool->canApplyCrop()) {
        return false;
    }
    confirm();
    return true;
}

QWidget* CropToolViewController::hostWindow() const {
    if (!isViewLoaded()) {
        return nullptr;
    }
    // view() is not const, hence the cast.
    QWidget* window = const_cast<CropToolViewController*>(this)->view()->window();
    return window && window->isVisible() ? window : nullptr;
}

// Rethrows the stored exception to sort it by type. ImageKitError brings a translated description
// and a recovery suggestion; other exceptions leave the suggestion empty.
void CropToolViewController::presentError(std::exception_ptr error) {
    QString message;
    QString suggestion;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const ImageKitError& e) {
        message = QString::fromStdString(e.localizedDescription());
        suggestion = QString::fromStdString(e.localizedRecoverySuggestion());
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = cropText("An unknown error occurred.");
    }
    QWidget* window = hostWindow();
    auto* alert = new QMessageBox(QMessageBox::Warning, cropText("Crop"), message, QMessageBox::Ok, window);
    alert->setInformativeText(suggestion);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps at most one error alert: a new error replaces the one still showing. The old alert is
    // deleted before the pointer moves on, since afterwards nothing here would refer to it.
    delete m_ui.errorAlert.data();
    m_ui.errorAlert = alert;
    if (window) {
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    } else {
        // With no window there is no parent either, so the alert is freed when it closes or by the
        // panel's destructor.
        alert->setWindowModality(Qt::ApplicationModal);
        alert->show();
    }
}

} // namespace qik::ui
