// The program's icons: the drawing reader against path data and documents whose outlines
// and pixels are known, every icon file compiled in reads and draws, one file per tool kind
// and toolbar command, and the real window's toolbar and tool selector show those pictures
// instead of the generic lettered tiles.
#include "CorvaloApp/Commands/Command.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/ToolFamilies.hpp"
#include "CorvaloApp/Resources/IconDrawing.hpp"
#include "CorvaloApp/Resources/Icons.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesTool.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerTool.hpp"
#include "QuorvinImageKit/FilterTools/FilterTool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <set>
#include <string>

namespace corvalo::test {
namespace {

QImage drawnIconImage(const IconDrawing& drawing, QSize size, QColor color = Qt::black) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.draw(painter, QRectF(QPointF(0, 0), size), color);
    return image;
}

int iconInkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return inked;
}

// The mean difference of two pictures of one size, over every channel of every pixel.
double iconMeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size() || x.isNull()) {
        return 255;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

QString iconDocument(const char* body, const char* root = R"svg(viewBox="0 0 24 24")svg") {
    return QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" %1>%2</svg>)svg")
        .arg(QLatin1String(root), QLatin1String(body));
}

// ---- Path data

struct IconPathCase {
    const char* data;
    QRectF bounds;
};

TEST(IconDrawingTest, PathDataMakesTheOutlineItDescribes) {
    const IconPathCase cases[] = {
        {"M4 4h16v16H4z", {4, 4, 16, 16}},
        // Pairs after a move are lines, relative after a relative move.
        {"m4 4 16 0 0 16", {4, 4, 16, 16}},
        // Numbers run together: a sign or a second point starts the next one.
        {"M1.5.5L.5-1e1", {0.5, -10, 1, 10.5}},
        // Sweep 1 turns the way the angles grow with y downwards: over the top from the left.
        {"M2 12A10 10 0 0 1 22 12", {2, 2, 20, 10}},
        {"M2 12A10 10 0 0 0 22 12", {2, 12, 20, 10}},
        {"M2 12a10 10 0 0 1 20 0", {2, 2, 20, 10}},
        // Radii too small for the ends grow until they reach.
        {"M0 0A1 1 0 0 1 10 0", {0, -5, 10, 5}},
        // The smooth cubic reflects the previous second control point, the smooth quadratic its control.
        {"M0 0C0 10 10 10 10 0S20 -10 20 0", {0, -7.5, 20, 15}},
        {"M0 0Q10 10 20 0T40 0", {0, -5, 40, 10}},
        {"M0 0Q10 10 20 0t20 0", {0, -5, 40, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto path = readPathData(QString::fromLatin1(c.data));
        ASSERT_TRUE(path.has_value()) << path.error().toStdString();
        const QRectF got = path->boundingRect();
        EXPECT_NEAR(got.left(), c.bounds.left(), 0.05);
        EXPECT_NEAR(got.top(), c.bounds.top(), 0.05);
        EXPECT_NEAR(got.width(), c.bounds.width(), 0.05);
        EXPECT_NEAR(got.height(), c.bounds.height(), 0.05);
    }
}

TEST(IconDrawingTest, MalformedPathDataIsRefusedWithItsPlace) {
    for (const char* data :
         {"M4", "M4 4 L", "X4 4", "M4 4 h", "4 4", "M4 4 A1 1 0 2 0 5 5", "M4 4 Z 5", "M4 4 L5 5 #"}) {
        SCOPED_TRACE(data);
        const auto path = readPathData(QString::fromLatin1(data));
        ASSERT_FALSE(path.has_value());
        EXPECT_FALSE(path.error().isEmpty());
    }
}

// ---- Documents

struct IconRefusedCase {
    QString document;
    const char* says;
};

TEST(IconDrawingTest, WhatTheReaderCannotDrawIsRefusedNotDrawnWrong) {
    const IconRefusedCase cases[] = {
        {iconDocument("<text>A</text>"), "unsupported element <text>"},
        {iconDocument(R"svg(<path d="M0 0h4" transform="rotate(45)"/>)svg"), "unsupported attribute transform"},
        {iconDocument(R"svg(<g style="fill:red"><path d="M0 0h4"/></g>)svg"), "unsupported attribute style"},
        {iconDocument(R"svg(<path d="M0 0h4" stroke="url(#g)"/>)svg"), "no colour"},
        {iconDocument(R"svg(<rect width="x" height="4"/>)svg"), "no number"},
        {iconDocument(R"svg(<circle cx="4" cy="4"/>)svg"), "no r"},
        {iconDocument(R"svg(<path d="M0 0h4" stroke-linecap="pointy"/>)svg"), "no line cap"},
        {iconDocument(R"svg(<path d="M0 0h4" stroke-dasharray="2 -1"/>)svg"), "no dash lengths"},
        {iconDocument("", ""), "viewBox"},
        {iconDocument("", R"svg(viewBox="0 0 0 24")svg"), "viewBox"},
        {QStringLiteral("<html/>"), "no SVG drawing"},
        {QStringLiteral("<svg viewBox=\"0 0 24 24\"><path d=\"M0 0\">"), "not well-formed"},
        {QString(), "not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        const auto drawing = IconDrawing::read(c.document.toUtf8());
        ASSERT_FALSE(drawing.has_value());
        EXPECT_TRUE(drawing.error().contains(QLatin1String(c.says))) << drawing.error().toStdString();
    }
}

TEST(IconDrawingTest, ShapesDrawInTheCallersColourOrTheirOwnScaledFromTheViewBox) {
    struct Case {
        const char* body;
        const char* root;
        QPoint at;
        QColor expected;
    };
    const Case cases[] = {
        // currentColor is the caller's; a plain colour stays itself; the viewBox maps to the target.
        {R"svg(<rect width="10" height="10" fill="currentColor"/>)svg",
         R"svg(viewBox="0 0 10 10")svg",
         {10, 10},
         Qt::red},
        {R"svg(<rect width="10" height="10" fill="#00ff00"/>)svg", R"svg(viewBox="0 0 10 10")svg", {10, 10}, Qt::green},
        {R"svg(<rect x="5" y="5" width="10" height="10" fill="currentColor"/>)svg",
         R"svg(viewBox="5 5 10 10")svg",
         {1, 18},
         Qt::red},
        // Fill is black unless told otherwise, and inherited from the group.
        {R"svg(<rect width="10" height="10"/>)svg", R"svg(viewBox="0 0 10 10")svg", {10, 10}, Qt::black},
        {R"svg(<g fill="#0000ff"><circle cx="5" cy="5" r="5"/></g>)svg",
         R"svg(viewBox="0 0 10 10")svg",
         {10, 10},
         Qt::blue},
        {R"svg(<g fill="none"><circle cx="5" cy="5" r="5"/></g>)svg",
         R"svg(viewBox="0 0 10 10")svg",
         {10, 10},
         Qt::transparent},
        // A stroke of its width in drawing units: 2 units of 10 are 4 pixels of 20.
        {R"svg(<line x1="0" y1="5" x2="10" y2="5" stroke="currentColor" stroke-width="2"/>)svg",
         R"svg(viewBox="0 0 10 10")svg",
         {10, 8},
         Qt::red},
        {R"svg(<line x1="0" y1="5" x2="10" y2="5" stroke="currentColor" stroke-width="2"/>)svg",
         R"svg(viewBox="0 0 10 10")svg",
         {10, 4},
         Qt::transparent},
        // Even-odd fills leave the inner square empty.
        {R"svg(<path d="M0 0h10v10H0zM3 3h4v4H3z" fill-rule="evenodd"/>)svg",
         R"svg(viewBox="0 0 10 10")svg",
         {10, 10},
         Qt::transparent},
        {R"svg(<path d="M0 0h10v10H0zM3 3h4v4H3z"/>)svg", R"svg(viewBox="0 0 10 10")svg", {10, 10}, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto drawing = IconDrawing::read(iconDocument(c.body, c.root).toUtf8());
        ASSERT_TRUE(drawing.has_value()) << drawing.error().toStdString();
        const QImage image = drawnIconImage(*drawing, {20, 20}, Qt::red).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.pixelColor(c.at), c.expected) << image.pixelColor(c.at).name(QColor::HexArgb).toStdString();
    }
}

TEST(IconDrawingTest, ADashedLineLeavesGapsOfItsLengths) {
    const auto drawing = IconDrawing::read(
        iconDocument(
            R"svg(<line x1="0" y1="5" x2="20" y2="5" stroke="#000" stroke-width="2" stroke-dasharray="4 4"/>)svg",
            R"svg(viewBox="0 0 20 10")svg")
            .toUtf8());
    ASSERT_TRUE(drawing.has_value()) << drawing.error().toStdString();
    const QImage image = drawnIconImage(*drawing, {20, 10});
    // Dashes over 0–4, 8–12, 16–20; gaps between.
    for (const int x : {1, 2, 9, 10, 17, 18}) {
        EXPECT_GT(qAlpha(image.pixel(x, 5)), 200) << x;
    }
    for (const int x : {5, 6, 13, 14}) {
        EXPECT_EQ(qAlpha(image.pixel(x, 5)), 0) << x;
    }
}

// ---- The program's files

TEST(ProgramIconsTest, EveryIconFileReadsAndDrawsInItsOneStyle) {
    int files = 0;
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++files;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto drawing = IconDrawing::read(file.readAll());
        ASSERT_TRUE(drawing.has_value()) << drawing.error().toStdString();
        EXPECT_EQ(drawing->viewBox(), QRectF(0, 0, 24, 24));
        // Lines in the caller's colour, so the icon follows the palette.
        bool followsColor = false;
        for (const auto& shape : drawing->shapes()) {
            followsColor = followsColor || shape.stroke.kind == IconDrawing::Paint::Kind::current ||
                           shape.fill.kind == IconDrawing::Paint::Kind::current;
            EXPECT_NE(shape.stroke.kind, IconDrawing::Paint::Kind::color);
        }
        EXPECT_TRUE(followsColor);
        EXPECT_GT(iconInkedPixels(drawnIconImage(*drawing, {48, 48})), 40);
    }
    EXPECT_GT(files, 0) << "no icons compiled in";
}

TEST(ProgramIconsTest, EveryToolKindAndToolbarCommandHasItsFile) {
    std::set<QString> expected;
    for (const auto& family : windowToolFamilies()) {
        for (const auto& kind : family.tools) {
            expected.insert(toolIconPath(kind.icon));
        }
    }
    // The tools of the filter, adjustment and fill settings groups, which come and go.
    for (const auto name :
         {qik::FilterTool::toolName, qik::AdjustmentLayerTool::toolName, qik::FillCanvasPropertiesTool::toolName}) {
        expected.insert(toolIconPath(name));
    }
    std::set<QString> listed;
    QDirIterator it(QStringLiteral(":/icons/tools"), {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext()) {
        listed.insert(it.next());
    }
    EXPECT_EQ(listed, expected);

    for (const char* id : {"addContentLayer", "newAdjustmentLayer", "toggleLayerInspector", "toggleToolsInspector"}) {
        EXPECT_TRUE(QFile::exists(commandIconPath(id))) << id;
    }
    // A command the desktop theme may draw still has its own picture where the theme has none.
    for (const char* id :
         {"openDocument", "saveDocument", "undo", "redo", "zoomIn", "zoomOut", "zoomToFit", "zoom1To1"}) {
        EXPECT_TRUE(commandThemeIconName(id).has_value()) << id;
        EXPECT_TRUE(QFile::exists(commandIconPath(id))) << id;
    }
}

// ---- The window

// What the framework's generic tile of a tool looks like in the same place: its lettered
// rounded square at 24 points, inset in a picture of `points`.
QImage genericToolTile(std::string_view toolName, int points) {
    QImage picture(points * 2, points * 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QImage tile = qik::ui::toolIconImage(toolName, 2);
    const double inset = (points - 24) / 2.0 * 2;
    painter.drawImage(QRectF(inset, inset, 48, 48), tile);
    return picture;
}

QImage iconPictureAt(const QIcon& icon, int points) {
    QImage picture(points * 2, points * 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    icon.paint(&painter, QRect(0, 0, points * 2, points * 2));
    return picture;
}

class ToolbarIconsTest : public AppTest {};

TEST_F(ToolbarIconsTest, EveryToolbarItemAndToolShowsItsOwnPictureNotALetteredTile) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    ui::test::settle();
    auto& tools = window.tools();

    // A picture with ink that is not the generic tile of the tool it shows.
    const auto expectOwnPicture = [](const QIcon& icon, std::string_view toolName, int points) {
        ASSERT_FALSE(icon.isNull());
        const QImage picture = iconPictureAt(icon, points);
        EXPECT_GT(iconInkedPixels(picture), 40);
        EXPECT_GT(iconMeanDifference(picture, genericToolTile(toolName, points)), 2.0);
    };

    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        auto& group = tools.toolGroup(static_cast<ToolGroupKind>(i));
        QToolButton* segment = tools.toolSelectorSegments()[static_cast<std::size_t>(i)];
        ASSERT_NE(segment, nullptr);
        SCOPED_TRACE(std::string(group.name()));
        EXPECT_EQ(segment->toolButtonStyle(), Qt::ToolButtonIconOnly);
        expectOwnPicture(segment->icon(), group.selectedTool().name(), 24);
        ASSERT_NE(segment->menu(), nullptr);
        const auto items = segment->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(group.tools().size()));
        for (qsizetype t = 0; t < items.size(); ++t) {
            SCOPED_TRACE(std::string(group.tools()[static_cast<std::size_t>(t)]->name()));
            expectOwnPicture(items[t]->icon(), group.tools()[static_cast<std::size_t>(t)]->name(), 24);
        }
        // The tools not built yet as well as the built ones: every tool of the group.
        for (const auto& tool : group.tools()) {
            ASSERT_TRUE(tool->icon().has_value()) << tool->name();
            const QImage own = qik::ui::toQImage(*tool->icon());
            EXPECT_GT(iconMeanDifference(own, qik::ui::toolIconImage(tool->name(), 2)), 2.0) << tool->name();
        }
    }

    // The group buttons show their selected tool's picture.
    for (const auto& description : toolGroupDescriptions()) {
        QToolButton* button = tools.toolbarButton(description.name);
        if (!button) {
            continue;
        }
        SCOPED_TRACE(std::string(description.name));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        expectOwnPicture(button->icon(), tools.toolGroup(description.kind).selectedTool().name(), 24);
    }

    // The commands' items show the program's pictures, their titles as tooltips.
    for (const char* id : {"addContentLayer", "newAdjustmentLayer", "toggleLayerInspector", "toggleToolsInspector"}) {
        SCOPED_TRACE(id);
        QAction* item = window.toolbar().action(id);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->icon().isNull());
        EXPECT_EQ(item->icon().name(), commandIconPath(id));
        EXPECT_GT(iconInkedPixels(iconPictureAt(item->icon(), 24)), 40);
        EXPECT_FALSE(item->toolTip().isEmpty());
    }
    // Every button of the bar shows a picture, and only that.
    for (const QToolButton* button : window.toolbar().bar()->findChildren<QToolButton*>()) {
        if (button->objectName().startsWith(QLatin1String("qt_")) || !button->isVisibleTo(window.toolbar().bar())) {
            continue;
        }
        SCOPED_TRACE(button->objectName().toStdString() + " " + button->text().toStdString());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
}

TEST_F(ToolbarIconsTest, MenuCommandsWithAFreedesktopNameShowTheThemesPictureOrTheProgramsOwn) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    for (const char* id :
         {"openDocument", "saveDocument", "undo", "redo", "zoomIn", "zoomOut", "zoomToFit", "zoom1To1"}) {
        SCOPED_TRACE(id);
        auto* item = window.window()->menuBar()->findChild<QAction*>(id);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->icon().isNull());
        const QString name = item->icon().name();
        EXPECT_TRUE(name == commandThemeIconName(id) || name == commandIconPath(id)) << name.toStdString();
        EXPECT_GT(iconInkedPixels(iconPictureAt(item->icon(), 16)), 10);
    }
    // A command without a picture shows none.
    auto* item = window.window()->menuBar()->findChild<QAction*>("duplicate");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->icon().isNull());
}

TEST_F(ToolbarIconsTest, TheProgramsPicturesFollowThePalettesTextColour) {
    const QIcon icon = drawnIcon(commandIconPath("toggleLayerInspector"));
    ASSERT_FALSE(icon.isNull());
    const QPalette before = QGuiApplication::palette();
    for (const QColor text : {QColor(Qt::black), QColor(Qt::white)}) {
        QPalette palette = before;
        palette.setColor(QPalette::ButtonText, text);
        QGuiApplication::setPalette(palette);
        const QImage picture = iconPictureAt(icon, 24).convertToFormat(QImage::Format_ARGB32);
        int matching = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                matching += c.alpha() == 255 && c.rgb() == text.rgb() ? 1 : 0;
            }
        }
        EXPECT_GT(matching, 40) << text.name().toStdString();
    }
    QGuiApplication::setPalette(before);
}

} // namespace
} // namespace corvalo::test
