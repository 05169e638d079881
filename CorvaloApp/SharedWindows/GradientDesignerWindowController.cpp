#include "CorvaloApp/SharedWindows/GradientDesignerWindowController.hpp"

#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageKit/Import/UprightImage.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corvalo {

namespace gradientDesign {

namespace {

void requireStrip(const qic::PixelBuffer<qic::PixelARGB8>& strip) {
    if (strip.size().width != 1 || strip.size().height != stripHeight) {
        throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
    }
}

// Row y of a strip, counted from the bottom; the caller has checked the size.
qic::PixelARGB8 stripRow(const qic::PixelBuffer<qic::PixelARGB8>& strip, std::int64_t y) {
    return strip.view().row(stripHeight - 1 - y)[0];
}

double component(std::uint8_t value) { return static_cast<double>(value) / 255.0; }

} // namespace

qic::PixelBuffer<qic::PixelARGB8> renderedStrip(const qic::ColorGradient& gradient) {
    const ci::Image image = gradient.image(qic::GradientType::linear, {0, 0}, {0, static_cast<double>(stripHeight)},
                                           qic::YAxis::up, std::nullopt);
    return qic::PixelBuffer<qic::PixelARGB8>(image, cg::Rect(0, 0, 1, static_cast<double>(stripHeight)), "");
}

double pixelError(const qic::PixelARGB8& a, const qic::PixelARGB8& b) {
    const auto squared = [](std::uint8_t x, std::uint8_t y) {
        const double d = component(x) - component(y);
        return d * d;
    };
    return squared(a.alphaComponent, b.alphaComponent) + squared(a.redComponent, b.redComponent) +
           squared(a.greenComponent, b.greenComponent) + squared(a.blueComponent, b.blueComponent);
}

std::optional<WorstRow> worstRow(const qic::ColorGradient& gradient, const qic::PixelBuffer<qic::PixelARGB8>& rendered,
                                 const qic::PixelBuffer<qic::PixelARGB8>& target) {
    requireStrip(rendered);
    requireStrip(target);
    const auto& stops = gradient.colorStops();
    std::optional<WorstRow> worst;
    double largest = 0;
    // The end rows are left to the end stops: a stop there would only duplicate them.
    for (std::int64_t row = 1; row < stripHeight - 1; ++row) {
        const double location = static_cast<double>(row) / static_cast<double>(stripHeight);
        if (std::any_of(stops.begin(), stops.end(), [&](const auto& stop) { return stop.location() == location; })) {
            continue;
        }
        const double error = pixelError(stripRow(rendered, row), stripRow(target, row));
        // Only a strictly larger error wins, so the lowest of equal rows stays.
        if (error > largest) {
            largest = error;
            worst = WorstRow{row, error};
        }
    }
    return worst;
}

std::optional<qic::ColorGradient> refined(const qic::ColorGradient& gradient,
                                          const qic::PixelBuffer<qic::PixelARGB8>& target) {
    requireStrip(target);
    const auto worst = worstRow(gradient, renderedStrip(gradient), target);
    if (!worst || worst->error <= matchingError) {
        return std::nullopt;
    }
    const qic::PixelARGB8 pixel = stripRow(target, worst->row);
    // The strip holds premultiplied colour, a stop straight colour: a translucent row's colour
    // is divided by its alpha, or it would come out darker than the picture shows it.
    const double alpha = component(pixel.alphaComponent);
    const auto straight = [&](std::uint8_t level) {
        return static_cast<float>(alpha > 0 ? std::min(1.0, component(level) / alpha) : 0.0);
    };
    qic::PixelRGBA32 color;
    color.redComponent = straight(pixel.redComponent);
    color.greenComponent = straight(pixel.greenComponent);
    color.blueComponent = straight(pixel.blueComponent);
    color.alphaComponent = static_cast<float>(alpha);
    qic::ColorGradient result = gradient;
    result.addColorStop(qic::ColorStop(color, static_cast<double>(worst->row) / static_cast<double>(stripHeight),
                                       qic::kGradientDefaultMidPoint));
    return result;
}

qic::PixelBuffer<qic::PixelARGB8> averagedStrip(const qic::PixelBuffer<qic::PixelARGB8>& picture) {
    const auto view = picture.view();
    const std::int64_t width = view.width, height = view.height;
    if (width <= 0 || height <= 0 || !view.base) {
        throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
    }
    // One pass over the picture: the sums of each row's components (y up), then each output
    // row weighs the rows it covers by how much of each it covers.
    using Sums = std::array<double, 4>;
    std::vector<Sums> rowSums(static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) {
        const qic::PixelARGB8* row = view.row(height - 1 - y);
        std::array<std::uint64_t, 4> sums{};
        for (std::int64_t x = 0; x < width; ++x) {
            sums[0] += row[x].alphaComponent;
            sums[1] += row[x].redComponent;
            sums[2] += row[x].greenComponent;
            sums[3] += row[x].blueComponent;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            rowSums[static_cast<std::size_t>(y)][c] = static_cast<double>(sums[c]);
        }
    }
    // Memory order, top row first, as the bitmap is read.
    std::vector<qic::PixelARGB8> strip(static_cast<std::size_t>(stripHeight));
    const double rowsPerBand = static_cast<double>(height) / static_cast<double>(stripHeight);
    for (std::int64_t band = 0; band < stripHeight; ++band) {
        const double low = static_cast<double>(band) * rowsPerBand, high = low + rowsPerBand;
        Sums total{};
        const auto first = static_cast<std::int64_t>(std::floor(low));
        const auto last = std::min(height, static_cast<std::int64_t>(std::ceil(high)));
        for (std::int64_t y = first; y < last; ++y) {
            const double weight = std::min(high, static_cast<double>(y + 1)) - std::max(low, static_cast<double>(y));
            for (std::size_t c = 0; c < 4; ++c) {
                total[c] += weight * rowSums[static_cast<std::size_t>(y)][c];
            }
        }
        const double count = rowsPerBand * static_cast<double>(width);
        const auto level = [&](std::size_t c) {
            return static_cast<std::uint8_t>(std::clamp(std::lround(total[c] / count), 0L, 255L));
        };
        strip[static_cast<std::size_t>(stripHeight - 1 - band)] =
            qic::PixelARGB8::fromComponents(level(1), level(2), level(3), level(0));
    }
    const ci::Image image =
        ci::Image::fromBitmap(std::as_bytes(std::span<const qic::PixelARGB8>(strip)), sizeof(qic::PixelARGB8), 1,
                              stripHeight, qic::PixelARGB8::ciFormat, qic::PixelARGB8::deviceColorSpace());
    return qic::PixelBuffer<qic::PixelARGB8>(image, cg::Rect(0, 0, 1, static_cast<double>(stripHeight)), "");
}

bool isPictureFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    const auto* type = imageio::contentTypeForExtension(file.extension().string());
    if (!type) {
        return false;
    }
    const auto readable = imageio::ImageSource::typeIdentifiers();
    return std::find(readable.begin(), readable.end(), type->identifier) != readable.end();
}

