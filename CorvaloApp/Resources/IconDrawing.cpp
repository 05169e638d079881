#include "CorvaloApp/Resources/IconDrawing.hpp"

#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace corvalo {
namespace {

using IconError = std::unexpected<QString>;

// Reads the numbers and flags of path data one at a time.
class SvgNumberScanner {
public:
    explicit SvgNumberScanner(QStringView data) : m_data(data) {}

    void skipSeparators() {
        while (m_at < m_data.size() && (m_data[m_at].isSpace() || m_data[m_at] == u',')) {
            ++m_at;
        }
    }
    [[nodiscard]] bool atEnd() {
        skipSeparators();
        return m_at >= m_data.size();
    }
    // Whether what follows is a number (a command letter is not).
    [[nodiscard]] bool atNumber() {
        skipSeparators();
        if (m_at >= m_data.size()) {
            return false;
        }
        const QChar c = m_data[m_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    [[nodiscard]] std::optional<QChar> command() {
        skipSeparators();
        if (m_at >= m_data.size() || !m_data[m_at].isLetter()) {
            return std::nullopt;
        }
        return m_data[m_at++];
    }
    [[nodiscard]] std::optional<double> number() {
        skipSeparators();
        const qsizetype start = m_at;
        auto digits = [this] {
            const qsizetype from = m_at;
            while (m_at < m_data.size() && m_data[m_at].isDigit()) {
                ++m_at;
            }
            return m_at > from;
        };
        if (m_at < m_data.size() && (m_data[m_at] == u'-' || m_data[m_at] == u'+')) {
            ++m_at;
        }
        bool any = digits();
        if (m_at < m_data.size() && m_data[m_at] == u'.') {
            ++m_at;
            any = digits() || any;
        }
        if (!any) {
            m_at = start;
            return std::nullopt;
        }
        if (m_at < m_data.size() && (m_data[m_at] == u'e' || m_data[m_at] == u'E')) {
            const qsizetype mark = m_at++;
            if (m_at < m_data.size() && (m_data[m_at] == u'-' || m_data[m_at] == u'+')) {
                ++m_at;
            }
            if (!digits()) {
                m_at = mark;
            }
        }
        bool ok = false;
        const double value = m_data.sliced(start, m_at - start).toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            return std::nullopt;
        }
        return value;
    }
    // An arc's flag: one character, with or without a separator after it.
    [[nodiscard]] std::optional<bool> flag() {
        skipSeparators();
        if (m_at < m_data.size() && (m_data[m_at] == u'0' || m_data[m_at] == u'1')) {
            return m_data[m_at++] == u'1';
        }
        return std::nullopt;
    }
    [[nodiscard]] qsizetype position() const { return m_at; }

private:
    QStringView m_data;
    qsizetype m_at = 0;
};

double svgAngleBetween(QPointF u, QPointF v) {
    return std::atan2(u.x() * v.y() - u.y() * v.x(), u.x() * v.x() + u.y() * v.y());
}

// An elliptical arc from the current point, by the centre parameterisation of the SVG
// arc: a straight line where a radius is zero, nothing where the ends meet.
void appendSvgArc(QPainterPath& path, QPointF to, double rx, double ry, double rotationDegrees, bool large,
                  bool sweep) {
    const QPointF from = path.currentPosition();
    if (from == to) {
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const QPointF half = (from - to) / 2;
    const double x1 = c * half.x() + s * half.y();
    const double y1 = -s * half.x() + c * half.y();
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    const double coefficient = (large == sweep ? -1 : 1) * std::sqrt(std::max(0.0, numerator / denominator));
    const double cx1 = coefficient * rx * y1 / ry;
    const double cy1 = -coefficient * ry * x1 / rx;
    const QPointF centre(c * cx1 - s * cy1 + (from.x() + to.x()) / 2, s * cx1 + c * cy1 + (from.y() + to.y()) / 2);
    const QPointF u((x1 - cx1) / rx, (y1 - cy1) / ry);
    const QPointF v((-x1 - cx1) / rx, (-y1 - cy1) / ry);
    const double start = svgAngleBetween({1, 0}, u);
    double extent = svgAngleBetween(u, v);
    if (!sweep && extent > 0) {
        extent -= 2 * std::numbers::pi;
    } else if (sweep && extent < 0) {
        extent += 2 * std::numbers::pi;
    }
    // Qt's angles run counter-clockwise on screen, the arc's clockwise (y grows downwards).
    QPainterPath arc;
    arc.moveTo(rx * std::cos(start), ry * std::sin(start));
    arc.arcTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), -start * 180 / std::numbers::pi, -extent * 180 / std::numbers::pi);
    QTransform place;
    place.translate(centre.x(), centre.y());
    place.rotate(rotationDegrees);
    path.connectPath(place.map(arc));
    // The arc's own end, not its approximation's, is where the next command starts.
    path.lineTo(to);
}

QString malformedPathData(QStringView data, qsizetype at) {
    return QStringLiteral("malformedPathData path data at %1 of \"%2\"").arg(at).arg(data.toString());
}

} // namespace

