/*
 * Shows a Convolution filter's kernel as a grid of number fields and moves kernels to and from
 * files. A keystroke goes through weightEdited() into the filter, and update() brings the filter's
 * weights back to the fields, so the filter alone holds the state. The Import and Export buttons
 * open a panel that returns at once; the chosen path arrives later in importFile() or
 * exportFile(). Failures of either end in presentSheet(). loadView() has to fill the field array
 * before update() reads it, which the loaded check there ensures.
 */
#include "QuorvinImageKit/UI/Filters/ConvolutionViewController.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <QDoubleValidator>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace qik::ui {

namespace {

// Passes the length along because a string view need not end in a null character. The bytes are
// read as UTF-8.
QString convolutionText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString convolutionLocalized(std::string_view key) { return convolutionText(localizedString(key)); }

// The two kinds of error that carry a localized description are tried first; what() is the
// fallback for other exceptions, such as those of the standard library.
QString convolutionMessage(const std::exception& error) {
    if (const auto* cocoa = dynamic_cast<const fnd::CocoaError*>(&error)) {
        return convolutionText(cocoa->localizedDescription());
    }
    if (const auto* kit = dynamic_cast<const ImageKitError*>(&error)) {
        return convolutionText(kit->localizedDescription());
    }
    return QString::fromUtf8(error.what());
}

// Builds the form a Qt file dialog expects, a name and then the pattern in parentheses:
// "Convolution Kernels (*.kernel)". The extension constant therefore has to come without its dot.
QString kernelFileNameFilter() {
    return convolutionLocalized("Convolution Kernels") + QStringLiteral(" (*.") +
           convolutionText(ConvolutionFilter::kernelFileExtension) + ')';
}

// A weight as the field shows it: the shortest text that reads back as the same number.
QString weightText(double weight) { return QLocale().toString(weight, 'g', 10); }

} // namespace

ConvolutionViewController::ConvolutionViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

// Returns null when there is no filter, which callers must check. A filter of another type stops
// the program, and the static cast at the end rests on that check.
std::shared_ptr<ConvolutionFilter> ConvolutionViewController::convolutionFilter() const {
    const auto f = filter();
    if (f && !std::dynamic_pointer_cast<ConvolutionFilter>(f)) {
        // Only the Convolution filter makes this pane.
        std::abort();
    }
    return std::static_pointer_cast<ConvolutionFilter>(f);
}

QWidget* ConvolutionViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // k counts from 1 as the field names do, while the grid and the array count from 0. Field 7
    // lands in row 6 / 5 = 1, column 6 % 5 = 1 and array slot 6.
    for (int k = 1; k <= static_cast<int>(m_ui.weightFields.size()); ++k) {
        auto* field = new QLineEdit(root);
        field->setObjectName(QStringLiteral("w%1").arg(k));
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(64);
        field->setValidator(new QDoubleValidator(ConvolutionFilter::weightMin, ConvolutionFilter::weightMax, 6, field));
        grid->addWidget(field, (k - 1) / 5, (k - 1) % 5);
        m_ui.weightFields[static_cast<std::size_t>(k - 1)] = field;
        // textEdited reports typing but not setText(), so the texts update() writes do not come
        // back as edits.
        QObject::connect(field, &QLineEdit::textEdited, this,
                         [this, k](const QString& text) { weightEdited(k, text); });
    }
    layout->addLayout(grid);
    // The scale and the offset: the plain pane's controls of the declared parameters.
    layout->addWidget(FilterViewController::loadView());
    auto* buttons = new QHBoxLayout;
    m_ui.importButton = new QPushButton(convolutionLocalized("Import…"), root);
    m_ui.exportButton = new QPushButton(convolutionLocalized("Export…"), root);
    QObject::connect(m_ui.importButton, &QPushButton::clicked, this, [this] { importFromFile(); });
    QObject::connect(m_ui.exportButton, &QPushButton::clicked, this, [this] { exportToFile(); });
    buttons->addStretch(1);
    buttons->addWidget(m_ui.importButton);
    buttons->addWidget(m_ui.exportButton);
    layout->addLayout(buttons);
    return root;
}

void ConvolutionViewController::update() {
    FilterViewController::update();
    const auto filter = convolutionFilter();
    if (!filter || !isViewLoaded()) {
        return;
    }
    const auto& weights = filter->weights();
    for (std::size_t i = 0; i < m_ui.weightFields.size(); ++i) {
        QLineEdit* field = m_ui.weightFields[i];
        const QString text = weightText(weights[i]);
        // The field being typed in keeps its text while it reads as the stored value.
        if (field->hasFocus() && QLocale().toDouble(field->text()) == weights[i]) {
            // Typing "1.0" on the way to "1.05" stores 1, which would be shown as "1". Rewriting
            // the field at that point would take away the characters just typed.
            continue;
        }
        // setText() moves the cursor to the end and clears the field's own undo history, so an
        // unchanged text is not set again.
        if (field->text() != text) {
            field->setText(text);
        }
    }
}

