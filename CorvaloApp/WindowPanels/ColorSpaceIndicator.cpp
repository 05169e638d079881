#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"

#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <QDrag>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>
#include <memory>

namespace corvalo {

namespace {

// The promise of one profile: the space is fixed when the drag starts, so a page change
// during the drag cannot change what is written.
class ProfilePromise final : public qtk::ui::FilePromiseDelegate {
public:
    explicit ProfilePromise(cg::ColorSpace space) : m_space(std::move(space)) {}

    std::string promisedFileName() const override {
        return ColorSpaceIndicator::profileFileName(m_space).toStdString();
    }
    void writePromise(const std::filesystem::path& file) override {
        ColorSpaceIndicator::writeProfile(m_space, QString::fromStdString(file.string()));
    }
    QStringList writableTypes() const override { return {}; }
    QVariant pasteboardPropertyList(const QString&) const override { return {}; }
    QStringList promisedFileTypes() const override { return {ColorSpaceIndicator::profileFileType}; }

private:
    cg::ColorSpace m_space;
};

QIcon profileIcon() {
    const QMimeType type = QMimeDatabase().mimeTypeForName(ColorSpaceIndicator::profileFileType);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

// Three overlapping primaries, the sign of a colour space.
void paintPrimaries(QPainter& painter, const QRectF& bounds) {
    const double side = std::min(bounds.width(), bounds.height());
    const double r = side * 0.3;
    const QPointF c = bounds.center();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colors[] = {QColor(230, 40, 40, 200), QColor(40, 190, 60, 200), QColor(40, 90, 230, 200)};
    const QPointF offsets[] = {{0, -r * 0.6}, {-r * 0.55, r * 0.35}, {r * 0.55, r * 0.35}};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(colors[i]);
        painter.drawEllipse(c + offsets[i], r, r);
    }
}

// Drawn once and kept, then composited whole, so that the faded icon is the full one at
// half opacity.
const QImage& colorSpaceIcon() {
    static const QImage icon = [] {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintPrimaries(painter, QRectF(image.rect()));
        return image;
    }();
    return icon;
}

} // namespace

ColorSpaceIndicator::ColorSpaceIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    m_runDrag = [](QDrag& drag) { drag.exec(Qt::CopyAction); };
}

void ColorSpaceIndicator::setColorSpace(std::optional<cg::ColorSpace> space) {
    m_colorSpace = std::move(space);
    update();
}

double ColorSpaceIndicator::iconOpacity() const {
    return m_colorSpace && !(*m_colorSpace == cg::ColorSpace::deviceRGB()) ? 1.0 : 0.5;
}

QString ColorSpaceIndicator::profileFileName(const std::optional<cg::ColorSpace>& space) {
    if (space) {
        if (const auto name = qic::localizedName(*space); name && !name->empty()) {
            return QString::fromStdString(*name) + QStringLiteral(".icc");
        }
    }
    return QString::fromStdString(
               fnd::localizedString("Color Profile", "Default file name of a dragged color profile")) +
           QStringLiteral(".icc");
}

void ColorSpaceIndicator::writeProfile(const std::optional<cg::ColorSpace>& space, const QString& path) {
    const auto data = space ? space->iccData() : std::nullopt;
    if (!data) {
        throw RuntimeError();
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error("The profile could not be written to " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    const auto size = static_cast<qint64>(data->size());
    if (file.write(reinterpret_cast<const char*>(data->data()), size) != size || !file.flush()) {
        const std::string error = file.errorString().toStdString();
        file.close();
        file.remove();
        throw std::runtime_error("The profile could not be written to " + path.toStdString() + ": " + error);
    }
}

void ColorSpaceIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(iconOpacity());
    painter.drawImage(QRectF(rect()), colorSpaceIcon());
}

void ColorSpaceIndicator::mousePressEvent(QMouseEvent* event) {
    m_pressedAt.reset();
    if (event->button() != Qt::LeftButton || !m_colorSpace || !m_colorSpace->iccData() || !window()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->position().toPoint();
}

void ColorSpaceIndicator::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    if (std::abs(at.x() - m_pressedAt->x()) > dragThreshold || std::abs(at.y() - m_pressedAt->y()) > dragThreshold) {
        m_pressedAt.reset();
        startDrag();
    }
}

void ColorSpaceIndicator::mouseReleaseEvent(QMouseEvent*) { m_pressedAt.reset(); }

void ColorSpaceIndicator::startDrag() {
    if (!m_colorSpace || !m_colorSpace->iccData()) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(
        new qtk::ui::ExtendedFilePromisingPasteboardWriter(std::make_shared<ProfilePromise>(*m_colorSpace)));
    const QIcon icon = profileIcon();
    if (!icon.isNull()) {
        const QSize size(32, 32);
        drag->setPixmap(icon.pixmap(size));
        // Centred on the pointer.
        drag->setHotSpot(QPoint(size.width() / 2, size.height() / 2));
    }
    m_runDrag(*drag);
    drag->deleteLater();
}

} // namespace corvalo
