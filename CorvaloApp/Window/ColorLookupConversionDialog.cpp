/*
 * Collects a name and a precision, then hands the layers to a conversion that reports through one
 * callback. The window and the page are held weakly and locked on use, so the dialog's own
 * pointers keep neither alive. After OK the dialog is hidden but lives on, because it owns the
 * progress dialog and its fields are still needed; the callback selects the new layer or reports
 * the error, then schedules the deletion. Cancelling the form, or finding the window or page gone
 * after OK, leads to deletion without a conversion.
 */
#include "CorvaloApp/Window/ColorLookupConversionDialog.hpp"

#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/UI/Progress/ProgressDialog.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace corvalo {
namespace {

QString colorLookupConversionDialogText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// The OK response.
constexpr int okReturnCode = 1;

} // namespace

ColorLookupConversionDialog::ColorLookupConversionDialog(ImageDocumentWindowController& window,
                                                         std::shared_ptr<qik::Page> page, Layers layers,
                                                         std::optional<std::string> defaultName)
    : QDialog(window.window()), m_window(window.weak_from_this()), m_page(std::move(page)),
      m_layers(std::move(layers)) {
    setObjectName("colorLookupConversionDialog");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(colorLookupConversionDialogText("Convert to Color Lookup", "Color lookup conversion dialog title"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_nameTextField = new QLineEdit(this);
    m_nameTextField->setObjectName("nameTextField");
    m_nameTextField->setMinimumWidth(220);
    if (defaultName) {
        m_nameTextField->setText(QString::fromStdString(*defaultName));
    }
    form->addRow(colorLookupConversionDialogText("Name:", "Color lookup conversion name label"), m_nameTextField);
    auto* precisionRow = new QHBoxLayout;
    m_precisionPopupButton = new QComboBox(this);
    m_precisionPopupButton->setObjectName("precisionPopupButton");
    for (const std::int64_t each : precisions) {
        m_precisionPopupButton->addItem(QString::number(each), QVariant::fromValue<qlonglong>(each));
    }
    // The page takes the largest table, but it is far too large to offer.
    if (auto* list = qobject_cast<QListView*>(m_precisionPopupButton->view())) {
        // The row is hidden in the popup's list but stays in the model, so findData() still finds
        // it and setPrecision(256) called from code can show it in the box.
        list->setRowHidden(m_precisionPopupButton->findData(QVariant::fromValue<qlonglong>(hiddenPrecision)), true);
    }
    m_precisionLabel = new QLabel(this);
    m_precisionLabel->setObjectName("precisionLabel");
    precisionRow->addWidget(m_precisionPopupButton);
    precisionRow->addWidget(m_precisionLabel);
    precisionRow->addStretch(1);
    form->addRow(colorLookupConversionDialogText("Precision:", "Color lookup conversion precision label"),
                 precisionRow);
    column->addLayout(form);
    // The table holds colours only: a mask that limits a chosen layer is not carried over, so
    // the user is told before the picture changes.
    const bool masked = std::any_of(m_layers.begin(), m_layers.end(), [](const auto& layer) {
        return layer && layer->hasLayerMask() && layer->isMaskTurnedOn() && layer->layerMask() &&
               !layer->layerMask()->isEmpty();
    });
    m_masksNoteLabel =
        new QLabel(colorLookupConversionDialogText("Layer masks do not take part: the new layer has none.",
                                                   "Color lookup conversion note when a chosen layer has a mask"),
                   this);
    m_masksNoteLabel->setObjectName("masksNoteLabel");
    m_masksNoteLabel->setHidden(!masked);
    column->addWidget(m_masksNoteLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(colorLookupConversionDialogText("Cancel", "Cancel button"), this);
    m_cancelButton->setObjectName("cancelButton");
    m_okButton = new QPushButton(colorLookupConversionDialogText("OK", "OK button"), this);
    m_okButton->setObjectName("okButton");
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    column->addLayout(buttons);

    // activated is emitted for a choice by the user, not for setCurrentIndex(), so showPrecision()
    // can set the index without coming back through here.
    connect(m_precisionPopupButton, &QComboBox::activated, this,
            [this](int index) { setPrecision(m_precisionPopupButton->itemData(index).toLongLong()); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { closeDialog(okReturnCode); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { closeDialog(0); });
    // Escape and the close box cancel.
    connect(this, &QDialog::rejected, this, [this] {
        if (!m_progress) {
            deleteLater();
        }
    });
    showPrecision();
}

ColorLookupConversionDialog::~ColorLookupConversionDialog() = default;

void ColorLookupConversionDialog::beginSheet() {
    const auto window = m_window.lock();
    if (!window || !window->window()) {
        // A controller without a widget gives its own inconsistency error. With the controller
        // gone there is nobody to ask for that error, so a plain logic error is thrown instead.
        std::rethrow_exception(window ? window->internalInconsistencyError()
                                      : std::make_exception_ptr(std::logic_error("No document window")));
    }
    open();
}

// The value is not checked against the offered list. One that is not in it, such as 40, is kept
// and shown in the label, while the box stays on its previous item.
void ColorLookupConversionDialog::setPrecision(std::int64_t precision) {
    if (precision == m_precision) {
        return;
    }
    m_precision = precision;
    showPrecision();
}

void ColorLookupConversionDialog::showPrecision() {
    const int index = m_precisionPopupButton->findData(QVariant::fromValue<qlonglong>(m_precision));
    if (index >= 0) {
        m_precisionPopupButton->setCurrentIndex(index);
    }
    // The character is a superscript three: 32 reads as 32³, for 32 entries along each of three
    // axes.
    m_precisionLabel->setText(QString::number(m_precision) + QChar(0x00B3));
}

void ColorLookupConversionDialog::closeDialog(int returnCode) {
    if (returnCode != okReturnCode) {
        reject();
        return;
    }
    // Kept until the conversion has ended.
    hide();
    // Records the result without the accepted and finished signals that accept() would emit.
    setResult(QDialog::Accepted);
    convert();
}

void ColorLookupConversionDialog::convert() {
    const auto window = m_window.lock();
    const auto page = m_page.lock();
    if (!window || !page) {
        deleteLater();
        return;
    }
    QWidget* documentWindow = window->window();
    // The cancel handler and the conversion are both given this token, which is how a click in the
    // progress dialog reaches the running work.
    const qtk::CancellationToken token;
    m_progress = std::make_unique<qtk::ui::ProgressDialog>(
        fnd::localizedString("Convert to Color Lookup...", "Convert to Color Lookup progress dialog label."));
    m_progress->setCancelWorkTask([token] { token.cancel(); });
    m_progress->scheduleModal(documentWindow);
    // Turns null if the dialog is destroyed before the conversion reports, for instance along with
    // its parent window. The callback tests it before touching any member.
    const QPointer<ColorLookupConversionDialog> self(this);
    // Read once, so that the conversion and the later titling use the same text. With an empty
    // name the layer keeps the title the conversion gave it.
    const std::string name = m_nameTextField->text().toStdString();
    const auto finished = [self, weakWindow = m_window, name](const std::shared_ptr<qik::AdjustmentLayer>& layer,
                                                              std::exception_ptr error) {
        if (!self) {
            return;
        }
        if (self->m_progress) {
            // The modal progress ends before an error can be presented, so the two do not compete
            // for the window.
            self->m_progress->endModal();
        }
        const auto controller = weakWindow.lock();
        if (layer && !name.empty()) {
            // The name is the new layer's as well as its table's; given as the layer is made,
            // it is part of the conversion's one step (undo takes the layer away with it).
            const auto page = layer->page();
            auto* manager = page ? page->undoManager() : nullptr;
            // The title's own step name would replace the conversion's.
            const std::string step = manager ? manager->undoActionName() : std::string();
            {
                // Registration is off for this scope only. The step name was saved before it and
                // is put back after it, so one undo step remains and it still carries the
                // conversion's name.
                fnd::UndoRegistrationOff off(manager);
                layer->setTitle(name);
            }
            if (manager) {
                manager->setActionName(step);
            }
        }
        if (layer && controller) {
            // The false replaces the selection instead of extending it, leaving the new layer
            // alone. It is selected first and then made the most selected item.
            controller->selectItems({layer}, false);
            controller->selection().setMostSelectedItem(layer);
        } else if (error) {
            try {
                // Rethrown to tell a cancellation from a failure by its type. A failure is dropped
                // silently if the controller has gone in the meantime.
                std::rethrow_exception(error);
            } catch (const qtk::CancellationError&) {
                windowLog.log("\"Convert to Color Lookup canceled.\"");
            } catch (...) {
                if (controller) {
                    controller->presentError(error);
                }
            }
        }
        self->m_progress.reset();
        // Deferred, because the callback can run while convert() is still on the stack, as it does
        // from the catch below.
        self->deleteLater();
    };
    try {
        qik::convertToColorLookup(*page, m_layers, m_precision, name, std::string(), token, finished);
    } catch (...) {
        // An exception thrown by the call itself takes the same path as a reported error.
        // Otherwise the progress dialog and the hidden dialog would both be left behind.
        finished(nullptr, std::current_exception());
    }
}

} // namespace corvalo
