#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include "Platform/cg/BitmapContext.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace qik::ui {
namespace {

QImage canvas(QSizeF points, double scale) {
    const double s = scale > 0 ? scale : 1;
    QImage image(static_cast<int>(std::ceil(points.width() * s)), static_cast<int>(std::ceil(points.height() * s)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    return image;
}

QImage drawn(QSizeF points, double scale, const std::function<void(QPainter&)>& draw) {
    QImage image = canvas(points, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// A white-rimmed black stroke, legible on any canvas.
void outlined(QPainter& p, const QPainterPath& path, double width = 1.5) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QPainterPath arrowHead(QPointF tip, double angle, double size) {
    QPainterPath path;
    const QPointF a = tip - QPointF(std::cos(angle - 0.5) * size, std::sin(angle - 0.5) * size);
    const QPointF b = tip - QPointF(std::cos(angle + 0.5) * size, std::sin(angle + 0.5) * size);
    path.moveTo(a);
    path.lineTo(tip);
    path.lineTo(b);
    return path;
}

// A double-headed arrow through the centre of a 20-point square, at angle (radians, y down).
QImage resizeArrow(double angle, double scale) {
    return drawn({20, 20}, scale, [angle](QPainter& p) {
        const QPointF c(10, 10);
        const QPointF d(std::cos(angle) * 7, std::sin(angle) * 7);
        QPainterPath path;
        path.moveTo(c - d);
        path.lineTo(c + d);
        path.addPath(arrowHead(c + d, angle, 4));
        path.addPath(arrowHead(c - d, angle + std::numbers::pi, 4));
        outlined(p, path);
    });
}

// A quarter arc about the centre with an arrow head, turned to face the compass direction
// (0 = east, counter-clockwise, in degrees).
QImage rotateArrow(double degrees, double scale) {
    return drawn({20, 20}, scale, [degrees](QPainter& p) {
        p.translate(10, 10);
        p.rotate(-degrees);
        QPainterPath path;
        const QRectF circle(-6, -6, 12, 12);
        path.arcMoveTo(circle, -60);
        path.arcTo(circle, -60, 120);
        const QPointF end = path.currentPosition();
        path.addPath(arrowHead(end, std::numbers::pi / 2 + std::numbers::pi / 3 + std::numbers::pi, 3.5));
        outlined(p, path);
    });
}

QImage crosshair(double scale, bool closesPath) {
    return drawn({16, 16}, scale, [closesPath](QPainter& p) {
        QPainterPath path;
        path.moveTo(8, 1);
        path.lineTo(8, 6);
        path.moveTo(8, 10);
        path.lineTo(8, 15);
        path.moveTo(1, 8);
        path.lineTo(6, 8);
        path.moveTo(10, 8);
        path.lineTo(15, 8);
        outlined(p, path, 1);
        if (closesPath) {
            QPainterPath ring;
            ring.addEllipse(QPointF(12.5, 12.5), 2.5, 2.5);
            outlined(p, ring, 1);
        }
    });
}

QImage pointer(double scale, const std::function<void(QPainter&)>& badge) {
    return drawn({20, 20}, scale, [&badge](QPainter& p) {
        QPolygonF arrow;
        for (const QPointF& pt : {QPointF(4, 4), QPointF(4, 16), QPointF(7, 13), QPointF(9.5, 18), QPointF(11, 17.3),
                                  QPointF(8.7, 12.5), QPointF(12.5, 12.5)}) {
            arrow << pt;
        }
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
        if (badge) {
            badge(p);
        }
    });
}

QImage eyedropper(double scale, QColor fill) {
    return drawn({16, 16}, scale, [fill](QPainter& p) {
        QPainterPath body;
        body.moveTo(8, 8);
        body.lineTo(13, 3);
        QPainterPath tip;
        tip.moveTo(8, 8);
        tip.lineTo(3, 13);
        outlined(p, body, 3);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(fill);
        p.drawEllipse(QPointF(4.5, 11.5), 2.5, 2.5);
        outlined(p, tip, 1);
    });
}

} // namespace

QImage toQImage(const cg::Image& image) {
    const auto w = image.width();
    const auto h = image.height();
    QImage result(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGBA8888_Premultiplied);
    result.fill(Qt::transparent);
    auto* bits = reinterpret_cast<std::byte*>(result.bits());
    const auto context =
        cg::BitmapContext::make({bits, static_cast<std::size_t>(result.sizeInBytes())}, w, h, 8,
                                static_cast<std::size_t>(result.bytesPerLine()), cg::ColorSpace::sRGB(), 1);
    if (!context) {
        return {};
    }
    context->draw(image, {{0, 0}, {static_cast<double>(w), static_cast<double>(h)}});
    return result;
}

bool isDarkAppearance(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor artworkColor(ArtworkColor color, const QPalette& palette) {
    const bool dark = isDarkAppearance(palette);
    switch (color) {
    case ArtworkColor::toolTargetIndicatorRim:
        return dark ? QColor(72, 72, 76) : QColor(218, 218, 222);
    case ArtworkColor::thumbnailOutline:
        return dark ? QColor(0, 0, 0, 160) : QColor(0, 0, 0, 64);
    }
    return Qt::gray;
}

QImage artworkImage(Artwork artwork, double scale) {
    switch (artwork) {
    case Artwork::noTarget:
        // An empty frame crossed out: nothing to work on.
        return drawn({20, 20}, scale, [](QPainter& p) {
            p.setPen(QPen(QColor(128, 128, 128), 1.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(2.75, 2.75, 14.5, 14.5), 2, 2);
            p.setPen(QPen(QColor(128, 128, 128), 1.5));
            p.drawLine(QPointF(5, 15), QPointF(15, 5));
        });
    case Artwork::invalidTarget:
        // A red "no entry" disc.
        return drawn({18, 18}, scale, [](QPainter& p) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(QColor(220, 40, 40));
            p.drawEllipse(QRectF(1, 1, 16, 16));
            p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(5, 9), QPointF(13, 9));
        });
    case Artwork::lock:
        return drawn({10, 12}, scale, [](QPainter& p) {
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(2, 0.75, 6, 7), 0, 180 * 16);
            p.drawLine(QPointF(2, 4.25), QPointF(2, 6));
            p.drawLine(QPointF(8, 4.25), QPointF(8, 6));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(0.5, 5.5, 9, 6.5), 1.5, 1.5);
        });
    }
    return {};
}

std::optional<QImage> cursorImage(std::string_view name, double scale) {
    const double pi = std::numbers::pi;
    if (name == "MoveCursor") {
        return pointer(scale, [](QPainter& p) {
            QPainterPath cross;
            const QPointF c(15, 15);
            for (int i = 0; i < 4; ++i) {
                const double a = i * std::numbers::pi / 2;
                const QPointF tip = c + QPointF(std::cos(a) * 4.5, std::sin(a) * 4.5);
                cross.moveTo(c);
                cross.lineTo(tip);
                cross.addPath(arrowHead(tip, a, 2));
            }
            outlined(p, cross, 1);
        });
    }
    if (name == "PointSelectionCursor") {
        return pointer(scale, [](QPainter& p) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::black);
            p.drawRect(QRectF(13, 13, 5, 5));
        });
    }
    if (name == "CrosshairCursor" || name == "CrosshairClosePathCursor") {
        return crosshair(scale, name == "CrosshairClosePathCursor");
    }
    if (name == "ResizeNorthWestSouthEastCursor") {
        return resizeArrow(pi / 4, scale);
    }
    if (name == "ResizeNorthEastSouthWestCursor") {
        return resizeArrow(-pi / 4, scale);
    }
    static constexpr std::array<std::pair<std::string_view, double>, 8> rotations{{{"RotateCursorEast", 0},
                                                                                   {"RotateCursorNorthEast", 45},
                                                                                   {"RotateCursorNorth", 90},
                                                                                   {"RotateCursorNorthWest", 135},
                                                                                   {"RotateCursorWest", 180},
                                                                                   {"RotateCursorSouthWest", 225},
                                                                                   {"RotateCursorSouth", 270},
                                                                                   {"RotateCursorSouthEast", 315}}};
    for (const auto& [rotationName, degrees] : rotations) {
        if (name == rotationName) {
            return rotateArrow(degrees, scale);
        }
    }
    if (name == "BlackPointSelectionCursor") {
        return eyedropper(scale, Qt::black);
    }
    if (name == "GrayPointSelectionCursor") {
        return eyedropper(scale, QColor(128, 128, 128));
    }
    if (name == "WhitePointSelectionCursor") {
        return eyedropper(scale, Qt::white);
    }
    return std::nullopt;
}