qic::PixelBuffer<qic::PixelARGB8> readPicture(const std::filesystem::path& file) {
    const ci::Image picture = qik::uprightImageFromFile(file, maxPictureBytes);
    const cg::Rect extent = picture.extent();
    // The rendered pixels are held to the same bound as the decoded samples.
    if (extent.isEmpty() || extent.isInfinite() || extent.width() * extent.height() * 4 > double(maxPictureBytes)) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    return qic::PixelBuffer<qic::PixelARGB8>(picture, extent, file.filename().string());
}

} // namespace gradientDesign

namespace {

// The window's content: takes picture files dropped anywhere on it.
class GradientDesignerWindow final : public QWidget {
public:
    explicit GradientDesignerWindow(std::function<bool(const std::filesystem::path&)> take)
        : QWidget(nullptr, Qt::Window), m_take(std::move(take)) {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (pictureOf(event->mimeData())) {
            event->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (pictureOf(event->mimeData())) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        if (const auto file = pictureOf(event->mimeData())) {
            event->acceptProposedAction();
            m_take(*file);
        }
    }

private:
    // The first local picture file of the drag.
    static std::optional<std::filesystem::path> pictureOf(const QMimeData* data) {
        if (!data || !data->hasUrls()) {
            return std::nullopt;
        }
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                std::filesystem::path file = url.toLocalFile().toStdString();
                if (gradientDesign::isPictureFile(file)) {
                    return file;
                }
            }
        }
        return std::nullopt;
    }

