/*
 * Keeps the widgets and one ImageSizeModel, m_model, in step until the dialog ends. A change of
 * size, unit, resolution or resampling goes to the model first, and the widgets are then refilled
 * from it. The slots hang on signals that Qt sends for user input alone (activated, clicked,
 * textEdited), so refilling a widget does not call back into them. When the dialog ends with 1,
 * copies of the model and of the interpolation tag go into a function that is applied to the page
 * or to all pages.
 */
#include "CorvaloApp/Dialogs/ResizeImageDialogController.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace corvalo {

namespace {

using qik::ImageSizeUnit;

// Selects by the item's data because positions can differ from it: behind the separator of the
// interpolation menu, tag 2 sits at index 3. Data the box does not hold makes findData give -1,
// and the selection stays as it was.
void selectData(QComboBox& box, int data) {
    const int index = box.findData(data);
    if (index >= 0) {
        box.setCurrentIndex(index);
    }
}

} // namespace

// Null for a null host or a host without a page, so the result must be tested. The window becomes
// the Qt parent and deletes the dialog with itself if nothing has done so earlier.
ResizeImageDialogController* ResizeImageDialogController::make(std::shared_ptr<PageDialogHost> host, QWidget& window) {
    auto page = host ? host->page() : nullptr;
    if (!page) {
        return nullptr;
    }
    return new ResizeImageDialogController(std::move(host), std::move(page), window);
}

ResizeImageDialogController::ResizeImageDialogController(std::shared_ptr<PageDialogHost> host,
                                                         std::shared_ptr<qik::Page> page, QWidget& window)
    : PageSizeDialog(std::move(host), page, window) {
    setObjectName("ResizeImageDialog");
    setWindowTitle(dialogText("Image Size", "Resize image dialog title"));
    auto* form = new QFormLayout;
    addSizeRows(*form, "Size:", "Resize image dialog");
    proportionalResizingButton = new QCheckBox(dialogText("Constrain proportions", "Resize image dialog"), this);
    proportionalResizingButton->setObjectName("proportionalResizingButton");
    form->addRow(QString(), proportionalResizingButton);

    resolutionTextField = new QLineEdit(this);
    resolutionTextField->setObjectName("resolutionTextField");
    resolutionUnitButton = new QComboBox(this);
    resolutionUnitButton->setObjectName("resolutionUnitButton");
    resolutionUnitButton->addItem(dialogText("Pixels/Inch", "Resolution unit"), 0);
    resolutionUnitButton->addItem(dialogText("Pixels/Centimeter", "Resolution unit"), 1);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(resolutionTextField);
    resolutionRow->addWidget(resolutionUnitButton);
    form->addRow(dialogText("Resolution:", "Resize image dialog"), resolutionRow);

    isResamplingButton = new QCheckBox(dialogText("Resample image:", "Resize image dialog"), this);
    isResamplingButton->setObjectName("isResamplingButton");
    resampleAlgorithmButton = new QComboBox(this);
    resampleAlgorithmButton->setObjectName("resampleAlgorithmButton");
    resampleAlgorithmButton->addItem(dialogText("Automatic", "Interpolation"), ImageSizeModel::automaticQualityTag);
    resampleAlgorithmButton->insertSeparator(1);
    for (const auto& [tag, title] :
         {std::pair{1, "Nearest Neighbor"}, std::pair{2, "Bilinear"}, std::pair{3, "Bicubic Smooth"},
          std::pair{4, "Bicubic"}, std::pair{5, "Bicubic Sharp"}, std::pair{6, "Lanczos"}}) {
        resampleAlgorithmButton->addItem(dialogText(title, "Interpolation"), tag);
    }
    selectData(*resampleAlgorithmButton, ImageSizeModel::automaticQualityTag);
    form->addRow(isResamplingButton, resampleAlgorithmButton);
    isResizingAllPagesButton = new QCheckBox(dialogText("Resize all pages", "Resize image dialog"), this);
    isResizingAllPagesButton->setObjectName("isResizingAllPagesButton");
    form->addRow(QString(), isResizingAllPagesButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addButtons(*layout);

    // finished comes however the dialog is ended, by Escape too (result 0), so sheetDidEnd tells
    // the cases apart by the code.
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    connect(sizeUnitButton, &QComboBox::activated, this, [this] {
        const auto unit = qik::imageSizeUnit(sizeUnitButton->currentData().toInt());
        // A unit the model refuses leaves m_model as it was, and updateDialog() below then puts
        // the menu back to the model's unit.
        if (unit && *unit != m_model.sizeUnit() && m_model.setSizeUnit(*unit)) {
            updateWidthTextField();
            updateHeightTextField();
        }
        updateDialog();
    });
    connect(resolutionUnitButton, &QComboBox::activated, this, [this] {
        const auto unit = qik::resolutionUnit(resolutionUnitButton->currentData().toInt());
        if (unit && *unit != m_model.resolutionUnit()) {
            m_model.setResolutionUnit(*unit);
            updateResolutionTextField();
        }
    });
    connect(proportionalResizingButton, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setResizingProportionally(on);
        updateDialog();
    });
    connect(isResamplingButton, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setResampling(on);
        updateDialog();
    });
    connect(isResizingAllPagesButton, &QCheckBox::clicked, this, [this](bool on) { setResizingAllPages(on); });
    // One slot serves the three fields; the captured pointer tells it which one was typed in.
    for (QLineEdit* field : {widthTextField, heightTextField, resolutionTextField}) {
        connect(field, &QLineEdit::textEdited, this, [this, field] { textEdited(field); });
    }

    // Uses m_host, as the host parameter was moved from in the initializer list.
    m_isResizingAllPages = sizeChangeGoesToAllPages(false, allPagesFactsOf(*m_host), m_host->multiPageTypes());
    keepPresetsMenu();
    updateDialog();
}

