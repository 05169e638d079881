#include "QuorvinImageKit/UI/Colors/ImageColorPanel.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

namespace qik::ui {

namespace {

constexpr double kPaletteIndicatorSide = 11;

bool isDroppedImageFile(const std::filesystem::path& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path.string()));
    return type.name().startsWith(QStringLiteral("image/"));
}

bool promisesImage(const QMimeData& data) {
    for (const QString& type : qtk::ui::promisedFileTypes(data)) {
        if (imageio::conforms(type.toStdString(), imageio::kTypeImage)) {
            return true;
        }
    }
    return false;
}

bool offersImageFiles(const QMimeData& data) {
    if (data.hasFormat(qtk::ui::ExtendedFilePromisingPasteboardWriter::promisedFileTypesType)) {
        return promisesImage(data);
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && isDroppedImageFile(url.toLocalFile().toStdString())) {
            return true;
        }
    }
    return false;
}

// The window that hosts the chooser: a popup closes at the first click outside it, so a
// dialog opened from one belongs to the window the popup came from.
QWidget* paletteDialogHost(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    while (window && (window->windowFlags() & Qt::WindowType_Mask) == Qt::Popup && window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return window;
}

} // namespace

// ---- the palette view

ImagePaletteView::ImagePaletteView(ImagePalettesManager& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName("imagePaletteView");
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(60, 40);
}

QRectF ImagePaletteView::paletteRect() const {
    return QRectF(0, verticalInset, width(), std::max(0.0, height() - 2 * verticalInset));
}

void ImagePaletteView::clearImagePaletteBuffer() {
    m_displayBuffer.reset();
    m_displayImage = QImage();
}

qic::AnyPixelBuffer ImagePaletteView::sourceBuffer() const {
    if (m_identifier) {
        if (const auto index = m_store.indexOfPalette(*m_identifier)) {
            return m_store.imagePalettes()[*index].buffer;
        }
    }
    return spectrumPaletteBuffer();
}

const std::optional<qic::AnyPixelBuffer>& ImagePaletteView::imagePaletteBuffer() {
    if (!m_displayBuffer) {
        try {
            m_displayBuffer = sourceBuffer()->converted(cg::ColorSpace::deviceRGB(), m_colorSpace,
                                                        cg::RenderingIntent::defaultIntent);
        } catch (const std::exception&) {
            // A space the conversion cannot reach: no picture, and the view stays empty.
            m_displayBuffer.reset();
        }
    }
    return m_displayBuffer;
}

QRectF ImagePaletteView::indicatorRect() const {
    const QRectF palette = paletteRect();
    const double cx = m_indicatorX * palette.width() + palette.left();
    const double cy = palette.bottom() - m_indicatorY * palette.height();
    const double half = kPaletteIndicatorSide / 2;
    const QRectF r(cx - half, cy - half, kPaletteIndicatorSide, kPaletteIndicatorSide);
    return QRectF(QPointF(std::floor(r.left()), std::floor(r.top())),
                  QPointF(std::ceil(r.right()), std::ceil(r.bottom())));
}

void ImagePaletteView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pick(event->position());
    }
}

void ImagePaletteView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        pick(event->position());
    }
}

void ImagePaletteView::pick(const QPointF& at) {
    if (!isEnabled()) {
        return;
    }
    update(indicatorRect().toAlignedRect());
    const QRectF palette = paletteRect();
    if (palette.width() <= 0 || palette.height() <= 0) {
        return;
    }
    // y-up: rows count from the picture's bottom edge.
    const double x = std::clamp((at.x() - palette.left()) / palette.width(), 0.0, 1.0);
    const double y = std::clamp((palette.bottom() - at.y()) / palette.height(), 0.0, 1.0);
    if (x == m_indicatorX && y == m_indicatorY) {
        return;
    }
    m_indicatorX = x;
    m_indicatorY = y;
    const qic::AnyPixelBuffer source = sourceBuffer();
    const auto size = source->size();
    const auto column = static_cast<std::int64_t>(x * double(size.width - 1));
    const auto row = static_cast<std::int64_t>(y * double(size.height - 1));
    if (const auto color = paletteColor(source, column, row); color && m_panel) {
        m_panel->setColor(*color);
    }
    update(indicatorRect().toAlignedRect());
}

void ImagePaletteView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRectF area = paletteRect();
    if (m_displayImage.isNull()) {
        if (const auto& buffer = imagePaletteBuffer()) {
            m_displayImage = toQImage((*buffer)->cgImage());
        }
    }
    if (!m_displayImage.isNull()) {
        p.setClipRect(event->rect());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, m_displayImage);
    }
    const QRectF indicator = indicatorRect();
    if (indicator.intersects(QRectF(event->rect()))) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        const QRectF ring = indicator.adjusted(1, 1, -1, -1);
        p.setPen(QPen(Qt::black, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(ring);
        p.restore();
    }
    if (m_isDropTarget) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 3, 3);
        p.restore();
    }
}