std::expected<QPainterPath, QString> readPathData(QStringView data) {
    SvgNumberScanner scan(data);
    QPainterPath path;
    QPointF current;
    QPointF subpathStart;
    // The last control point, for the smooth curves that reflect it.
    QPointF lastControl;
    QChar previous;
    std::optional<QChar> command = scan.command();
    if (!command && !scan.atEnd()) {
        return IconError(malformedPathData(data, scan.position()));
    }
    while (command) {
        const QChar letter = *command;
        const bool relative = letter.isLower();
        const char op = static_cast<char>(letter.toUpper().toLatin1());
        auto point = [&](double x, double y) { return relative ? current + QPointF(x, y) : QPointF(x, y); };
        // Every command but Z takes its arguments one or more times over.
        bool first = true;
        do {
            auto n = [&scan] { return scan.number(); };
            switch (op) {
            case 'M':
            case 'L':
            case 'T': {
                const auto x = n();
                const auto y = n();
                if (!x || !y) {
                    return IconError(malformedPathData(data, scan.position()));
                }
                const QPointF to = point(*x, *y);
                if (op == 'M' && first) {
                    path.moveTo(to);
                    subpathStart = to;
                } else if (op == 'T') {
                    const bool quadratic = previous == u'Q' || previous == u'T';
                    const QPointF control = quadratic ? 2 * current - lastControl : current;
                    path.quadTo(control, to);
                    lastControl = control;
                } else {
                    path.lineTo(to);
                }
                current = to;
                break;
            }
            case 'H':
            case 'V': {
                const auto value = n();
                if (!value) {
                    return IconError(malformedPathData(data, scan.position()));
                }
                QPointF to = current;
                if (op == 'H') {
                    to.setX(relative ? current.x() + *value : *value);
                } else {
                    to.setY(relative ? current.y() + *value : *value);
                }
                path.lineTo(to);
                current = to;
                break;
            }
            case 'C':
            case 'S':
            case 'Q': {
                std::optional<QPointF> c1;
                if (op == 'C' || op == 'Q') {
                    const auto x = n();
                    const auto y = n();
                    if (!x || !y) {
                        return IconError(malformedPathData(data, scan.position()));
                    }
                    c1 = point(*x, *y);
                }
                std::optional<QPointF> c2;
                if (op != 'Q') {
                    const auto x = n();
                    const auto y = n();
                    if (!x || !y) {
                        return IconError(malformedPathData(data, scan.position()));
                    }
                    c2 = point(*x, *y);
                }
                const auto x = n();
                const auto y = n();
                if (!x || !y) {
                    return IconError(malformedPathData(data, scan.position()));
                }
                const QPointF to = point(*x, *y);
                if (op == 'Q') {
                    path.quadTo(*c1, to);
                    lastControl = *c1;
                } else {
                    if (op == 'S') {
                        const bool cubic = previous == u'C' || previous == u'S';
                        c1 = cubic ? 2 * current - lastControl : current;
                    }
                    path.cubicTo(*c1, *c2, to);
                    lastControl = *c2;
                }
                current = to;
                break;
            }
            case 'A': {
                const auto rx = n();
                const auto ry = n();
                const auto rotation = n();
                const auto large = scan.flag();
                const auto sweep = scan.flag();
                const auto x = n();
                const auto y = n();
                if (!rx || !ry || !rotation || !large || !sweep || !x || !y) {
                    return IconError(malformedPathData(data, scan.position()));
                }
                const QPointF to = point(*x, *y);
                appendSvgArc(path, to, *rx, *ry, *rotation, *large, *sweep);
                current = to;
                break;
            }
            case 'Z':
                path.closeSubpath();
                current = subpathStart;
                break;
            default:
                return IconError(
                    QStringLiteral("unknown path command '%1' in \"%2\"").arg(letter).arg(data.toString()));
            }
            // After a move, further pairs are lines; the smooth curves look at this.
            previous = QChar(op == 'M' ? 'L' : op);
            first = false;
        } while (op != 'Z' && scan.atNumber());
        command = scan.command();
        if (!command && !scan.atEnd()) {
            return IconError(malformedPathData(data, scan.position()));
        }
    }
    return path;
}