    std::function<bool(const std::filesystem::path&)> m_take;
};

QImage qImageOfStrip(const qic::PixelBuffer<qic::PixelARGB8>& strip) {
    QImage image(1, static_cast<int>(gradientDesign::stripHeight), QImage::Format_ARGB32_Premultiplied);
    const auto view = strip.view();
    for (int memoryRow = 0; memoryRow < image.height(); ++memoryRow) {
        const qic::PixelARGB8 p = view.row(memoryRow)[0];
        image.setPixel(0, memoryRow, qRgba(p.redComponent, p.greenComponent, p.blueComponent, p.alphaComponent));
    }
    return image;
}

// The picture reduced to fit a square of `side` pixels, each pixel the mean of its block:
// the shown copy of a large picture never takes the picture's size again.
QImage shownPicture(const qic::PixelBuffer<qic::PixelARGB8>& picture, int side) {
    const auto view = picture.view();
    const double scale =
        std::min(1.0, static_cast<double>(side) / static_cast<double>(std::max(view.width, view.height)));
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<double>(view.width) * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(view.height) * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int oy = 0; oy < h; ++oy) {
        const std::int64_t y0 = oy * view.height / h, y1 = std::max(y0 + 1, (oy + 1) * view.height / h);
        for (int ox = 0; ox < w; ++ox) {
            const std::int64_t x0 = ox * view.width / w, x1 = std::max(x0 + 1, (ox + 1) * view.width / w);
            std::array<std::uint64_t, 4> sums{};
            for (std::int64_t y = y0; y < y1; ++y) {
                const qic::PixelARGB8* row = view.row(y);
                for (std::int64_t x = x0; x < x1; ++x) {
                    sums[0] += row[x].alphaComponent;
                    sums[1] += row[x].redComponent;
                    sums[2] += row[x].greenComponent;
                    sums[3] += row[x].blueComponent;
                }
            }
            const auto n = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
            const auto mean = [&](std::size_t c) { return static_cast<int>((sums[c] + n / 2) / n); };
            image.setPixel(ox, oy, qRgba(mean(1), mean(2), mean(3), mean(0)));
        }
    }
    return image;
}

void drawCheckerboard(QPainter& p, const QRect& rect) {
    constexpr int square = 6;
    p.fillRect(rect, QColor(255, 255, 255));
    for (int y = rect.top(); y <= rect.bottom(); y += square) {
        for (int x = rect.left() + (((y - rect.top()) / square) % 2) * square; x <= rect.right(); x += 2 * square) {
            p.fillRect(QRect(x, y, square, square).intersected(rect), QColor(204, 204, 204));
        }
    }
}

// The chooser's filter: the extensions of every type isPictureFile takes.
QString pictureFileFilter() {
    QStringList patterns;
    const auto readable = imageio::ImageSource::typeIdentifiers();
    for (const auto& type : imageio::contentTypes()) {
        if (std::find(readable.begin(), readable.end(), type.identifier) == readable.end()) {
            continue;
        }
        for (const auto extension : type.extensions) {
            patterns << QStringLiteral("*.") +
                            QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
        }
    }
    return QObject::tr("Images (%1)").arg(patterns.join(' '));
}

