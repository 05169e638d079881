/*
 * Builds the pane of a color lookup filter, shows the filter's table or ICC profile in it, and
 * reads and writes table files. The filter holds the state: update() copies it into the controls,
 * and the order pop-ups and the import write back to it. An import runs from the file dialog
 * through importFile() to loadLookupTable(), which throws on failure; importFile() turns the
 * exception into a message sheet. An export asks for a path and then writes the table's original
 * file bytes. The controls in m_ui are made by loadView(), so code that needs them or a window
 * first checks isViewLoaded().
 */
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupFilterViewController.hpp"

#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupViews.hpp"
#include "QuorvinImageKit/UI/ColorLookup/LUTCubeView.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace qik::ui {

namespace {

// Side of the icon pixmaps; the view that shows them is 8 larger, 48 + 8 = 56.
constexpr int kIconSize = 48;

// Passes the length along, because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString localized(std::string_view key) { return qs(localizedString(key)); }

// What an error presentation shows.
QString messageOf(const std::exception& error) {
    // The two known error classes carry a localized description, so they are tried first; what()
    // serves for the rest.
    if (const auto* kit = dynamic_cast<const ImageKitError*>(&error)) {
        return qs(kit->localizedDescription());
    }
    if (const auto* cocoa = dynamic_cast<const fnd::CocoaError*>(&error)) {
        return qs(cocoa->localizedDescription());
    }
    return qs(error.what());
}

// The dashed square, for a table of no known type.
QPixmap placeholderPixmap(const QPalette& palette) {
    // Draws a view that is never shown. It has no parent to inherit from, so the caller's palette
    // is set by hand, and passing DrawChildren without DrawWindowBackground keeps the pixmap
    // transparent around the drawing.
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    ColorLookupPlaceholderView view;
    view.setPalette(palette);
    view.resize(kIconSize, kIconSize);
    view.render(&pixmap, {}, {}, QWidget::DrawChildren);
    return pixmap;
}

// The desktop's icon for files of a MIME type, else the dashed square.
QPixmap typeIcon(const QMimeType& type, const QPalette& palette) {
    if (type.isValid()) {
        // Tries the type's own icon, then its generic one. Where the desktop has no icon theme
        // both are null and the dashed square is used.
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!icon.isNull()) {
            return icon.pixmap(kIconSize, kIconSize);
        }
    }
    return placeholderPixmap(palette);
}

// Looks the type up by a made-up file name: an extension "cube" gives "table.cube". MatchExtension
// goes by the name alone, so no such file has to exist. A table type without extensions gives an
// invalid type, which typeIcon() turns into the dashed square.
QMimeType mimeTypeOfTable(const std::string& tableType) {
    const auto extensions = colorLookupTableExtensions(tableType);
    if (extensions.empty()) {
        return {};
    }
    return QMimeDatabase().mimeTypeForFile(QStringLiteral("table.") + qs(extensions.front()),
                                           QMimeDatabase::MatchExtension);
}

// The item data are the tags that update() selects by and updateComponentOrder() reads back: 0 for
// RGB, 1 for BGR. Change them in all three places together.
QComboBox* orderPopup(QWidget* parent) {
    auto* popup = new QComboBox(parent);
    popup->addItem(QStringLiteral("RGB"), 0);
    popup->addItem(QStringLiteral("BGR"), 1);
    return popup;
}

// findData() gives -1 for a tag the pop-up lacks, and the selection then stays as it is.
void selectTag(QComboBox* popup, int tag) {
    const int index = popup->findData(tag);
    if (index >= 0) {
        popup->setCurrentIndex(index);
    }
}

} // namespace