// Shows the whole model in the widgets, typed fields included, so it is called for menu and
// checkbox changes but not while the user types.
void ResizeImageDialogController::updateDialog() {
    currentSizeLabel->setText(currentSizeText(m_model.pageSize(), m_model.pageResolution()));
    selectData(*sizeUnitButton, static_cast<int>(m_model.sizeUnit()));
    // A combo box has no switch for a single item, so the pixels row is disabled through the item
    // model. It is off without resampling, when the pixel size cannot change.
    if (auto* items = qobject_cast<QStandardItemModel*>(sizeUnitButton->model())) {
        const int pixels = sizeUnitButton->findData(static_cast<int>(ImageSizeUnit::pixels));
        items->item(pixels)->setEnabled(m_model.isResampling());
    }
    proportionalResizingButton->setEnabled(m_model.isResampling());
    // Without resampling the box shows ticked whatever the model holds. The model's own choice is
    // left alone, as setChecked sends no clicked, and it shows again once resampling is turned
    // back on.
    proportionalResizingButton->setChecked(!m_model.isResampling() || m_model.isResizingProportionally());
    resampleAlgorithmButton->setEnabled(m_model.isResampling());
    isResamplingButton->setChecked(m_model.isResampling());
    showAllPagesChoice();
    updateWidthTextField();
    updateHeightTextField();
    updateResolutionTextField();
    selectData(*resolutionUnitButton, static_cast<int>(m_model.resolutionUnit()));
}

void ResizeImageDialogController::updateResolutionTextField() {
    showNumberField(*resolutionTextField, ImageSizeModel::resolutionFieldRule(), m_model.shownResolution());
}

// Text that gives no valid number changes neither the model nor the other fields, so a half-typed
// number is left in peace. A valid one updates the other fields and leaves out the one being typed
// in, since rewriting that would disturb the typing.
void ResizeImageDialogController::textEdited(QLineEdit* field) {
    if (field == resolutionTextField) {
        const auto value = numberFieldValue(field->text(), ImageSizeModel::resolutionFieldRule());
        if (!value) {
            return;
        }
        m_model.enterResolution(*value);
        updateWidthTextField();
        updateHeightTextField();
        return;
    }
    if (!enterTypedSize(field)) {
        return;
    }
    // The edited field keeps the text as typed.
    if (field == widthTextField) {
        updateHeightTextField();
    } else {
        updateWidthTextField();
    }
    // With the pixel count fixed, another printed size means another resolution: 3000 pixels
    // across 10 inches are 300 per inch, across 5 inches 600.
    if (!m_model.isResampling()) {
        updateResolutionTextField();
    }
}

// The page is held weakly while the dialog is open, so it may be gone by now; then, as with any
// result but 1, nothing changes.
void ResizeImageDialogController::sheetDidEnd(int returnCode) {
    const auto page = m_page.lock();
    if (returnCode != 1 || !page) {
        return;
    }
    // The function below captures copies of the model and the tag and nothing of the dialog, so it
    // does not depend on the dialog still being there when it runs.
    const ImageSizeModel model = m_model;
    const int tag = resampleAlgorithmButton->currentData().toInt();
    changePageOrAllPages(parentWidget(), m_host, page, m_isResizingAllPages,
                         dialogText("Are you sure you want to resize all pages?", "Resize all pages warning."),
                         dialogText("Resize All", "OK button label."), [model, tag](qik::Page& each) {
                             if (model.isResampling()) {
                                 // The quality is worked out anew for each page because it depends
                                 // on that page's own size, while the new size and resolution are
                                 // the same for all. If the model gives none for the tag,
                                 // bicubicSharp is used.
                                 const auto quality = model.quality(tag, each.size());
                                 qik::resizeImage(each, model.newImageSize(), model.newResolution(),
                                                  quality.value_or(ImageSizeModel::Quality::bicubicSharp));
                             } else {
                                 // Only the resolution is set here; no new pixel size is passed
                                 // on.
                                 each.setResolution(model.newResolution());
                             }
                         });
}

} // namespace corvalo