constexpr int kOriginalSide = 256;
constexpr int kStripWidth = 48;

} // namespace

// ---- preview

GradientPreviewView::GradientPreviewView(QWidget* parent) : QWidget(parent) { setMinimumSize(kStripWidth, 64); }

void GradientPreviewView::setGradient(std::optional<qic::ColorGradient> gradient) {
    m_gradient = std::move(gradient);
    update();
}

void GradientPreviewView::paintEvent(QPaintEvent*) {
    if (!m_gradient) {
        return;
    }
    QPainter p(this);
    drawCheckerboard(p, rect());
    const double dpr = devicePixelRatioF();
    const int w = std::max(1, static_cast<int>(std::ceil(width() * dpr)));
    const int h = std::max(1, static_cast<int>(std::ceil(height() * dpr)));
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    const cg::ColorSpace space = cg::ColorSpace::sRGB();
    const auto context = cg::BitmapContext::make(
        {reinterpret_cast<std::byte*>(image.bits()), static_cast<std::size_t>(image.sizeInBytes())},
        static_cast<std::size_t>(w), static_cast<std::size_t>(h), 8, static_cast<std::size_t>(image.bytesPerLine()),
        space, static_cast<std::uint32_t>(cg::AlphaInfo::premultipliedLast));
    if (!context) {
        return;
    }
    m_gradient->draw(*context, cg::Rect(0, 0, w, h), 90, space);
    image.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), image);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- controller

GradientDesignerWindowController::GradientDesignerWindowController()
    : SharedWindowController(std::string(identifier)),
      choosePictureFile([this]() -> std::optional<std::filesystem::path> {
          const QString file = QFileDialog::getOpenFileName(isWindowLoaded() ? &window() : nullptr,
                                                            QObject::tr("Choose Image"), {}, pictureFileFilter());
          if (file.isEmpty()) {
              return std::nullopt;
          }
          return std::filesystem::path(file.toStdString());
      }),
      presentError(
          [](std::exception_ptr error) { ImageAppDocumentController::shared().presentError(error, nullptr); }) {}

GradientDesignerWindowController::~GradientDesignerWindowController() {
    if (m_ui.gradientEditor) {
        m_ui.gradientEditor->setDelegate(nullptr);
    }
}

GradientDesignerWindowController& GradientDesignerWindowController::shared() {
    // Kept for the life of the process, like the other shared windows.
    static auto* controller = new GradientDesignerWindowController;
    return *controller;
}

std::unique_ptr<QWidget> GradientDesignerWindowController::loadWindow() {
    auto window = std::make_unique<GradientDesignerWindow>(
        [this](const std::filesystem::path& file) { return takePictureFile(file); });
    window->setWindowTitle(
        QString::fromStdString(fnd::localizedString("Gradient Designer", "Gradient designer window title")));

    m_ui.originalImageView = new QLabel(window.get());
    m_ui.originalImageView->setObjectName("originalImageView");
    m_ui.originalImageView->setFixedSize(kOriginalSide, kOriginalSide);
    m_ui.originalImageView->setAlignment(Qt::AlignCenter);
    m_ui.originalImageView->setFrameShape(QFrame::StyledPanel);
    m_ui.originalImageView->setToolTip(QObject::tr("Drop a picture here or choose one"));

    m_ui.originalGradientView = new QLabel(window.get());
    m_ui.originalGradientView->setObjectName("originalGradientView");
    m_ui.originalGradientView->setFixedSize(kStripWidth, kOriginalSide);
    m_ui.originalGradientView->setFrameShape(QFrame::StyledPanel);
    m_ui.originalGradientView->setToolTip(QObject::tr("The picture's colours, averaged row by row"));

    m_ui.gradientPreviewView = new GradientPreviewView(window.get());
    m_ui.gradientPreviewView->setObjectName("gradientPreviewView");
    m_ui.gradientPreviewView->setFixedSize(kStripWidth, kOriginalSide);

    m_ui.gradientEditor = new qik::ui::ColorGradientEditor(window.get());
    m_ui.gradientEditor->setObjectName("gradientEditor");

    m_ui.chooseImageButton = new QPushButton(QObject::tr("Choose Image…"), window.get());
    m_ui.chooseImageButton->setObjectName("chooseImageButton");
    QObject::connect(m_ui.chooseImageButton, &QPushButton::clicked, [this] { chooseImage(); });
    m_ui.autoRefineButton = new QPushButton(QObject::tr("Auto Refine"), window.get());
    m_ui.autoRefineButton->setObjectName("autoRefineButton");
    QObject::connect(m_ui.autoRefineButton, &QPushButton::clicked, [this] { autoRefine(); });

    auto* layout = new QVBoxLayout(window.get());
    auto* views = new QHBoxLayout;
    views->addWidget(m_ui.originalImageView);
    views->addWidget(m_ui.originalGradientView);
    views->addWidget(m_ui.gradientPreviewView);
    views->addStretch();
    layout->addLayout(views);
    layout->addWidget(m_ui.gradientEditor);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ui.chooseImageButton);
    buttons->addStretch();
    buttons->addWidget(m_ui.autoRefineButton);
    layout->addLayout(buttons);
    return window;
}