namespace {

struct SvgStyle {
    IconDrawing::Paint fill{IconDrawing::Paint::Kind::color, Qt::black};
    IconDrawing::Paint stroke;
    double strokeWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    Qt::FillRule fillRule = Qt::WindingFill;
    double opacity = 1;
    std::vector<double> dashes;
};

std::expected<double, QString> svgLength(QStringView value, QStringView name) {
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return IconError(QStringLiteral("%1=\"%2\" is no number").arg(name).arg(value.toString()));
    }
    return number;
}

std::expected<IconDrawing::Paint, QString> svgPaint(QStringView value) {
    const QString text = value.trimmed().toString();
    if (text == QLatin1String("none")) {
        return IconDrawing::Paint{};
    }
    if (text == QLatin1String("currentColor")) {
        return IconDrawing::Paint{IconDrawing::Paint::Kind::current, {}};
    }
    const QColor color(text);
    if (!color.isValid()) {
        return IconError(QStringLiteral("no colour \"%1\"").arg(text));
    }
    return IconDrawing::Paint{IconDrawing::Paint::Kind::color, color};
}

// The element's style over its parent's; an attribute the drawing does not know is an error.
std::expected<SvgStyle, QString> svgStyleOf(const QXmlStreamAttributes& attributes, SvgStyle style,
                                            std::initializer_list<QStringView> geometry) {
    for (const auto& attribute : attributes) {
        const QStringView name = attribute.qualifiedName();
        const QStringView value = attribute.value();
        if (name == u"fill" || name == u"stroke") {
            auto read = svgPaint(value);
            if (!read) {
                return IconError(read.error());
            }
            (name == u"fill" ? style.fill : style.stroke) = *read;
        } else if (name == u"stroke-width" || name == u"opacity") {
            auto read = svgLength(value, name);
            if (!read || *read < 0) {
                return IconError(read ? QStringLiteral("%1 is negative").arg(name) : read.error());
            }
            if (name == u"opacity") {
                style.opacity *= std::min(1.0, *read);
            } else {
                style.strokeWidth = *read;
            }
        } else if (name == u"stroke-linecap") {
            if (value == u"round") {
                style.cap = Qt::RoundCap;
            } else if (value == u"square") {
                style.cap = Qt::SquareCap;
            } else if (value == u"butt") {
                style.cap = Qt::FlatCap;
            } else {
                return IconError(QStringLiteral("no line cap \"%1\"").arg(value.toString()));
            }
        } else if (name == u"stroke-linejoin") {
            if (value == u"round") {
                style.join = Qt::RoundJoin;
            } else if (value == u"bevel") {
                style.join = Qt::BevelJoin;
            } else if (value == u"miter") {
                style.join = Qt::MiterJoin;
            } else {
                return IconError(QStringLiteral("no line join \"%1\"").arg(value.toString()));
            }
        } else if (name == u"stroke-dasharray") {
            style.dashes.clear();
            if (value.trimmed() != u"none") {
                SvgNumberScanner scan(value);
                while (!scan.atEnd()) {
                    const auto dash = scan.number();
                    if (!dash || *dash < 0) {
                        return IconError(QStringLiteral("no dash lengths \"%1\"").arg(value.toString()));
                    }
                    style.dashes.push_back(*dash);
                }
                // An odd list is repeated to make dash-gap pairs.
                if (style.dashes.size() % 2 == 1) {
                    const auto once = style.dashes;
                    style.dashes.insert(style.dashes.end(), once.begin(), once.end());
                }
                if (std::ranges::all_of(style.dashes, [](double d) { return d == 0; })) {
                    style.dashes.clear();
                }
            }
        } else if (name == u"fill-rule") {
            if (value == u"evenodd") {
                style.fillRule = Qt::OddEvenFill;
            } else if (value == u"nonzero") {
                style.fillRule = Qt::WindingFill;
            } else {
                return IconError(QStringLiteral("no fill rule \"%1\"").arg(value.toString()));
            }
        } else if (name == u"id" || name == u"color" || std::ranges::find(geometry, name) != geometry.end()) {
            // The element's own geometry is read by its shape; "color" is the caller's to choose.
        } else {
            return IconError(QStringLiteral("unsupported attribute %1").arg(name.toString()));
        }
    }
    return style;
}