ColorLookupFilterViewController::ColorLookupFilterViewController(const std::shared_ptr<Filter>& filter,
                                                                 std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

// A null filter is passed on as null, so callers must test the result. A filter of another class
// aborts here, since the static cast below would otherwise yield a pointer to the wrong type.
std::shared_ptr<ColorLookupFilter> ColorLookupFilterViewController::colorLookupFilter() const {
    const auto f = filter();
    if (f && !std::dynamic_pointer_cast<ColorLookupFilter>(f)) {
        // Only the Color Lookup adjustment makes this pane.
        std::abort();
    }
    return std::static_pointer_cast<ColorLookupFilter>(f);
}

// Builds the panels for every state at once; update() then decides which of them show. The widgets
// belong to the root through their Qt parents.
QWidget* ColorLookupFilterViewController::loadView() {
    auto* root = new ColorLookupDropTargetView(this);
    m_ui.dropTarget = root;
    auto* layout = new QVBoxLayout(root);

    m_ui.emptyLookupTableInfoPanel = new QWidget(root);
    auto* emptyLayout = new QVBoxLayout(m_ui.emptyLookupTableInfoPanel);
    auto* placeholder = new ColorLookupPlaceholderView(m_ui.emptyLookupTableInfoPanel);
    placeholder->setMinimumSize(64, 64);
    emptyLayout->addWidget(placeholder, 1);
    auto* hint = new QLabel(localized("Drop a color lookup table here or import one."), m_ui.emptyLookupTableInfoPanel);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyLayout->addWidget(hint);
    layout->addWidget(m_ui.emptyLookupTableInfoPanel);

    m_ui.lookupTableInfoPanel = new QWidget(root);
    auto* infoLayout = new QHBoxLayout(m_ui.lookupTableInfoPanel);
    m_ui.iconView = new ColorLookupIconView(this, m_ui.lookupTableInfoPanel);
    m_ui.iconView->setFixedSize(kIconSize + 8, kIconSize + 8);
    infoLayout->addWidget(m_ui.iconView);
    auto* texts = new QVBoxLayout;
    m_ui.titleTextField = new QLabel(m_ui.lookupTableInfoPanel);
    m_ui.titleTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ui.copyrightTextField = new QLabel(m_ui.lookupTableInfoPanel);
    m_ui.copyrightTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_ui.titleTextField);
    texts->addWidget(m_ui.copyrightTextField);
    infoLayout->addLayout(texts, 1);
    m_ui.exportButton = new QPushButton(localized("Export…"), m_ui.lookupTableInfoPanel);
    // With the controller as context object, the connection ends when the controller is destroyed,
    // even if the button outlives it.
    QObject::connect(m_ui.exportButton, &QPushButton::clicked, this, [this] { exportToFile(); });
    infoLayout->addWidget(m_ui.exportButton);
    layout->addWidget(m_ui.lookupTableInfoPanel);

    m_ui.lutCubePanel = new QWidget(root);
    auto* cubeLayout = new QVBoxLayout(m_ui.lutCubePanel);
    cubeLayout->setContentsMargins(0, 0, 0, 0);
    m_ui.lutCubeView = new LUTCubeView(m_ui.lutCubePanel);
    m_ui.lutCubeView->setMinimumSize(160, 160);
    cubeLayout->addWidget(m_ui.lutCubeView);
    layout->addWidget(m_ui.lutCubePanel, 1);

    // Takes the two m_ui pointers by reference and fills them, so one lambda makes both rows.
    const auto orderRow = [&](QWidget*& panel, QComboBox*& popup, std::string_view label) {
        panel = new QWidget(root);
        auto* row = new QHBoxLayout(panel);
        row->addWidget(new QLabel(localized(label), panel));
        popup = orderPopup(panel);
        row->addWidget(popup, 1);
        QComboBox* sender = popup;
        // The activated signal comes only from a choice by the user, not from setCurrentIndex(),
        // so selecting a tag in update() does not write back to the filter.
        QObject::connect(popup, &QComboBox::activated, this, [this, sender] { updateComponentOrder(sender); });
        layout->addWidget(panel);
    };
    orderRow(m_ui.dataOrderPanel, m_ui.dataOrderPopupButton, "Data Order:");
    orderRow(m_ui.tableOrderPanel, m_ui.tableOrderPopupButton, "Table Order:");

    auto* importButton = new QPushButton(localized("Import…"), root);
    QObject::connect(importButton, &QPushButton::clicked, this, [this] { importFromFile(); });
    layout->addWidget(importButton, 0, Qt::AlignLeft);
    return root;
}