QCursor makeCursor(const Cursor& cursor, double scale) {
    switch (cursor.shape) {
    case Cursor::Shape::arrow:
        return Qt::ArrowCursor;
    case Cursor::Shape::openHand:
        return Qt::OpenHandCursor;
    case Cursor::Shape::closedHand:
        return Qt::ClosedHandCursor;
    case Cursor::Shape::crosshair:
        return Qt::CrossCursor;
    case Cursor::Shape::pointingHand:
        return Qt::PointingHandCursor;
    case Cursor::Shape::iBeam:
        return Qt::IBeamCursor;
    case Cursor::Shape::resizeLeftRight:
        return Qt::SizeHorCursor;
    case Cursor::Shape::resizeUpDown:
        return Qt::SizeVerCursor;
    case Cursor::Shape::operationNotAllowed:
        return Qt::ForbiddenCursor;
    case Cursor::Shape::dragCopy:
        return Qt::DragCopyCursor;
    case Cursor::Shape::image:
        break;
    }
    const auto image = cursorImage(cursor.imageName, scale);
    if (!image) {
        return Qt::ArrowCursor;
    }
    return QCursor(QPixmap::fromImage(*image), static_cast<int>(cursor.hotSpot.x), static_cast<int>(cursor.hotSpot.y));
}

QImage toolIconImage(std::string_view toolName, double scale) {
    // Every tool's picture is a rounded tile with the initials of its name, until a tool
    // brings artwork of its own.
    return drawn({24, 24}, scale, [toolName](QPainter& p) {
        std::string_view stem = toolName;
        if (stem.size() > 4 && stem.ends_with("Tool")) {
            stem.remove_suffix(4);
        }
        QString initials;
        for (const char c : stem) {
            if (c >= 'A' && c <= 'Z' && initials.size() < 2) {
                initials += QChar(c);
            }
        }
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2.75, 2.75, 18.5, 18.5), 4, 4);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(60, 60, 60));
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, initials);
    });
}

QImage toolbarIcon(const std::optional<cg::Image>& icon, bool darkAppearance, double scale) {
    return drawn({32, 32}, scale, [&](QPainter& p) {
        if (!icon) {
            return;
        }
        const QImage picture = toQImage(*icon);
        // The icon's pixels are drawn at two per point.
        const QSizeF size(picture.width() / 2.0, picture.height() / 2.0);
        const QRectF at(QPointF((32 - size.width()) * 0.5, (32 - size.height()) * 0.5), size);
        if (darkAppearance) {
            p.fillRect(at, Qt::white);
            p.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
        }
        p.drawImage(at, picture);
    });
}

} // namespace qik::ui
