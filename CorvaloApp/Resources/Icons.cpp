#include "CorvaloApp/Resources/Icons.hpp"

#include "CorvaloApp/Resources/IconDrawing.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <map>
#include <memory>
#include <span>

// The resources of a static library are registered by hand, from outside any namespace.
static void registerIconResources() { Q_INIT_RESOURCE(Icons); }

namespace corvalo {
namespace {

// Tools' pictures are kept as pixels at two per point, as the toolbar and palettes expect.
constexpr fnd::LogCategory iconsLog{"com.quorvin-it.Corvalo", "Icons"};

constexpr int toolIconPoints = 24;
constexpr double toolIconScale = 2;
// The tools' line colour: the framework's pictures are dark grey, and the toolbar and
// palettes recolour them for dark palettes and selection.
const QColor toolIconColor(60, 60, 60);

QString iconResourcePath(const char* folder, std::string_view name) {
    return QStringLiteral(":/icons/%1/%2.svg").arg(QLatin1String(folder), QString::fromUtf8(name.data(), name.size()));
}

class DrawnIconEngine final : public QIconEngine {
public:
    DrawnIconEngine(const IconDrawing& drawing, QString path) : m_drawing(drawing), m_path(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override {
        const QPalette palette = QGuiApplication::palette();
        QColor color = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                     mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::ButtonText);
        m_drawing.draw(*painter, QRectF(rect), color);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const qreal s = scale > 0 ? scale : 1;
        QPixmap pixmap(
            QSize(static_cast<int>(std::ceil(size.width() * s)), static_cast<int>(std::ceil(size.height() * s))));
        pixmap.setDevicePixelRatio(s);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    [[nodiscard]] QIconEngine* clone() const override { return new DrawnIconEngine(m_drawing, m_path); }
    [[nodiscard]] QString key() const override { return QStringLiteral("DrawnIconEngine"); }
    QString iconName() override { return m_path; }
    bool isNull() override { return false; }

private:
    // Read once and kept for the program's run (iconDrawing's cache).
    const IconDrawing& m_drawing;
    QString m_path;
};

std::optional<cg::Image> drawnToolIcon(std::string_view iconName) {
    const IconDrawing* drawing = iconDrawing(toolIconPath(iconName));
    QImage image;
    if (drawing) {
        const int side = static_cast<int>(toolIconPoints * toolIconScale);
        image = QImage(side, side, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing->draw(painter, QRectF(0, 0, side, side), toolIconColor);
    } else {
        image = qik::ui::toolIconImage(iconName, toolIconScale).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    const std::span bytes(reinterpret_cast<const std::byte*>(image.constBits()),
                          static_cast<std::size_t>(image.sizeInBytes()));
    return cg::Image::make(static_cast<std::size_t>(image.width()), static_cast<std::size_t>(image.height()), 8, 32,
                           static_cast<std::size_t>(image.bytesPerLine()), cg::ColorSpace::sRGB(), 1,
                           cg::ImageData::copying(bytes), true, cg::RenderingIntent::defaultIntent);
}

} // namespace

QString toolIconPath(std::string_view iconName) { return iconResourcePath("tools", iconName); }

QString commandIconPath(std::string_view commandId) { return iconResourcePath("commands", commandId); }

const IconDrawing* iconDrawing(const QString& path) {
    // Drawings live as long as the program, so icons may hold them by reference.
    static std::map<QString, std::unique_ptr<IconDrawing>> drawings;
    [[maybe_unused]] static const bool registered = [] {
        registerIconResources();
        return true;
    }();
    if (const auto it = drawings.find(path); it != drawings.end()) {
        return it->second.get();
    }
    std::unique_ptr<IconDrawing> drawing;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        auto read = IconDrawing::read(file.readAll());
        if (read) {
            drawing = std::make_unique<IconDrawing>(std::move(*read));
        } else {
            iconsLog.log([&] { return "icon " + path.toStdString() + ": " + read.error().toStdString(); });
        }
    }
    return drawings.emplace(path, std::move(drawing)).first->second.get();
}

std::optional<QString> commandThemeIconName(std::string_view commandId) {
    static const std::map<std::string_view, const char*> names{
        {"newDocument", "document-new"},
        {"openDocument", "document-open"},
        {"saveDocument", "document-save"},
        {"saveDocumentAs", "document-save-as"},
        {"undo", "edit-undo"},
        {"redo", "edit-redo"},
        {"cut", "edit-cut"},
        {"copy", "edit-copy"},
        {"paste", "edit-paste"},
        {"delete", "edit-delete"},
        {"zoomIn", "zoom-in"},
        {"zoomOut", "zoom-out"},
        {"zoomToFit", "zoom-fit-best"},
        {"zoom1To1", "zoom-original"},
    };
    const auto it = names.find(commandId);
    if (it == names.end()) {
        return std::nullopt;
    }
    return QString::fromLatin1(it->second);
}

QIcon drawnIcon(const QString& path) {
    const IconDrawing* drawing = iconDrawing(path);
    return drawing ? QIcon(new DrawnIconEngine(*drawing, path)) : QIcon();
}

QIcon commandIcon(std::string_view commandId) {
    QIcon own = drawnIcon(commandIconPath(commandId));
    if (const auto theme = commandThemeIconName(commandId)) {
        return QIcon::fromTheme(*theme, own);
    }
    return own;
}

void installToolIcons() { qik::Tool::setIconProvider(drawnToolIcon); }

} // namespace corvalo