// The shape's outline from its geometry attributes.
std::expected<QPainterPath, QString> svgOutlineOf(QStringView element, const QXmlStreamAttributes& attributes) {
    auto number = [&attributes](QStringView name, std::optional<double> fallback) -> std::expected<double, QString> {
        if (!attributes.hasAttribute(name.toString())) {
            if (fallback) {
                return *fallback;
            }
            return IconError(QStringLiteral("no %1").arg(name));
        }
        return svgLength(attributes.value(name.toString()), name);
    };
    QPainterPath path;
    if (element == u"path") {
        return readPathData(attributes.value(QLatin1String("d")));
    }
    if (element == u"line") {
        const auto x1 = number(u"x1", 0.0), y1 = number(u"y1", 0.0), x2 = number(u"x2", 0.0), y2 = number(u"y2", 0.0);
        for (const auto* v : {&x1, &y1, &x2, &y2}) {
            if (!*v) {
                return IconError(v->error());
            }
        }
        path.moveTo(*x1, *y1);
        path.lineTo(*x2, *y2);
        return path;
    }
    if (element == u"polyline" || element == u"polygon") {
        SvgNumberScanner scan(attributes.value(QLatin1String("points")));
        bool first = true;
        while (!scan.atEnd()) {
            const auto x = scan.number();
            const auto y = scan.number();
            if (!x || !y) {
                return IconError(
                    QStringLiteral("malformedPathData points \"%1\"").arg(attributes.value(QLatin1String("points"))));
            }
            if (first) {
                path.moveTo(*x, *y);
            } else {
                path.lineTo(*x, *y);
            }
            first = false;
        }
        if (element == u"polygon") {
            path.closeSubpath();
        }
        return path;
    }
    if (element == u"rect") {
        const auto x = number(u"x", 0.0), y = number(u"y", 0.0), w = number(u"width", std::nullopt),
                   h = number(u"height", std::nullopt);
        for (const auto* v : {&x, &y, &w, &h}) {
            if (!*v) {
                return IconError(v->error());
            }
        }
        // One corner radius given stands for both.
        const bool hasRx = attributes.hasAttribute(QLatin1String("rx"));
        const bool hasRy = attributes.hasAttribute(QLatin1String("ry"));
        const auto rx = number(u"rx", 0.0), ry = number(u"ry", 0.0);
        if (!rx || !ry) {
            return IconError(!rx ? rx.error() : ry.error());
        }
        const double radiusX = hasRx ? *rx : (hasRy ? *ry : 0);
        const double radiusY = hasRy ? *ry : radiusX;
        path.addRoundedRect(QRectF(*x, *y, *w, *h), std::min(radiusX, *w / 2), std::min(radiusY, *h / 2));
        return path;
    }
    if (element == u"circle" || element == u"ellipse") {
        const auto cx = number(u"cx", 0.0), cy = number(u"cy", 0.0);
        const bool circle = element == u"circle";
        const auto rx = number(circle ? u"r" : u"rx", std::nullopt);
        const auto ry = number(circle ? u"r" : u"ry", std::nullopt);
        for (const auto* v : {&cx, &cy, &rx, &ry}) {
            if (!*v) {
                return IconError(v->error());
            }
        }
        path.addEllipse(QPointF(*cx, *cy), *rx, *ry);
        return path;
    }
    return IconError(QStringLiteral("unsupported element <%1>").arg(element.toString()));
}

std::initializer_list<QStringView> svgGeometryAttributes(QStringView element) {
    static constexpr std::initializer_list<QStringView> path{u"d"};
    static constexpr std::initializer_list<QStringView> line{u"x1", u"y1", u"x2", u"y2"};
    static constexpr std::initializer_list<QStringView> points{u"points"};
    static constexpr std::initializer_list<QStringView> rect{u"x", u"y", u"width", u"height", u"rx", u"ry"};
    static constexpr std::initializer_list<QStringView> circle{u"cx", u"cy", u"r"};
    static constexpr std::initializer_list<QStringView> ellipse{u"cx", u"cy", u"rx", u"ry"};
    static constexpr std::initializer_list<QStringView> svg{u"xmlns", u"viewBox", u"width", u"height", u"version"};
    if (element == u"path") {
        return path;
    }
    if (element == u"line") {
        return line;
    }
    if (element == u"polyline" || element == u"polygon") {
        return points;
    }
    if (element == u"rect") {
        return rect;
    }
    if (element == u"circle") {
        return circle;
    }
    if (element == u"ellipse") {
        return ellipse;
    }
    if (element == u"svg") {
        return svg;
    }
    return {};
}

} // namespace

