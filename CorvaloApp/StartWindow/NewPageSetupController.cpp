/*
 * Runs the start window, where a new document is set up, a recent one reopened or the clipboard
 * turned into one. The controller's fields hold the settings, with the size in pixels and the
 * resolution in pixels per inch; units only change how these are shown and typed. User input
 * passes through the setters, which store what they accept and refresh the widgets from the
 * fields. createNewDocument and presetSettings read the fields, not the widgets. Notifications
 * about recent documents and presets, and the window's own events, keep the lists and the
 * clipboard panel current.
 */
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"

#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Import/ImageFileDropView.hpp"
#include "CorvaloApp/StartWindow/ClipboardPreviewView.hpp"
#include "CorvaloApp/StartWindow/RecentDocumentItem.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/PagePicture.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"

#include <QAbstractListModel>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace corvalo {

namespace {

constexpr double centimetresPerInch = 2.54;
// Side in pixels of the square the clipboard picture is scaled to fit, and the least size of the
// view that shows it.
constexpr int clipboardPreviewSide = 160;

// The size units the window offers, with their preset suffixes and names.
struct SizeUnitRow {
    ImageSizeUnit unit;
    std::string_view suffix;
    const char* name;
};
// The order here is the order in the unit menu. The suffixes are also written into presets, so
// changing one makes a preset already saved with it read as pixels. Percent has no row and is
// therefore not offered.
constexpr SizeUnitRow sizeUnits[] = {
    {ImageSizeUnit::pixels, "px", "Pixels"},           {ImageSizeUnit::inches, "in", "Inches"},
    {ImageSizeUnit::centimeters, "cm", "Centimeters"}, {ImageSizeUnit::millimeters, "mm", "Millimeters"},
    {ImageSizeUnit::points, "pt", "Points"},           {ImageSizeUnit::picas, "pc", "Picas"},
};
constexpr std::string_view pixelsPerInchSuffix = "px/in";
constexpr std::string_view pixelsPerCentimetreSuffix = "px/cm";

std::optional<ImageSizeUnit> sizeUnitForSuffix(std::string_view suffix) {
    for (const auto& row : sizeUnits) {
        if (row.suffix == suffix) {
            return row.unit;
        }
    }
    return std::nullopt;
}

// Empty for a unit without a row, which is what isOfferedSizeUnit tests.
std::string_view suffixOf(ImageSizeUnit unit) {
    for (const auto& row : sizeUnits) {
        if (row.unit == unit) {
            return row.suffix;
        }
    }
    return {};
}

bool isOfferedSizeUnit(ImageSizeUnit unit) { return !suffixOf(unit).empty(); }

// Split at every blank, as a preset's text is read: leading blanks give empty parts.
std::vector<std::string_view> splitAtBlanks(std::string_view text) {
    // The parts are views into the text, which has to outlive them. "8.5 in" gives "8.5" and "in",
    // " 8.5" gives an empty part and "8.5", and an empty text gives one empty part, so callers may
    // read parts[0] without a check.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop goes one step past the last character, so that the end of the text closes the final
    // part as a blank would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == '\t') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The whole text as a number, or nothing.
std::optional<double> strictNumber(std::string_view text) {
    double value = 0;
    // from_chars ignores the locale, so a preset reads the same for every user. "72px" stops
    // before the p and is refused, as are a leading blank, a plus sign and a number too large for
    // a double.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

const std::string* textSetting(const fnd::plist::Dictionary& settings, std::string_view key) {
    const fnd::plist::Value* value = settings.find(key);
    return value ? value->getIf<std::string>() : nullptr;
}

// What the fields show: a whole number of pixels, else at most two fraction digits.
QString fieldText(double value, bool whole) {
    QLocale locale;
    // Without group separators a side of 1200 shows as 1200 and not as 1,200.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (whole) {
        return locale.toString(static_cast<qlonglong>(std::llround(value)));
    }
    QString text = locale.toString(value, 'f', 2);
    // Trailing zeros go first and then a decimal point left bare: 8.50 becomes 8.5, and 72.00
    // becomes 72.
    if (text.contains(locale.decimalPoint())) {
        while (text.endsWith('0')) {
            text.chop(1);
        }
        if (text.endsWith(locale.decimalPoint())) {
            text.chop(locale.decimalPoint().size());
        }
    }
    return text;
}

// A typed number in the user's locale or the C locale; nothing for anything else.
std::optional<double> fieldNumber(const QString& text) {
    bool ok = false;
    const QString trimmed = text.trimmed();
    // The user's locale comes first and wins where both could read the text; the C locale is the
    // fallback. An infinity or NaN that parses is turned away later by the setters.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) {
        value = QLocale::c().toDouble(trimmed, &ok);
    }
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// The clipboard's image as the start window sees it: the first item of a type the
// image files layer reads, its header and a picture of it.
struct ClipboardImage {
    // Null when nothing could draw the image; the size and the other values hold all the same.
    QImage preview;
    qic::IntegralSize size;
    // This and the next two defaults stay when the image gives no usable value of its own.
    double resolution = 72.0;
    int bitDepth = 8;
    cg::ColorSpace colorSpace = cg::ColorSpace::sRGB();
};

std::optional<ClipboardImage> decodeClipboardImage(const fnd::Pasteboard::Data& bytes, const std::string& type);

std::optional<ClipboardImage> readClipboardImage(fnd::Pasteboard& pasteboard) {
    const std::vector<std::string> types = qik::pasteboardReadableTypes();
    // These views point into types, which therefore has to stay alive across the query.
    std::vector<std::string_view> preferred(types.begin(), types.end());
    const std::optional<std::string> type = pasteboard.availableType(preferred);
    if (!type) {
        return std::nullopt;
    }
    const std::optional<fnd::Pasteboard::Data> data = pasteboard.data(*type);
    if (!data) {
        return std::nullopt;
    }
    // Every refresh of the window asks again: the same bytes are decoded once.
    static std::string cachedType;
    static fnd::Pasteboard::Data cachedData;
    static std::optional<ClipboardImage> cached;
    // One image is remembered, and only a decoded one can match. After a failure cached is empty,
    // so the same bytes are tried again on the next call.
    if (cached && cachedType == *type && cachedData == *data) {
        return cached;
    }
    cached = decodeClipboardImage(*data, *type);
    cachedType = *type;
    // Later calls compare with this copy of the bytes; after a failure none is kept.
    cachedData = cached ? *data : fnd::Pasteboard::Data();
    return cached;
}

std::optional<ClipboardImage> decodeClipboardImage(const fnd::Pasteboard::Data& bytes, const std::string& type) {
    const fnd::Pasteboard::Data* data = &bytes;
    const auto source = imageio::ImageSource::tryCreate(imageio::Bytes(std::span<const std::uint8_t>(*data)));
    if (!source || source->count() == 0) {
        return std::nullopt;
    }
    ClipboardImage image;
    try {
        const imageio::PropertyDictionary properties = source->properties(0);
        const auto width = properties.integer(imageio::kCGImagePropertyPixelWidth);
        const auto height = properties.integer(imageio::kCGImagePropertyPixelHeight);
        // The size is the one thing the image must state, as it becomes the page size. Everything
        // read after it has a default to fall back on.
        if (!width || !height || *width <= 0 || *height <= 0) {
            return std::nullopt;
        }
        image.size = {*width, *height};
        // The horizontal resolution stands for both directions. A missing, zero, negative or
        // non-finite value leaves 72.
        if (const auto dpi = properties.real(imageio::kCGImagePropertyDPIWidth);
            dpi && std::isfinite(*dpi) && *dpi > 0) {
            image.resolution = *dpi;
        }
        const auto depth = properties.integer(imageio::kCGImagePropertyDepth);
        // The window offers 8 and 16 bits, so a depth of 1, 4 or 32, or none at all, becomes 8.
        image.bitDepth = depth && (*depth == 8 || *depth == 16) ? static_cast<int>(*depth) : 8;
        const imageio::Bytes profile = source->iccProfile(0);
        if (!profile.span().empty()) {
            // A profile that gives no colour space leaves sRGB in place.
            if (auto space = cg::ColorSpace::fromICCData(profile.span())) {
                image.colorSpace = std::move(*space);
            }
        }
    } catch (const std::exception&) {
        // An exception while reading the header counts as having no clipboard image; the panel is
        // then hidden and no error is shown.
        return std::nullopt;
    }
    image.preview = QImage::fromData(data->data(), static_cast<int>(data->size()));
    if (image.preview.isNull()) {
        // Types the desktop's decoders don't read are drawn through the document readers.
        if (const auto container = qik::pageContainerFromPasteboardItem(*data, type); container && container->count()) {
            // Asked for at 320, twice the preview side, and then brought down by the smooth
            // scaling below.
            image.preview = pagePicture(*(*container)[0], 2 * clipboardPreviewSide);
        }
    }
    if (!image.preview.isNull()) {
        // The proportions stay: 1600 × 800 becomes 160 × 80. An image smaller than the square is
        // scaled up.
        image.preview = image.preview.scaled(clipboardPreviewSide, clipboardPreviewSide, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
    }
    return image;
}

// Tells the window's activation, showing and hiding.
class WindowStateFilter final : public QObject {
public:
    // Both callbacks are called without a check, so neither may be empty, and whatever they
    // capture has to outlive the filter.
    WindowStateFilter(QObject* parent, std::function<void()> activated, std::function<void(bool)> shown)
        : QObject(parent), m_activated(std::move(activated)), m_shown(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::WindowActivate:
            m_activated();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            m_shown(event->type() == QEvent::Show);
            break;
        default:
            break;
        }
        // The event is passed on after the callback, so the window still handles it itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_activated;
    std::function<void(bool)> m_shown;
};

const fnd::Bundle& imageKitBundle() {
    // Stands in while the image kit's bundle is not found, so that callers get a reference in
    // either case. The lookup is made anew on each call, so a bundle that turns up later is used
    // from then on.
    static const fnd::Bundle none(fnd::plist::Dictionary{}, {});
    if (const auto bundle = fnd::Bundle::withIdentifier(qik::kQuorvinImageKitBundleIdentifier)) {
        return *bundle;
    }
    return none;
}

} // namespace

// Physical units go through inches: an inch is 2.54 cm, 25.4 mm, 72 points or 6 picas. At 300
// pixels per inch, 8.5 in gives 2550 and 21 cm gives about 2480.3; the result is left unrounded
// for the setters. Percent has no size to refer to here and passes unchanged, like pixels.
double pixelsFromSizeUnit(double value, ImageSizeUnit unit, double resolution) {
    switch (unit) {
    case ImageSizeUnit::inches:
        return value * resolution;
    case ImageSizeUnit::centimeters:
        return value / centimetresPerInch * resolution;
    case ImageSizeUnit::millimeters:
        return value / (10 * centimetresPerInch) * resolution;
    case ImageSizeUnit::points:
        return value / 72 * resolution;
    case ImageSizeUnit::picas:
        return value / 6 * resolution;
    case ImageSizeUnit::percent:
    case ImageSizeUnit::pixels:
        break;
    }
    return value;
}

// The inverse of pixelsFromSizeUnit. It divides by the resolution, which must not be zero: 2550
// pixels at 300 pixels per inch are 8.5 inches, 612 points or 51 picas.
double sizeUnitFromPixels(double pixels, ImageSizeUnit unit, double resolution) {
    switch (unit) {
    case ImageSizeUnit::inches:
        return pixels / resolution;
    case ImageSizeUnit::centimeters:
        return pixels * centimetresPerInch / resolution;
    case ImageSizeUnit::millimeters:
        return pixels * (10 * centimetresPerInch) / resolution;
    case ImageSizeUnit::points:
        return pixels * 72 / resolution;
    case ImageSizeUnit::picas:
        return pixels * 6 / resolution;
    case ImageSizeUnit::percent:
    case ImageSizeUnit::pixels:
        break;
    }
    return pixels;
}

std::string presetNumberText(double value) {
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, with a point in any
    // locale, so strictNumber recovers the exact value.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number gets a fraction, so 300 becomes "300.0". A text that already has a point or
    // an exponent stays as it is, and so do infinity and NaN.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The recent documents, one item per file: a file that stays in the list keeps its item and
// what it read, so a change of the list reads only the files new to it.
class NewPageSetupController::RecentDocumentsModel final : public QAbstractListModel {
public:
    explicit RecentDocumentsModel(NewPageSetupController& owner) : m_owner(owner) {}

    // An item someone else still holds may finish a read after its row or the model went.
    ~RecentDocumentsModel() override { letGo(m_items); }

    void reload(const std::vector<std::filesystem::path>& urls) {
        beginResetModel();
        std::vector<std::shared_ptr<RecentDocumentItem>> items;
        items.reserve(urls.size());
        for (const auto& url : urls) {
            // A file that stays in the list hands over its item by move, which leaves a null slot
            // in m_items. The search passes over such slots, so a path listed twice gets a new
            // item the second time.
            const auto kept = std::ranges::find_if(
                m_items, [&](const auto& item) { return item && item->representedObject() == url; });
            items.push_back(kept != m_items.end() ? std::move(*kept) : makeItem(url));
        }
        // What is left in m_items now is what the new list dropped. When A, B, C becomes D, A, B,
        // the items of A and B have moved over, D is new and C is let go here.
        letGo(m_items);
        m_items = std::move(items);
        endResetModel();
    }

    // While the window is off screen its items read nothing.
    void setShown(bool shown) {
        for (const auto& item : m_items) {
            item->setShown(shown);
        }
        // Kept for the items that makeItem creates later.
        m_shown = shown;
    }

    void refresh() {
        for (const auto& item : m_items) {
            item->refresh();
        }
    }

    [[nodiscard]] std::shared_ptr<RecentDocumentItem> item(int row) const {
        // A row outside the list gives null, including the -1 of an invalid index, so callers can
        // pass an index's row unchecked.
        return row >= 0 && static_cast<std::size_t>(row) < m_items.size() ? m_items[static_cast<std::size_t>(row)]
                                                                          : nullptr;
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        // The list is flat: a valid parent is an item, and items have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_items.size());
    }

    [[nodiscard]] QVariant data(const QModelIndex& at, int role) const override {
        const auto shown = item(at.row());
        if (!shown) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole: {
            QString text = shown->title();
            if (!shown->additionalInfo().isEmpty()) {
                text += '\n' + shown->additionalInfo();
            }
            if (shown->isOpening()) {
                text += '\n' + QObject::tr("Opening…");
            }
            return text;
        }
        case Qt::DecorationRole:
            return shown->image().isNull() ? QVariant() : QVariant(shown->image());
        case Qt::ToolTipRole:
            return shown->representedObject() ? QString::fromStdString(shown->representedObject()->string())
                                              : QString();
        default:
            return {};
        }
    }

private:
    // The callback captures the model, so it is cleared on items the model gives up; one that
    // finishes a read afterwards then reports to nobody. Null slots are those whose item reload
    // has moved on.
    static void letGo(const std::vector<std::shared_ptr<RecentDocumentItem>>& items) {
        for (const auto& item : items) {
            if (item) {
                item->changed = nullptr;
            }
        }
    }

    std::shared_ptr<RecentDocumentItem> makeItem(const std::filesystem::path& url) {
        auto item = RecentDocumentItem::make();
        // The callback is stored in the item itself, so capturing a strong pointer would keep the
        // item alive for ever.
        std::weak_ptr<RecentDocumentItem> weak = item;
        item->changed = [this, weak] {
            const auto changed = weak.lock();
            // The row is looked up at each change instead of being captured, because a reload can
            // move the item to another row.
            for (std::size_t row = 0; changed && row < m_items.size(); ++row) {
                if (m_items[row] == changed) {
                    const QModelIndex at = index(static_cast<int>(row));
                    Q_EMIT dataChanged(at, at);
                }
            }
        };
        item->pageSetupController = &m_owner;
        // The shown state is set before the path, so an item made while the window is off screen
        // knows that by the time it gets its file.
        item->setShown(m_shown);
        item->setRepresentedObject(url);
        return item;
    }

    NewPageSetupController& m_owner;
    std::vector<std::shared_ptr<RecentDocumentItem>> m_items;
    bool m_shown = false;
};

// The window is not built here but on the first call of window(). A controller made directly, not
// through shared(), leaves documentWasAdded alone, so adding a document does not close its window.
NewPageSetupController::NewPageSetupController(qtk::PresetManager& presets)
    : SharedWindowController(std::string(identifier)),
      presentError([](std::exception_ptr error) { ImageAppDocumentController::shared().presentError(error, nullptr); }),
      m_presets(presets) {}

NewPageSetupController::~NewPageSetupController() {
    // The filter calls back into this object, and the base class destroys the window only after
    // this class's members are gone. A Hide event sent during that destruction would reach them,
    // so the filter goes first.
    delete m_windowStateFilter.data();
    for (const auto& token : m_observations) {
        // The observers capture this as well, so they are removed while the object is still whole.
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

NewPageSetupController& NewPageSetupController::shared() {
    static auto* controller = [] {
        // Kept for the life of the process, which is why the callbacks below can hold the plain
        // pointer.
        auto* made = new NewPageSetupController(qtk::PresetManager::sharedPresetManager());
        // Any document added to the document controller takes the start window's place. It
        // closes on the next turn, once the document's window is up: closing the only window
        // first would end the application.
        ImageAppDocumentController::shared().documentWasAdded = [made] {
            dispatch::mainQueue()->async([made] { made->close(); });
        };
        return made;
    }();
    return *controller;
}

// Asking window() without this test would build the window merely to find out whether it exists.
QWidget* NewPageSetupController::windowIfLoaded() { return isWindowLoaded() ? &window() : nullptr; }

void NewPageSetupController::close() {
    if (QWidget* w = windowIfLoaded()) {
        w->close();
    }
}

// Creates the widgets and records them in m_ui, whose plain pointers are valid as long as the
// window lives, since the window owns them through parents and layouts. Signals are connected in
// windowDidLoad, and the values are filled in by updateControls.
std::unique_ptr<QWidget> NewPageSetupController::loadWindow() {
    // Image files dropped anywhere on the window open as documents.
    auto w = std::make_unique<ImageFileDropView>();
    w->setWindowFlags(Qt::Window);
    w->setWindowTitle(QObject::tr("New Document"));
    auto* layout = new QVBoxLayout(w.get());

    m_ui.recentDocumentsPanel = new QWidget(w.get());
    auto* recentLayout = new QVBoxLayout(m_ui.recentDocumentsPanel);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentLayout->addWidget(new QLabel(QObject::tr("Recent Documents"), m_ui.recentDocumentsPanel));
    m_ui.recentDocumentsCollectionView = new QListView(m_ui.recentDocumentsPanel);
    m_ui.recentDocumentsCollectionView->setObjectName(QString::fromUtf8(recentDocumentItemIdentifier.data()));
    m_ui.recentDocumentsCollectionView->setViewMode(QListView::IconMode);
    m_ui.recentDocumentsCollectionView->setIconSize(QSize(recentThumbnailWidth, recentThumbnailHeight));
    m_ui.recentDocumentsCollectionView->setResizeMode(QListView::Adjust);
    m_ui.recentDocumentsCollectionView->setMovement(QListView::Static);
    m_ui.recentDocumentsCollectionView->setWordWrap(true);
    // A cell for every item, thumbnail and three lines of text: the thumbnails arrive after the
    // items are laid out, and an item that grew would otherwise lie over its neighbours.
    m_ui.recentDocumentsCollectionView->setUniformItemSizes(true);
    m_ui.recentDocumentsCollectionView->setGridSize(
        QSize(recentThumbnailWidth + 24,
              recentThumbnailHeight + 3 * m_ui.recentDocumentsCollectionView->fontMetrics().lineSpacing() + 16));
    m_ui.recentDocumentsCollectionView->setContextMenuPolicy(Qt::CustomContextMenu);
    recentLayout->addWidget(m_ui.recentDocumentsCollectionView);
    layout->addWidget(m_ui.recentDocumentsPanel, 1);

    auto* settingsRow = new QHBoxLayout;
    auto* form = new QFormLayout;
    m_ui.presetsPopupButton = new QPushButton(QObject::tr("Presets"), w.get());
    auto* presetsMenu = new QMenu(m_ui.presetsPopupButton);
    // This action and the next belong to the menu but are not in it yet; rebuildPresetsMenu
    // inserts them each time it runs.
    m_ui.newPresetItem = new QAction(QObject::tr("Save as Preset…"), presetsMenu);
    m_ui.managePresetsItem = new QAction(QObject::tr("Manage Presets…"), presetsMenu);
    m_ui.presetsPopupButton->setMenu(presetsMenu);
    form->addRow(QObject::tr("Presets:"), m_ui.presetsPopupButton);

    m_ui.widthTextField = new QLineEdit(w.get());
    m_ui.heightTextField = new QLineEdit(w.get());
    m_ui.sizeUnitButton = new QComboBox(w.get());
    for (const auto& row : sizeUnits) {
        // The unit travels as item data, so finding or reading it does not depend on its position
        // in the menu.
        m_ui.sizeUnitButton->addItem(QObject::tr(row.name), static_cast<int>(row.unit));
    }
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_ui.widthTextField);
    sizeRow->addWidget(new QLabel(QStringLiteral("×"), w.get()));
    sizeRow->addWidget(m_ui.heightTextField);
    sizeRow->addWidget(m_ui.sizeUnitButton);
    form->addRow(QObject::tr("Size:"), sizeRow);

    m_ui.resolutionTextField = new QLineEdit(w.get());
    m_ui.resolutionUnitButton = new QComboBox(w.get());
    m_ui.resolutionUnitButton->addItem(QObject::tr("Pixels/Inch"), static_cast<int>(ResolutionUnit::pixelsPerInch));
    m_ui.resolutionUnitButton->addItem(QObject::tr("Pixels/Centimeter"),
                                       static_cast<int>(ResolutionUnit::pixelsPerCentimeter));
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(m_ui.resolutionTextField);
    resolutionRow->addWidget(m_ui.resolutionUnitButton);
    form->addRow(QObject::tr("Resolution:"), resolutionRow);

    m_ui.bitDepthButton = new QComboBox(w.get());
    m_ui.bitDepthButton->addItem(QObject::tr("8 bits/channel"), 8);
    m_ui.bitDepthButton->addItem(QObject::tr("16 bits/channel"), 16);
    form->addRow(QObject::tr("Bit Depth:"), m_ui.bitDepthButton);
    m_ui.colorSpacesButton = new QComboBox(w.get());
    form->addRow(QObject::tr("Color Space:"), m_ui.colorSpacesButton);
    settingsRow->addLayout(form, 1);

    m_ui.horizontalLine = new QFrame(w.get());
    // A vertical rule, whatever the member's name says. It parts the form from the clipboard panel
    // beside it, and updateClipboardPanel shows and hides the two together.
    m_ui.horizontalLine->setFrameShape(QFrame::VLine);
    settingsRow->addWidget(m_ui.horizontalLine);
    m_ui.clipboardPanel = new QWidget(w.get());
    auto* clipboardLayout = new QVBoxLayout(m_ui.clipboardPanel);
    clipboardLayout->addWidget(new QLabel(QObject::tr("Clipboard"), m_ui.clipboardPanel));
    m_ui.clipboardPreview = new ClipboardPreviewView(m_ui.clipboardPanel);
    m_ui.clipboardPreview->setMinimumSize(clipboardPreviewSide, clipboardPreviewSide);
    m_ui.clipboardPreview->setToolTip(
        QObject::tr("Click to use the clipboard’s size; double-click to make a document of it."));
    clipboardLayout->addWidget(m_ui.clipboardPreview);
    m_ui.clipboardSizeLabel = new QLabel(m_ui.clipboardPanel);
    m_ui.clipboardSizeLabel->setAlignment(Qt::AlignCenter);
    clipboardLayout->addWidget(m_ui.clipboardSizeLabel);
    settingsRow->addWidget(m_ui.clipboardPanel);
    layout->addLayout(settingsRow);

    m_ui.createButton = new QPushButton(QObject::tr("Create"), w.get());
    m_ui.createButton->setDefault(true);
    // Opening a file is the other way out of the window, beside creating one.
    m_ui.openButton = new QPushButton(QObject::tr("Open…"), w.get());
    m_ui.openButton->setObjectName(QStringLiteral("openButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ui.openButton);
    buttons->addStretch(1);
    buttons->addWidget(m_ui.createButton);
    layout->addLayout(buttons);
    return w;
}

void NewPageSetupController::windowDidLoad() {
    QWidget& w = window();
    // Installed while the window is loading, before showWindow shows it, so the first Show event
    // already reaches the recent items and lets them start reading.
    m_windowStateFilter = new WindowStateFilter(
        &w, [this] { windowDidActivate(); },
        [this](bool shown) {
            if (m_recentModel) {
                m_recentModel->setShown(shown);
            }
        });
    w.installEventFilter(m_windowStateFilter);
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so updateControls
    // can set the menus without coming back here. The same holds for textEdited and setText below.
    QObject::connect(m_ui.sizeUnitButton, &QComboBox::activated, &w, [this] { updateSizeUnit(); });
    QObject::connect(m_ui.resolutionUnitButton, &QComboBox::activated, &w, [this] { updateResolutionUnit(); });
    QObject::connect(m_ui.bitDepthButton, &QComboBox::activated, &w, [this] { updateBitDepth(); });
    QObject::connect(m_ui.colorSpacesButton, &QComboBox::activated, &w, [this] { updateColorSpace(); });
    for (QLineEdit* field : {m_ui.widthTextField, m_ui.heightTextField, m_ui.resolutionTextField}) {
        QObject::connect(field, &QLineEdit::textEdited, &w, [this, field] { controlTextDidChange(field); });
        QObject::connect(field, &QLineEdit::returnPressed, &w, [this] { createNewDocument(); });
    }
    QObject::connect(m_ui.createButton, &QPushButton::clicked, &w, [this] { createNewDocument(); });
    QObject::connect(m_ui.openButton, &QPushButton::clicked, &w,
                     [] { ImageAppDocumentController::shared().openDocumentsFromPanel(); });
    QObject::connect(m_ui.newPresetItem, &QAction::triggered, &w, [this] { newPreset(); });
    QObject::connect(m_ui.managePresetsItem, &QAction::triggered, &w, [this] { managePresets(); });
    m_ui.clipboardPreview->action = [this](ClipboardPreviewView& sender) { openClipboard(sender); };

    QListView* collection = m_ui.recentDocumentsCollectionView;
    m_recentModel = new RecentDocumentsModel(*this);
    m_recentModel->setParent(collection);
    // This comes before the list is filled, because new items copy the model's state. On a first
    // showing the window is still hidden here, and the Show event then turns reading on.
    m_recentModel->setShown(w.isVisible());
    collection->setModel(m_recentModel);
    QObject::connect(collection, &QListView::doubleClicked, &w, [this](const QModelIndex& at) {
        if (const auto item = itemAt(at.row())) {
            item->open();
        }
    });
    QObject::connect(collection, &QWidget::customContextMenuRequested, &w, [this, collection](const QPoint& at) {
        // A click beside the items gives an invalid index with row -1; itemAt then answers null
        // and no menu opens.
        const auto item = itemAt(collection->indexAt(at).row());
        if (!item) {
            return;
        }
        QMenu menu(collection);
        QAction* open = menu.addAction(QObject::tr("Open"));
        open->setObjectName(QStringLiteral("open"));
        // The lambdas hold the item itself. menu.exec runs its own event loop, in which the list
        // may be reloaded, and the chosen action must still reach the item that was clicked.
        QObject::connect(open, &QAction::triggered, collection, [item] { item->open(); });
        QAction* reveal = menu.addAction(QObject::tr("Show in File Manager"));
        reveal->setObjectName(QStringLiteral("showInFinder"));
        QObject::connect(reveal, &QAction::triggered, collection, [item] { item->showInFinder(); });
        item->menuWillOpen(menu);
        // A scroll area reports the position in its viewport's coordinates, so the viewport has to
        // map it to the screen.
        menu.exec(collection->viewport()->mapToGlobal(at));
    });

    auto& center = fnd::NotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(ImageAppDocumentController::recentDocumentsDidChangeNotification,
                                                &ImageAppDocumentController::shared(),
                                                [this](const fnd::Notification&) { recentDocumentsDidChange(); }));
    m_observations.push_back(center.addObserver(qtk::presetsDidChangeNotification, &m_presets,
                                                [this](const fnd::Notification&) { rebuildPresetsMenu(); }));

    if (auto urls = ImageAppDocumentController::shared().recentDocumentURLs(); urls != m_recentDocumentURLs) {
        m_recentDocumentURLs = std::move(urls);
        m_recentModel->reload(m_recentDocumentURLs);
        ++m_collectionReloads;
    }
    rebuildPresetsMenu();
    updateControls();
}

std::shared_ptr<RecentDocumentItem> NewPageSetupController::itemAt(int row) const {
    return m_recentModel ? m_recentModel->item(row) : nullptr;
}

// Each side is clamped by itself, so an oversized request can change its proportions. Zero or a
// negative side becomes 1.
void NewPageSetupController::setSize(qic::IntegralSize size) {
    const qic::IntegralSize old = m_size;
    const qic::IntegralSize clamped{std::clamp<std::int64_t>(size.width, 1, qik::Page::maxSize.width),
                                    std::clamp<std::int64_t>(size.height, 1, qik::Page::maxSize.height)};
    m_size = clamped;
    // The fields show what was kept, also when a clamped value equals the old one.
    if (clamped != old || clamped != size) {
        updateControls();
    }
}

void NewPageSetupController::setWidthInPixels(double pixels) {
    // A fraction of a pixel rounds up, so the page is not smaller than asked for: 21 cm at 300
    // pixels per inch is about 2480.3 and becomes 2481. NaN, infinity and values beyond the int
    // range are refused before the cast; what passes is clamped in setSize.
    const double side = std::ceil(pixels);
    if (!std::isfinite(side) || side > static_cast<double>(std::numeric_limits<int>::max()) ||
        side < static_cast<double>(std::numeric_limits<int>::min())) {
        return;
    }
    setSize({static_cast<std::int64_t>(side), m_size.height});
}

void NewPageSetupController::setHeightInPixels(double pixels) {
    // The same rounding and refusal as for the width, so a refused height leaves the old one in
    // place.
    const double side = std::ceil(pixels);
    if (!std::isfinite(side) || side > static_cast<double>(std::numeric_limits<int>::max()) ||
        side < static_cast<double>(std::numeric_limits<int>::min())) {
        return;
    }
    setSize({m_size.width, static_cast<std::int64_t>(side)});
}

void NewPageSetupController::setResolution(double resolution) {
    // NaN has to be stopped here, because clamp would pass it through.
    if (!std::isfinite(resolution)) {
        return;
    }
    const double old = m_resolution;
    // The pixel size is left alone; only the lengths shown in physical units follow the new
    // resolution. The field is refreshed after clamping too, so it shows the value that was kept.
    m_resolution = std::clamp(resolution, qik::Page::minResolution, qik::Page::maxResolution);
    if (m_resolution != old || m_resolution != resolution) {
        updateControls();
    }
}

void NewPageSetupController::setBitDepth(int bitDepth) {
    // The range is not checked here; the bit depth menu and the clipboard reader supply 8 or 16.
    if (bitDepth != m_bitDepth) {
        m_bitDepth = bitDepth;
        updateControls();
    }
}

void NewPageSetupController::setColorSpace(const cg::ColorSpace& space) {
    if (!(space == m_colorSpace)) {
        m_colorSpace = space;
        updateControls();
    }
}

void NewPageSetupController::setSizeUnit(ImageSizeUnit unit) {
    // A unit outside the table, such as percent, is ignored, as the menu has no item for it. The
    // pixel size does not change with the unit: 2550 pixels at 300 pixels per inch simply read 8.5
    // once inches are chosen.
    if (unit != m_sizeUnit && isOfferedSizeUnit(unit)) {
        m_sizeUnit = unit;
        updateControls();
    }
}

void NewPageSetupController::setResolutionUnit(ResolutionUnit unit) {
    if (unit != m_resolutionUnit) {
        m_resolutionUnit = unit;
        // No other field depends on this unit, so the rest of the window is left as it is.
        refreshResolutionField();
    }
}

void NewPageSetupController::updateSizeUnit() {
    setSizeUnit(static_cast<ImageSizeUnit>(m_ui.sizeUnitButton->currentData().toInt()));
}

void NewPageSetupController::updateResolutionUnit() {
    setResolutionUnit(m_ui.resolutionUnitButton->currentData().toInt() == 1 ? ResolutionUnit::pixelsPerCentimeter
                                                                            : ResolutionUnit::pixelsPerInch);
}

void NewPageSetupController::updateBitDepth() { setBitDepth(m_ui.bitDepthButton->currentData().toInt()); }

void NewPageSetupController::updateColorSpace() {
    // The item data is an index into m_colorSpaceItems and not the position in the menu, where
    // separators count too. Without a selection the data is invalid and gives -1, which changes
    // nothing.
    const int row =
        m_ui.colorSpacesButton->currentData().isValid() ? m_ui.colorSpacesButton->currentData().toInt() : -1;
    if (row >= 0 && static_cast<std::size_t>(row) < m_colorSpaceItems.size() && m_colorSpaceItems[row]) {
        setColorSpace(*m_colorSpaceItems[row]);
    }
}

void NewPageSetupController::controlTextDidChange(QLineEdit* field) {
    // Empty or unreadable text is passed over and the last accepted value stays, so the user can
    // clear a field and type afresh. createNewDocument uses that value even while the field shows
    // something else.
    if (!field || field->text().isEmpty()) {
        return;
    }
    const std::optional<double> value = fieldNumber(field->text());
    if (!value) {
        return;
    }
    if (field == m_ui.widthTextField) {
        setWidthInPixels(pixelsFromSizeUnit(*value, m_sizeUnit, m_resolution));
    } else if (field == m_ui.heightTextField) {
        setHeightInPixels(pixelsFromSizeUnit(*value, m_sizeUnit, m_resolution));
    } else if (field == m_ui.resolutionTextField) {
        // m_resolution is in pixels per inch whatever unit is shown: 118.11 typed as pixels per
        // centimetre is stored as about 300.
        setResolution(m_resolutionUnit == ResolutionUnit::pixelsPerCentimeter ? *value * centimetresPerInch : *value);
        // The same pixels make another length at another resolution: 2550 pixels are 8.5 inches at
        // 300 and 17 inches at 150.
        refreshSizeFields();
    }
}

void NewPageSetupController::refreshSizeFields() {
    if (!isWindowLoaded()) {
        return;
    }
    // Pixels are shown without a fraction; the other units get up to two digits, so the text can
    // be less exact than the size kept in m_size.
    const bool whole = m_sizeUnit == ImageSizeUnit::pixels;
    m_ui.widthTextField->setText(
        fieldText(sizeUnitFromPixels(static_cast<double>(m_size.width), m_sizeUnit, m_resolution), whole));
    m_ui.heightTextField->setText(
        fieldText(sizeUnitFromPixels(static_cast<double>(m_size.height), m_sizeUnit, m_resolution), whole));
}

void NewPageSetupController::refreshResolutionField() {
    if (!isWindowLoaded()) {
        return;
    }
    const double shown =
        m_resolutionUnit == ResolutionUnit::pixelsPerCentimeter ? m_resolution / centimetresPerInch : m_resolution;
    m_ui.resolutionTextField->setText(fieldText(shown, false));
}

void NewPageSetupController::updateControls() {
    // Before the window is loaded there are no widgets to fill, and windowDidLoad calls this again
    // at its end. The flag turns away a nested call while the widgets are being set.
    if (!isWindowLoaded() || m_refreshing) {
        return;
    }
    m_refreshing = true;
    m_ui.recentDocumentsPanel->setVisible(!m_recentDocumentURLs.empty());
    updateClipboardPanel();
    m_ui.sizeUnitButton->setCurrentIndex(m_ui.sizeUnitButton->findData(static_cast<int>(m_sizeUnit)));
    refreshSizeFields();
    refreshResolutionField();
    m_ui.resolutionUnitButton->setCurrentIndex(m_ui.resolutionUnitButton->findData(static_cast<int>(m_resolutionUnit)));
    m_ui.bitDepthButton->setCurrentIndex(m_ui.bitDepthButton->findData(m_bitDepth));

    QComboBox* spaces = m_ui.colorSpacesButton;
    // The menu and m_colorSpaceItems are emptied and refilled together, since each item's data is
    // an index into the vector.
    spaces->clear();
    m_colorSpaceItems.clear();
    int selected = -1;
    for (const auto& entry : qic::rgbColorSpacesMenu()) {
        if (entry.kind == qic::ColorSpaceMenuEntry::Kind::separator) {
            spaces->insertSeparator(spaces->count());
            continue;
        }
        // Separators take a place in the menu but no entry in the vector. With a space, a
        // separator and another space, the second space has menu position 2 and row 1.
        const int row = static_cast<int>(m_colorSpaceItems.size());
        m_colorSpaceItems.push_back(entry.colorSpace);
        spaces->addItem(QString::fromStdString(entry.title), row);
        // The first equal colour space is selected, by its menu position. If none is equal,
        // selected stays -1 and the menu shows no choice, while m_colorSpace keeps its value.
        if (selected < 0 && entry.colorSpace && *entry.colorSpace == m_colorSpace) {
            selected = spaces->count() - 1;
        }
    }
    spaces->setCurrentIndex(selected);
    m_refreshing = false;
}

void NewPageSetupController::updateClipboardPanel() {
    if (!isWindowLoaded()) {
        return;
    }
    const std::optional<ClipboardImage> image = readClipboardImage(fnd::Pasteboard::general());
    if (!image) {
        m_ui.clipboardPreview->clear();
        m_ui.clipboardPanel->hide();
        m_ui.horizontalLine->hide();
        return;
    }
    // A null preview leaves the picture blank, yet the size is still shown and a click still takes
    // over the image's settings.
    m_ui.clipboardPreview->setPixmap(QPixmap::fromImage(image->preview));
    m_ui.clipboardSizeLabel->setText(QStringLiteral("%1 × %2").arg(image->size.width).arg(image->size.height));
    m_ui.clipboardPanel->show();
    m_ui.horizontalLine->show();
}

void NewPageSetupController::rebuildPresetsMenu() {
    if (!isWindowLoaded()) {
        return;
    }
    QMenu* menu = m_ui.presetsPopupButton->menu();
    // actions() returns a list of its own, so removing from the menu inside the loop is sound. The
    // two fixed actions are only taken out, to go back in front. The others are deleted later, so
    // that an action is not destroyed while its triggered signal is still being delivered.
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (action != m_ui.newPresetItem && action != m_ui.managePresetsItem) {
            action->deleteLater();
        }
    }
    menu->addAction(m_ui.newPresetItem);
    menu->addAction(m_ui.managePresetsItem);
    menu->addSeparator();
    const auto builtin = m_presets.builtinPresetsForIdentifier(qik::PageSizesPresetsIdentifier, imageKitBundle());
    for (std::size_t i = 0; i < builtin.size(); ++i) {
        QAction* item = menu->addAction(QString::fromStdString(builtin[i]->name()));
        // The action carries an index and not the preset; selectBuiltinPreset fetches the list
        // again and looks it up. The rebuild on presetsDidChangeNotification keeps the indexes in
        // step with the list.
        QObject::connect(item, &QAction::triggered, menu, [this, i] { selectBuiltinPreset(static_cast<int>(i)); });
    }
    if (!builtin.empty()) {
        menu->addSeparator();
    }
    const auto custom = m_presets.customPresetsForIdentifier(qik::PageSizesPresetsIdentifier);
    for (std::size_t i = 0; i < custom.size(); ++i) {
        QAction* item = menu->addAction(QString::fromStdString(custom[i]->name()));
        QObject::connect(item, &QAction::triggered, menu, [this, i] { selectCustomPreset(static_cast<int>(i)); });
    }
    // Without custom presets there is nothing to manage.
    m_ui.managePresetsItem->setEnabled(!custom.empty());
}

void NewPageSetupController::newPreset() {
    m_presets.savePreset(presetSettings(), std::string(qik::PageSizesPresetsIdentifier), windowIfLoaded());
}

void NewPageSetupController::managePresets() {
    m_presets.managePresets(std::string(qik::PageSizesPresetsIdentifier), windowIfLoaded());
}

void NewPageSetupController::selectBuiltinPreset(int index) {
    const auto presets = m_presets.builtinPresetsForIdentifier(qik::PageSizesPresetsIdentifier, imageKitBundle());
    // The list is fetched afresh and may be shorter than when the menu was built; an index beyond
    // its end does nothing.
    if (index >= 0 && static_cast<std::size_t>(index) < presets.size()) {
        applyPresetSettings(presets[static_cast<std::size_t>(index)]->settings());
    }
}

void NewPageSetupController::selectCustomPreset(int index) {
    const auto presets = m_presets.customPresetsForIdentifier(qik::PageSizesPresetsIdentifier);
    if (index >= 0 && static_cast<std::size_t>(index) < presets.size()) {
        applyPresetSettings(presets[static_cast<std::size_t>(index)]->settings());
    }
}

fnd::plist::Dictionary NewPageSetupController::presetSettings() const {
    fnd::plist::Dictionary settings;
    if (isOfferedSizeUnit(m_sizeUnit)) {
        // Writes one side in the current unit, in the form applyPresetSettings splits again.
        // Pixels go out as an integer, "2550 px"; other units keep full precision instead of the
        // field's two digits, so at 300 pixels per inch the same side is "8.5 in".
        const auto side = [&](std::int64_t pixels) {
            const std::string number =
                m_sizeUnit == ImageSizeUnit::pixels
                    ? std::to_string(pixels)
                    : presetNumberText(sizeUnitFromPixels(static_cast<double>(pixels), m_sizeUnit, m_resolution));
            return number + " " + std::string(suffixOf(m_sizeUnit));
        };
        settings.set("Width", side(m_size.width));
        settings.set("Height", side(m_size.height));
    }
    const bool perCentimetre = m_resolutionUnit == ResolutionUnit::pixelsPerCentimeter;
    // The resolution is written in the unit shown: 300 becomes "300.0 px/in", or roughly 118.11
    // followed by "px/cm".
    settings.set("Resolution", presetNumberText(perCentimetre ? m_resolution / centimetresPerInch : m_resolution) +
                                   " " + std::string(perCentimetre ? pixelsPerCentimetreSuffix : pixelsPerInchSuffix));
    return settings;
}

void NewPageSetupController::applyPresetSettings(const fnd::plist::Dictionary& settings) {
    const std::string* width = textSetting(settings, "Width");
    const std::string* height = textSetting(settings, "Height");
    // Both sides are looked up before anything is changed, so a preset that lacks one leaves the
    // set-up as it was.
    if (!width || !height) {
        qik::systemBeep();
        return;
    }
    // The resolution goes first because the sides below are converted with m_resolution: "8.5 in"
    // is 2550 pixels at 300 but 612 at 72. A preset without a resolution uses the current one.
    if (const std::string* resolution = textSetting(settings, "Resolution")) {
        const auto parts = splitAtBlanks(*resolution);
        double value = strictNumber(parts[0]).value_or(m_resolution);
        if (parts.size() > 1) {
            if (parts[1] == pixelsPerInchSuffix) {
                setResolutionUnit(ResolutionUnit::pixelsPerInch);
            } else if (parts[1] == pixelsPerCentimetreSuffix) {
                setResolutionUnit(ResolutionUnit::pixelsPerCentimeter);
                value *= centimetresPerInch;
            }
        }
        setResolution(value);
    }
    {
        const auto parts = splitAtBlanks(*width);
        const double value = strictNumber(parts[0]).value_or(static_cast<double>(m_size.width));
        double pixels = value;
        // A width without a suffix is taken as pixels and leaves the window's unit alone. An
        // unknown suffix also means pixels, but it switches the window to them.
        if (parts.size() > 1) {
            const ImageSizeUnit unit = sizeUnitForSuffix(parts[1]).value_or(ImageSizeUnit::pixels);
            setSizeUnit(unit);
            pixels = pixelsFromSizeUnit(value, unit, m_resolution);
        }
        setWidthInPixels(pixels);
    }
    {
        const auto parts = splitAtBlanks(*height);
        const double value = strictNumber(parts[0]).value_or(static_cast<double>(m_size.height));
        // The height is converted with its own suffix, which may differ from the width's. It does
        // not set the window's unit; the width has already done that.
        const ImageSizeUnit unit =
            parts.size() > 1 ? sizeUnitForSuffix(parts[1]).value_or(ImageSizeUnit::pixels) : ImageSizeUnit::pixels;
        setHeightInPixels(pixelsFromSizeUnit(value, unit, m_resolution));
    }
    // The setters refresh the window only when a value changes. This call also restores the fields
    // when the preset equals the current settings but the user has left other text in them.
    updateControls();
}

// Builds the document from the accepted settings in the fields. Any exception on the way is
// presented and gives null, so callers have no error to handle themselves.
std::shared_ptr<ImageDocument> NewPageSetupController::createNewDocument() {
    auto& documents = ImageAppDocumentController::shared();
    try {
        auto document = documents.makeUntitledDocument(nativeTypeIdentifier);
        const auto& container = document->pageContainer();
        // Checked before the document is added, so one without a page does not reach the document
        // controller.
        if (!container || container->count() < 1) {
            throw makeDocumentError(ErrorConstants::unknownError);
        }
        // For the shared controller, adding the document queues the closing of the start window.
        // That runs on a later turn of the main queue, after showWindows below has put up the
        // document's window.
        documents.addDocument(document);
        const std::shared_ptr<qik::Page> page = (*container)[0];
        {
            // The new page's set-up is where it starts, nothing to undo.
            const fnd::UndoRegistrationOff quiet(page->undoManager());
            page->setSize(m_size);
            page->setBitDepth(m_bitDepth);
            page->setResolution(m_resolution);
            page->setColorSpace(m_colorSpace);
        }
        // A blank page holds nothing to lose: the document is edited only by a first change.
        document->makeWindowControllers();
        document->showWindows();
        return document;
    } catch (...) {
        presentError(std::current_exception());
        return nullptr;
    }
}

void NewPageSetupController::openClipboard(ClipboardPreviewView& sender) {
    fnd::Pasteboard& pasteboard = fnd::Pasteboard::general();
    // A double click arrives here twice. Its first press has count 1 and has already taken over
    // the clipboard's settings by the time count 2 makes the document.
    if (sender.clickCount() == 1) {
        const std::optional<ClipboardImage> image = readClipboardImage(pasteboard);
        if (!image) {
            return;
        }
        // Each setter that changes something refreshes the whole window, which reads the clipboard
        // again. The local image is a copy of its own, so all four values come from the same
        // picture.
        setBitDepth(image->bitDepth);
        setSize(image->size);
        setResolution(image->resolution);
        setColorSpace(image->colorSpace);
    } else if (sender.clickCount() == 2) {
        // The pasteboard is read first: without a document in it nothing is made.
        const std::shared_ptr<qik::PageContainer> container = qik::readPageContainer(pasteboard);
        if (!container) {
            presentError(std::make_exception_ptr(makeDocumentError(ErrorConstants::unknownError)));
            return;
        }
        auto& documents = ImageAppDocumentController::shared();
        try {
            auto document = documents.makeUntitledDocument(nativeTypeIdentifier);
            documents.addDocument(document);
            document->setPageContainer(container);
            // The pasted pages are new content, so the document starts out as changed, unlike the
            // blank one from createNewDocument.
            document->updateChangeCount(ChangeType::done);
            document->makeWindowControllers();
            document->showWindows();
        } catch (...) {
            presentError(std::current_exception());
        }
    }
}

void NewPageSetupController::reloadRecentDocuments() {
    if (auto urls = ImageAppDocumentController::shared().recentDocumentURLs(); urls != m_recentDocumentURLs) {
        m_recentDocumentURLs = std::move(urls);
        if (m_recentModel) {
            m_recentModel->reload(m_recentDocumentURLs);
            ++m_collectionReloads;
        }
    }
}

void NewPageSetupController::recentDocumentsDidChange() {
    reloadRecentDocuments();
    if (isWindowLoaded()) {
        // Only the panel's visibility is set here. A full updateControls would also rewrite the
        // text fields, perhaps while the user is typing in one.
        m_ui.recentDocumentsPanel->setVisible(!m_recentDocumentURLs.empty());
    }
    // A file saved again comes first again, which often leaves the list as it was.
    if (m_recentModel) {
        m_recentModel->refresh();
    }
}

void NewPageSetupController::windowDidActivate() {
    // The clipboard may have changed while another window or application was active, so the panel
    // is read again on each activation.
    updateClipboardPanel();
    // The user may come back from saving a listed file in another window.
    if (m_recentModel) {
        m_recentModel->refresh();
    }
}

void NewPageSetupController::openRecentDocument(const std::filesystem::path& url,
                                                const std::function<void(std::exception_ptr)>& completion) {
    auto& documents = ImageAppDocumentController::shared();
    // A file that is already open is not opened again: its windows are shown, and the first one
    // flashes to point it out. No document is added on this path, so the start window is closed
    // here directly.
    if (const auto open = documents.documentForURL(url)) {
        open->showWindows();
        close();
        // A document may have no window controllers, or a first one without a window; then nothing
        // flashes and the call still counts as a success.
        if (const auto controllers = open->windowControllers(); !controllers.empty() && controllers.front()->window()) {
            qtk::ui::throbWindow(*controllers.front()->window());
        }
        completion(nullptr);
        return;
    }
    // Each path calls completion once, with null for success or the exception for failure, and
    // outside the try block, so an exception from completion itself is not reported back to it. It
    // is called without a check and must not be empty.
    try {
        (void)documents.openDocumentOrThrow(url);
    } catch (...) {
        completion(std::current_exception());
        return;
    }
    completion(nullptr);
}

} // namespace corvalo