// Chooses between three states: a lookup table wins, then a profile whose description can be read,
// then the empty hint. Does nothing until the view is loaded, because the m_ui pointers are set
// there.
void ColorLookupFilterViewController::update() {
    const auto filter = colorLookupFilter();
    if (!filter || !isViewLoaded()) {
        return;
    }
    const auto& table = filter->lookupTable();
    QString title;
    if (table) {
        m_ui.emptyLookupTableInfoPanel->hide();
        m_ui.lookupTableInfoPanel->show();
        m_ui.lutCubePanel->show();
        // The cube view gets a table only when it differs from the one it shows, so an update for
        // another reason does not set it again.
        if (m_ui.lutCubeView->lookupTable() != table) {
            m_ui.lutCubeView->setLookupTable(table);
        }
        m_ui.iconView->setPixmap(table->originalFileType()
                                     ? typeIcon(mimeTypeOfTable(*table->originalFileType()), m_ui.iconView->palette())
                                     : placeholderPixmap(m_ui.iconView->palette()));
        // A table without a title shows its file name: an empty title with the file name
        // "warm.cube" gives "warm.cube". With neither, the title stays empty and its label is
        // hidden below.
        title = !table->title().empty() ? qs(table->title()) : qs(table->originalFileName().value_or(""));
        m_ui.copyrightTextField->setText(qs(table->copyright()));
    } else if (const auto description =
                   filter->profile() ? iccProfileDescription(filter->profile()->bytes()) : std::nullopt) {
        m_ui.emptyLookupTableInfoPanel->hide();
        m_ui.lookupTableInfoPanel->show();
        m_ui.lutCubePanel->hide();
        m_ui.iconView->setPixmap(typeIcon(QMimeDatabase().mimeTypeForName(QStringLiteral("application/vnd.iccprofile")),
                                          m_ui.iconView->palette()));
        // An empty description still counts as a profile and gets a generic title; only a missing
        // one falls through to the next branch.
        title = description->empty() ? localized("Color Profile") : qs(*description);
    } else {
        m_ui.emptyLookupTableInfoPanel->show();
        m_ui.lookupTableInfoPanel->hide();
    }
    m_ui.titleTextField->setText(title);
    m_ui.titleTextField->setVisible(!title.isEmpty());
    m_ui.copyrightTextField->setVisible(table && !table->copyright().empty());
    // Only a table can be exported, so a profile leaves the button disabled.
    m_ui.exportButton->setEnabled(table.has_value());
    selectTag(m_ui.dataOrderPopupButton,
              filter->dataComponentOrder() == ColorLookupFilter::ComponentOrder::bgr ? 1 : 0);
    selectTag(m_ui.tableOrderPopupButton,
              filter->tableComponentOrder() == ColorLookupFilter::ComponentOrder::bgr ? 1 : 0);
    m_ui.dataOrderPanel->hide();
    m_ui.tableOrderPanel->hide();
}

// Returns as soon as the dialog is up; the chosen path arrives later through fileSelected, and
// cancelling calls nothing. The dialog deletes itself when it closes.
void ColorLookupFilterViewController::importFromFile() {
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) {
        return;
    }
    auto* panel = new QFileDialog(window);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(localized("Color Lookup Tables") + QStringLiteral(" (*.cube *.3dl *.look)"));
    panel->setLabelText(QFileDialog::Accept, localized("Import"));
    QObject::connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { importFile(path); });
    panel->open();
}

// Throws on failure and touches the filter only after the file has been read and parsed, so a
// failed import leaves the earlier table in place.
void ColorLookupFilterViewController::loadLookupTable(const QString& path) {
    QFile file(path);
    // A file that exists but does not open is reported as a permission error, otherwise as
    // missing.
    if (!file.open(QIODevice::ReadOnly)) {
        throw fnd::CocoaError(file.exists() ? fnd::CocoaError::Code::fileReadNoPermission
                                            : fnd::CocoaError::Code::fileReadNoSuchFile);
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so only this check tells a partial read
    // from a whole one.
    if (file.error() != QFileDevice::NoError) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown);
    }
    // The bytes come as char and convert to uint8_t modulo 256, so a char of -1 becomes 255 and
    // the bit pattern is kept.
    ColorLookupTable table(fnd::plist::Data(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), path.toStdString());
    if (!table.data()) {
        throw ImageKitError::makeError(ImageKitErrorKind::incompatibleColorLookupTable);
    }
    if (const auto filter = colorLookupFilter()) {
        filter->setLookupTable(std::move(table));
    }
}