void GradientDesignerWindowController::windowDidLoad() {
    m_ui.gradientEditor->setDelegate(this);
    m_ui.gradientEditor->setGradient(m_gradient);
    m_ui.gradientPreviewView->setGradient(m_gradient);
}

void GradientDesignerWindowController::setGradient(const qic::ColorGradient& gradient) {
    m_gradient = gradient;
    if (m_ui.gradientEditor) {
        m_ui.gradientEditor->setGradient(m_gradient);
    }
    if (m_ui.gradientPreviewView) {
        m_ui.gradientPreviewView->setGradient(m_gradient);
    }
}

void GradientDesignerWindowController::colorGradientEditorDidChange(qik::ui::ColorGradientEditor& editor) {
    if (!(editor.gradient() == m_gradient)) {
        setGradient(editor.gradient());
    }
}

void GradientDesignerWindowController::autoRefine() {
    if (!m_originalGradientBuffer) {
        presentError(std::make_exception_ptr(makeDocumentError(ErrorConstants::internalInconsistency)));
        return;
    }
    std::optional<qic::ColorGradient> next;
    try {
        next = gradientDesign::refined(m_gradient, *m_originalGradientBuffer);
    } catch (...) {
        presentError(std::current_exception());
        return;
    }
    if (next) {
        setGradient(*next);
    }
}

void GradientDesignerWindowController::chooseImage() {
    if (const auto file = choosePictureFile ? choosePictureFile() : std::nullopt) {
        takePictureFile(*file);
    }
}

bool GradientDesignerWindowController::takePictureFile(const std::filesystem::path& file) {
    try {
        const auto picture = gradientDesign::readPicture(file);
        auto strip = gradientDesign::averagedStrip(picture);
        m_originalGradientBuffer = std::move(strip);
        showOriginal(picture);
        return true;
    } catch (...) {
        presentError(std::current_exception());
        return false;
    }
}

void GradientDesignerWindowController::showOriginal(const qic::PixelBuffer<qic::PixelARGB8>& picture) {
    if (!m_ui.originalImageView || !m_ui.originalGradientView) {
        return;
    }
    m_ui.originalImageView->setPixmap(QPixmap::fromImage(shownPicture(picture, kOriginalSide - 4)));
    // The strip stretched into its view, one band per row: the bottom row is location 0, as in
    // the preview.
    m_ui.originalGradientView->setPixmap(QPixmap::fromImage(
        qImageOfStrip(*m_originalGradientBuffer)
            .scaled(m_ui.originalGradientView->contentsRect().size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

} // namespace corvalo