std::expected<IconDrawing, QString> IconDrawing::read(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    IconDrawing drawing;
    std::vector<SvgStyle> styles;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!styles.empty()) {
                styles.pop_back();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringView element = xml.name();
        if (element == u"title" || element == u"desc" || element == u"metadata") {
            xml.skipCurrentElement();
            continue;
        }
        if (!sawRoot) {
            if (element != u"svg") {
                return IconError(QStringLiteral("the document is no SVG drawing"));
            }
            sawRoot = true;
            const QStringList box = xml.attributes()
                                        .value(QLatin1String("viewBox"))
                                        .toString()
                                        .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
            bool ok = box.size() == 4;
            std::array<double, 4> values{};
            for (int i = 0; ok && i < 4; ++i) {
                values[static_cast<std::size_t>(i)] = box[i].toDouble(&ok);
            }
            if (!ok || values[2] <= 0 || values[3] <= 0) {
                return IconError(QStringLiteral("the drawing has no viewBox of four numbers"));
            }
            drawing.m_viewBox = QRectF(values[0], values[1], values[2], values[3]);
            auto style = svgStyleOf(xml.attributes(), SvgStyle{}, svgGeometryAttributes(element));
            if (!style) {
                return IconError(QStringLiteral("<svg>: ") + style.error());
            }
            styles.push_back(*style);
            continue;
        }
        if (styles.empty()) {
            return IconError(QStringLiteral("content after the drawing's end"));
        }
        auto style = svgStyleOf(xml.attributes(), styles.back(), svgGeometryAttributes(element));
        if (!style) {
            return IconError(QStringLiteral("<%1>: %2").arg(element.toString(), style.error()));
        }
        styles.push_back(*style);
        if (element == u"g") {
            continue;
        }
        auto outline = svgOutlineOf(element, xml.attributes());
        if (!outline) {
            return IconError(QStringLiteral("<%1>: %2").arg(element.toString(), outline.error()));
        }
        outline->setFillRule(style->fillRule);
        drawing.m_shapes.push_back(Shape{std::move(*outline), style->fill, style->stroke, style->strokeWidth,
                                         style->cap, style->join, style->opacity, style->dashes});
    }
    if (xml.hasError()) {
        return IconError(QStringLiteral("not well-formed XML: ") + xml.errorString());
    }
    if (!sawRoot) {
        return IconError(QStringLiteral("the document is no SVG drawing"));
    }
    return drawing;
}

void IconDrawing::draw(QPainter& painter, const QRectF& target, const QColor& color) const {
    if (m_viewBox.isEmpty() || target.isEmpty()) {
        return;
    }
    const double scale = std::min(target.width() / m_viewBox.width(), target.height() / m_viewBox.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center());
    painter.scale(scale, scale);
    painter.translate(-m_viewBox.center());
    const double opacity = painter.opacity();
    auto colorOf = [&color](const Paint& p) { return p.kind == Paint::Kind::current ? color : p.color; };
    for (const Shape& shape : m_shapes) {
        painter.setOpacity(opacity * shape.opacity);
        painter.setBrush(shape.fill.kind == Paint::Kind::none ? QBrush(Qt::NoBrush) : QBrush(colorOf(shape.fill)));
        if (shape.stroke.kind == Paint::Kind::none || shape.strokeWidth == 0) {
            painter.setPen(Qt::NoPen);
        } else {
            QPen pen(colorOf(shape.stroke), shape.strokeWidth, Qt::SolidLine, shape.cap, shape.join);
            if (!shape.dashes.empty()) {
                // Qt counts dashes in pen widths.
                QList<qreal> pattern;
                for (const double dash : shape.dashes) {
                    pattern.append(dash / shape.strokeWidth);
                }
                pen.setDashPattern(pattern);
            }
            painter.setPen(pen);
        }
        painter.drawPath(shape.path);
    }
    painter.restore();
}

} // namespace corvalo