// The sheet does not block, so false is returned while the message is still up.
bool ColorLookupFilterViewController::importFile(const QString& path) {
    try {
        loadLookupTable(path);
        return true;
    } catch (const std::exception& error) {
        presentSheet(messageOf(error));
        return false;
    }
}

void ColorLookupFilterViewController::exportToFile() {
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) {
        return;
    }
    const auto filter = colorLookupFilter();
    // update() disables the button when there is no table; this check covers a call that arrives
    // by another way.
    if (!filter || !filter->lookupTable()) {
        QMessageBox alert(QMessageBox::Warning, QString(),
                          messageOf(ImageKitError::makeError(ImageKitErrorKind::internalInconsistency)),
                          QMessageBox::Ok);
        alert.exec();
        return;
    }
    const auto& table = *filter->lookupTable();
    auto* panel = new QFileDialog(window);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // Each extension becomes a pattern, "cube" giving "*.cube". The first one also serves as the
    // default suffix: mid(2) drops the "*." and leaves "cube", which the dialog appends to a name
    // typed without an extension.
    if (table.originalFileType()) {
        QStringList patterns;
        for (const auto extension : colorLookupTableExtensions(*table.originalFileType())) {
            patterns << QStringLiteral("*.") + qs(extension);
        }
        if (!patterns.isEmpty()) {
            panel->setNameFilter(localized("Color Lookup Table") + QStringLiteral(" (") + patterns.join(' ') + ')');
            panel->setDefaultSuffix(patterns.front().mid(2));
        }
    }
    // Prefers the file name to the title, the reverse of update(), because the name is meant for a
    // file here.
    const QString name = table.originalFileName() ? qs(*table.originalFileName()) : qs(table.title());
    if (!name.isEmpty()) {
        panel->selectFile(name);
    }
    panel->setLabelText(QFileDialog::Accept, localized("Export"));
    // The table is not captured: exportFile() fetches it anew, so what gets written is the
    // filter's table at the moment the user confirms.
    QObject::connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { exportFile(path); });
    panel->open();
}

// Writes the bytes of the file the table came from rather than composing a new one. Having no
// table gives false without a message; a failed write also presents one.
bool ColorLookupFilterViewController::exportFile(const QString& path) {
    const auto filter = colorLookupFilter();
    if (!filter || !filter->lookupTable()) {
        return false;
    }
    const auto bytes = filter->lookupTable()->originalFileData().bytes();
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

void ColorLookupFilterViewController::updateComponentOrder(QComboBox* popup) {
    const auto filter = colorLookupFilter();
    if (!filter || !popup) {
        return;
    }
    // Picking BGR gives tag 1 and so ComponentOrder::bgr. A pop-up without a current item reads as
    // 0, which means RGB; any other tag aborts.
    const int tag = popup->currentData().toInt();
    if (tag != 0 && tag != 1) {
        std::abort();
    }
    const auto order = tag == 1 ? ColorLookupFilter::ComponentOrder::bgr : ColorLookupFilter::ComponentOrder::rgb;
    // The pop-up's identity decides which of the two orders is set; a pop-up that is neither
    // changes nothing.
    if (popup == m_ui.dataOrderPopupButton) {
        filter->setDataComponentOrder(order);
    } else if (popup == m_ui.tableOrderPopupButton) {
        filter->setTableComponentOrder(order);
    }
}

// Returns at once, and the sheet deletes itself when it closes. Before the view is loaded the
// window is null, and the message opens as a window of its own.
void ColorLookupFilterViewController::presentSheet(const QString& text) {
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* sheet = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_ui.presentedMessage = sheet;
    sheet->open();
}

// The filter's class is not checked when the pane is made: a filter of another class under this
// name would abort at the first colorLookupFilter() call.
void registerColorLookupFilterPane() {
    registerFilterPane("ColorLookupFilter", [](const std::shared_ptr<Filter>& filter, std::string nibName) {
        return std::make_shared<ColorLookupFilterViewController>(filter, std::move(nibName));
    });
}

} // namespace qik::ui