void ImagePaletteView::setDropTarget(bool target) {
    if (target != m_isDropTarget) {
        m_isDropTarget = target;
        update();
    }
}

void ImagePaletteView::dragEnterEvent(QDragEnterEvent* event) {
    // Palettes are not copied from one view to another.
    if (dynamic_cast<ImagePaletteView*>(event->source()) || !event->mimeData() ||
        !offersImageFiles(*event->mimeData())) {
        event->ignore();
        return;
    }
    setDropTarget(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ImagePaletteView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(false);
    QWidget::dragLeaveEvent(event);
}

void ImagePaletteView::dropEvent(QDropEvent* event) {
    setDropTarget(false);
    if (dynamic_cast<ImagePaletteView*>(event->source()) || !event->mimeData()) {
        event->ignore();
        return;
    }
    bool handled = false;
    const QPointer<ImagePaletteView> self(this);
    for (const auto& file : qtk::ui::droppedFiles(*event->mimeData())) {
        if (file.isPromised || isDroppedImageFile(file.path)) {
            try {
                const ImagePalette palette = m_store.addImagePalette(file.path);
                handled = true;
                if (self && m_panel) {
                    m_panel->selectImagePalette(palette);
                }
            } catch (const std::exception&) {
                // A file that is no picture adds nothing and says nothing.
            }
        }
        if (file.isPromised) {
            handled = true;
            qtk::ui::discardDroppedFile(file);
        }
    }
    if (handled) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- the panel

ImageColorPanel::ImageColorPanel(QWidget* parent)
    : ImageColorPanel(ImagePalettesManager::shared(), fnd::UserDefaults::standard(), parent) {}

ImageColorPanel::ImageColorPanel(ImagePalettesManager& store, fnd::UserDefaults& defaults, QWidget* parent)
    : ColorPanel(parent), m_store(store), m_defaults(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 4);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    m_ui.palettePopupButton = new QComboBox(this);
    m_ui.palettePopupButton->setObjectName("palettePopupButton");
    top->addWidget(m_ui.palettePopupButton, 1);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName("paletteMenuButton");
    m_menuButton->setText(QStringLiteral("⋯"));
    m_menuButton->setToolTip(tr("Palette Actions"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_ui.paletteMenu = new QMenu(m_menuButton);
    m_ui.renameAction = m_ui.paletteMenu->addAction(tr("Rename Palette…"));
    m_ui.deleteAction = m_ui.paletteMenu->addAction(tr("Delete Palette"));
    m_menuButton->setMenu(m_ui.paletteMenu);
    top->addWidget(m_menuButton);
    column->addLayout(top);
    m_ui.imagePaletteView = new ImagePaletteView(m_store, this);
    m_ui.imagePaletteView->setImageColorPanel(this);
    column->addWidget(m_ui.imagePaletteView, 1);
    m_ui.colorInspector = new ColorInspector(m_defaults, this);
    column->addWidget(m_ui.colorInspector);

    connect(m_ui.palettePopupButton, &QComboBox::activated, this,
            [this](int index) { selectFromPopup(m_ui.palettePopupButton->itemData(index).toInt()); });
    connect(m_ui.paletteMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
    connect(m_ui.renameAction, &QAction::triggered, this, [this] { renameImagePalette(); });
    connect(m_ui.deleteAction, &QAction::triggered, this, [this] { deleteImagePalette(); });
    m_storeToken = fnd::NotificationCenter::defaultCenter().addObserver(
        ImagePalettesManager::imagePalettesDidChangeNotification, &m_store,
        [this](const fnd::Notification&) { imagePalettesDidChange(); });

    rebuildPalettePopup();
    if (const auto stored = m_defaults.string(selectedImagePaletteDefaultsKey)) {
        if (const auto index = m_store.indexOfPalette(*stored)) {
            selectImagePalette(m_store.imagePalettes()[*index]);
        }
    }
    m_ui.colorInspector->setColor(color());
}

ImageColorPanel::~ImageColorPanel() { fnd::NotificationCenter::defaultCenter().removeObserver(m_storeToken); }

void ImageColorPanel::rebuildPalettePopup() {
    const QSignalBlocker blocker(m_ui.palettePopupButton);
    m_ui.palettePopupButton->clear();
    m_ui.palettePopupButton->addItem(tr("Spectrum"), spectrumTag);
    m_ui.palettePopupButton->insertSeparator(1);
    m_ui.palettePopupButton->setItemData(1, separatorTag);
    const auto& palettes = m_store.imagePalettes();
    for (std::size_t i = 0; i < palettes.size(); ++i) {
        m_ui.palettePopupButton->addItem(QString::fromStdString(palettes[i].name), static_cast<int>(i));
    }
    int selected = 0;
    if (const auto& identifier = m_ui.imagePaletteView->imagePaletteIdentifier()) {
        if (const auto index = m_store.indexOfPalette(*identifier)) {
            selected = std::max(0, m_ui.palettePopupButton->findData(static_cast<int>(*index)));
        }
    }
    m_ui.palettePopupButton->setCurrentIndex(selected);
}

void ImageColorPanel::imagePalettesDidChange() {
    rebuildPalettePopup();
    const auto& identifier = m_ui.imagePaletteView->imagePaletteIdentifier();
    if (identifier && !m_store.indexOfPalette(*identifier)) {
        showPalette(std::nullopt);
    }
}

void ImageColorPanel::showPalette(std::optional<std::string> identifier) {
    m_ui.imagePaletteView->setImagePaletteIdentifier(std::move(identifier));
    m_ui.imagePaletteView->clearImagePaletteBuffer();
    m_ui.imagePaletteView->update();
}

void ImageColorPanel::selectFromPopup(int tag) {
    const auto& palettes = m_store.imagePalettes();
    if (tag == spectrumTag) {
        showPalette(std::nullopt);
        m_defaults.removeObject(selectedImagePaletteDefaultsKey);
    } else if (tag >= 0 && static_cast<std::size_t>(tag) < palettes.size()) {
        const std::string identifier = palettes[static_cast<std::size_t>(tag)].identifier;
        showPalette(identifier);
        m_defaults.set(selectedImagePaletteDefaultsKey, identifier);
    }
}

void ImageColorPanel::selectImagePalette(const ImagePalette& palette) {
    showPalette(palette.identifier);
    // The pop-up may not have the palette yet (the store's notice comes later): built anew, it
    // chooses the shown palette's item, or Spectrum's when the store has none with it.
    rebuildPalettePopup();
    const auto& palettes = m_store.imagePalettes();
    const auto equal = std::find(palettes.begin(), palettes.end(), palette);
    const int tag = equal == palettes.end() ? spectrumTag : static_cast<int>(equal - palettes.begin());
    m_ui.palettePopupButton->setCurrentIndex(std::max(0, m_ui.palettePopupButton->findData(tag)));
    m_defaults.set(selectedImagePaletteDefaultsKey, palette.identifier);
}

void ImageColorPanel::renameImagePalette() {
    const auto identifier = m_ui.imagePaletteView->imagePaletteIdentifier();
    if (!identifier) {
        systemBeep();
        return;
    }
    // The dialog's click may close the popup this panel lives in (and so the panel): nothing of
    // the panel is used once the store has the name.
    const QPointer<QWidget> host = paletteDialogHost(this);
    ImagePalettesManager& store = m_store;
    store.setNameRequest([host](const std::string& name) { return askForPaletteName(host, name); });
    store.renamePalette(*identifier);
}

void ImageColorPanel::deleteImagePalette() {
    const auto identifier = m_ui.imagePaletteView->imagePaletteIdentifier();
    if (!identifier) {
        systemBeep();
        return;
    }
    const QPointer<ImageColorPanel> self(this);
    m_store.deletePalette(*identifier);
    if (self) {
        showPalette(std::nullopt);
    }
}

void ImageColorPanel::validateMenuItems() {
    const bool stored = m_ui.imagePaletteView->imagePaletteIdentifier().has_value();
    m_ui.renameAction->setEnabled(stored);
    m_ui.deleteAction->setEnabled(stored);
}

void ImageColorPanel::setColorSpace(const cg::ColorSpace& space) {
    m_colorSpace = space;
    m_ui.imagePaletteView->setColorSpace(space);
    m_ui.imagePaletteView->clearImagePaletteBuffer();
    m_ui.imagePaletteView->update();
}

void ImageColorPanel::colorDidChange(const qic::PixelRGBA32&) { m_ui.colorInspector->setColor(color()); }

void ImageColorPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_ui.imagePaletteView->setEnabled(isEnabled());
    }
    ColorPanel::changeEvent(event);
}

// ---- the rename dialog

ImageColorPanelRenamePaletteDialog::ImageColorPanelRenamePaletteDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("imageColorPanelRenamePaletteDialog");
    setWindowTitle(tr("Rename Palette"));
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Palette name:"), this));
    m_ui.textField = new QLineEdit(this);
    m_ui.textField->setObjectName("textField");
    m_ui.textField->setMinimumWidth(220);
    column->addWidget(m_ui.textField);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    column->addWidget(buttons);
}

std::optional<std::string> askForPaletteName(QWidget* host, const std::string& currentName) {
    ImageColorPanelRenamePaletteDialog dialog(host);
    dialog.ui().textField->setText(QString::fromStdString(currentName));
    dialog.ui().textField->selectAll();
    if (dialog.exec() != 1) {
        return std::nullopt;
    }
    return dialog.ui().textField->text().toStdString();
}

} // namespace qik::ui