void ConvolutionViewController::weightEdited(int k, const QString& text) {
    const auto filter = convolutionFilter();
    if (!filter) {
        return;
    }
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    // A field between keystrokes ("", "-") holds no number yet: the kernel waits for one.
    if (!ok) {
        return;
    }
    // Works on a copy of the whole kernel, replaces one weight and hands all of them back in one
    // call. Field 13 changes index 12, the middle of the grid.
    auto weights = filter->weights();
    weights[static_cast<std::size_t>(k - 1)] = value;
    filter->setWeights(std::move(weights));
}

// Gives the visible window that panels and messages attach to, or null. Import and export do
// nothing on null, while presentSheet() still shows its message, then without a parent.
QWidget* ConvolutionViewController::hostWindow() const {
    if (!isViewLoaded()) {
        return nullptr;
    }
    QWidget* window = const_cast<ConvolutionViewController*>(this)->view()->window();
    // A view that sits in no window is its own top level without being shown.
    return window && window->isVisible() ? window : nullptr;
}

void ConvolutionViewController::importFromFile() {
    QWidget* window = hostWindow();
    if (!window || !convolutionFilter()) {
        return;
    }
    auto* panel = new QFileDialog(window);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(kernelFileNameFilter());
    panel->setLabelText(QFileDialog::Accept, convolutionLocalized("Import"));
    // fileSelected comes when the user accepts a file, so cancelling leaves the filter untouched.
    // The connection is made before open(), which does not wait for the answer.
    QObject::connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { importFile(path); });
    m_ui.presentedPanel = panel;
    panel->open();
}

void ConvolutionViewController::exportToFile() {
    QWidget* window = hostWindow();
    if (!window || !convolutionFilter()) {
        return;
    }
    auto* panel = new QFileDialog(window);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(kernelFileNameFilter());
    // A name typed without an extension gets this one: "blur" is saved as "blur.kernel".
    // importFile() refuses names without the extension, so the exported file can be read back.
    panel->setDefaultSuffix(convolutionText(ConvolutionFilter::kernelFileExtension));
    panel->setLabelText(QFileDialog::Accept, convolutionLocalized("Export"));
    QObject::connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { exportFile(path); });
    m_ui.presentedPanel = panel;
    panel->open();
}

// The steps throw on failure, and the single handler at the end turns an exception into a message
// and a false result. The name is checked before the file is opened.
bool ConvolutionViewController::importFile(const QString& path) {
    const auto filter = convolutionFilter();
    if (!filter) {
        return false;
    }
    try {
        // The panel offers kernel files only, but a typed name can be anything.
        if (!ConvolutionFilter::isKernelFileName(path.toStdString())) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, {},
                                  std::string(fnd::CocoaError::unsupportedFormatText));
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw fnd::CocoaError(file.exists() ? fnd::CocoaError::Code::fileReadNoPermission
                                                : fnd::CocoaError::Code::fileReadNoSuchFile);
        }
        // A kernel file is 54 bytes: one byte more tells a longer file without reading it all.
        const QByteArray bytes = file.read(static_cast<qint64>(ConvolutionFilter::kernelFileSize) + 1);
        // read() returns an empty array for an empty file as well as for a failed read. The error
        // state tells them apart, and an empty file goes on to loadKernelFile().
        if (file.error() != QFileDevice::NoError) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown);
        }
        filter->loadKernelFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())));
        return true;
    } catch (const std::exception& error) {
        presentSheet(convolutionMessage(error));
        return false;
    }
}

bool ConvolutionViewController::exportFile(const QString& path) {
    const auto filter = convolutionFilter();
    if (!filter) {
        return false;
    }
    // The bytes are made before the file is opened, because opening it for writing empties what
    // was there. The flush counts as part of the write, so that an error on buffered bytes is
    // reported here.
    const auto bytes = filter->kernelFileData();
    QFile file(path);
    // The save panel has asked before replacing a file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        presentSheet(file.errorString());
        return false;
    }
    return true;
}

// open() returns at once, so importFile() and exportFile() return false while the message is still
// on screen. The box deletes itself on closing, and the guarded pointer then reads null.
void ConvolutionViewController::presentSheet(const QString& text) {
    auto* sheet = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, hostWindow());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_ui.presentedMessage = sheet;
    sheet->open();
}

// The name has to stay tied to the Convolution filter, since convolutionFilter() aborts for a
// filter of another type.
void registerConvolutionFilterPane() {
    registerFilterPane("ConvolutionFilter", [](const std::shared_ptr<Filter>& filter, std::string nibName) {
        return std::make_shared<ConvolutionViewController>(filter, std::move(nibName));
    });
}

} // namespace qik::ui
