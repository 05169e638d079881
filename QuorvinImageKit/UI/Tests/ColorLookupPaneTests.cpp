// The Color Lookup pane: what it shows for tables and profiles, import, export, the icon's
// drag and the drop area, the promised file, and the cube preview's drawing and turning.
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupFilterViewController.hpp"
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupViews.hpp"
#include "QuorvinImageKit/UI/ColorLookup/LUTCubeView.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <QComboBox>
#include <QDrag>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using qik::ColorLookupFilter;
using qik::ColorLookupTable;
using qik::ui::ColorLookupFilterViewController;

// Rows run with red fastest and blue slowest, as the .cube format orders them. Red is written as 1
// - r, so the first two rows are "1 0 0" and "0 0 0", while green and blue pass through. The
// header lands before the size line and must bring its own newline.
std::string cubeText(std::string_view header = "") {
    std::string text = std::string(header) + "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r) {
                text += std::to_string(1 - r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
            }
        }
    }
    return text;
}

fnd::plist::Data bytesOf(std::string_view text) {
    return fnd::plist::Data(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The stream is a temporary, so it is flushed and closed before the path is returned and a reader
// finds the whole text. Binary mode keeps the bytes exact, which the byte-for-byte export check
// relies on.
std::filesystem::path writeFile(const std::string& name, std::string_view text) {
    const auto path = ui::test::temporaryRoot() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One "0 4095" line, then eight rows, the 2 x 2 x 2 nodes of the smallest cube. Red climbs from 0
// to 3500 in steps of 500, which stays below 4095 and makes each row distinct.
std::string lustreText() {
    std::string text = "0 4095\n";
    for (int i = 0; i < 8; ++i) {
        text += std::to_string(i * 500) + " 0 4095\n";
    }
    return text;
}

// googletest builds a new fixture for each test, so page, filter, pane and undo stack start fresh.
// The window stays unshown unless a test shows it.
class ColorLookupPaneTest : public ::testing::Test {
protected:
    // The undo stack is emptied after the page is sized and attached, so a later undo reverts what
    // the test did and not this setup. The closing update brings the widgets in line with the
    // still empty filter.
    void SetUp() override {
        page->setSize({100, 100});
        filter->setPage(page);
        page->undoManager()->removeAllActions();
        pane = std::make_shared<ColorLookupFilterViewController>(filter, "ColorLookupFilter");
        filter->addViewController(pane);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane->view());
        window.resize(360, 480);
        pane->update();
    }
    // A failed ASSERT leaves the test body early, so a message box may still be open here and is
    // closed before the window goes away.
    void TearDown() override {
        if (pane->ui().presentedMessage) {
            pane->ui().presentedMessage->close();
        }
    }
    // Pending events are handled first, then the pane rereads the filter. Tests call this between
    // changing the filter and checking widgets.
    void refresh() {
        ui::test::settle();
        pane->update();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<ColorLookupFilter> filter = ColorLookupFilter::make();
    QWidget window;
    std::shared_ptr<ColorLookupFilterViewController> pane;
};

TEST_F(ColorLookupPaneTest, ShowsTablesProfilesAndTheEmptyState) {
    // The checks use isHidden because the window is not shown in this test: isVisible would be
    // false for every widget in it, while isHidden tells whether the widget itself was hidden.
    EXPECT_FALSE(pane->ui().emptyLookupTableInfoPanel->isHidden());
    EXPECT_TRUE(pane->ui().lookupTableInfoPanel->isHidden());
    EXPECT_FALSE(pane->ui().exportButton->isEnabled());

    // A table without a title shows its file name, extension included.
    filter->setLookupTable(ColorLookupTable(bytesOf(cubeText("#Copyright: Q 2026\n")), "warm.cube"));
    refresh();
    EXPECT_TRUE(pane->ui().emptyLookupTableInfoPanel->isHidden());
    EXPECT_FALSE(pane->ui().lookupTableInfoPanel->isHidden());
    EXPECT_FALSE(pane->ui().lutCubePanel->isHidden());
    EXPECT_EQ(pane->ui().titleTextField->text(), "warm.cube");
    EXPECT_FALSE(pane->ui().copyrightTextField->isHidden());
    EXPECT_EQ(pane->ui().copyrightTextField->text(), "Q 2026");
    EXPECT_TRUE(pane->ui().exportButton->isEnabled());
    EXPECT_EQ(pane->ui().lutCubeView->vertices().surface.size(), 144u);
    EXPECT_FALSE(pane->ui().iconView->pixmap().isNull());
    // The order pop-ups follow the adjustment, their panels stay hidden.
    filter->setTableComponentOrder(ColorLookupFilter::ComponentOrder::bgr);
    refresh();
    EXPECT_EQ(pane->ui().tableOrderPopupButton->currentData().toInt(), 1);
    // Changing the table order must leave the data order alone, so this pop-up still holds 0 while
    // the other moved to 1.
    EXPECT_EQ(pane->ui().dataOrderPopupButton->currentData().toInt(), 0);
    EXPECT_TRUE(pane->ui().tableOrderPanel->isHidden());
    // Choosing an item sets the order through the adjustment.
    pane->ui().dataOrderPopupButton->setCurrentIndex(1);
    // Qt sends activated only when a user picks an item; setCurrentIndex alone does not, so the
    // signal is emitted by hand.
    Q_EMIT pane->ui().dataOrderPopupButton->activated(1);
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::bgr);

    // Neither title nor name: no title field, no copyright field.
    filter->setLookupTable(ColorLookupTable(bytesOf(cubeText()), std::nullopt, std::string(qik::cube3DLUTType)));
    refresh();
    EXPECT_TRUE(pane->ui().titleTextField->isHidden());
    EXPECT_TRUE(pane->ui().copyrightTextField->isHidden());

    // A profile alone: its name, no copyright, no cube, nothing to export.
    const auto profile = ColorLookupFilter::make();
    cmsHPROFILE abstract = cmsCreateBCHSWabstractProfile(9, 10, 0, 0, 0, 0, 0);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    // This description tag is where the title "Brighter" expected below comes from. cmsWriteTag
    // stores its own copy, so the MLU can be freed right after.
    cmsMLUsetASCII(mlu, cmsNoLanguage, cmsNoCountry, "Brighter");
    cmsWriteTag(abstract, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills a buffer of
    // that size. After that the bytes no longer depend on the profile handle.
    cmsSaveProfileToMem(abstract, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(abstract, bytes.data(), &size);
    cmsCloseProfile(abstract);
    qio::PSDDescriptor d;
    d.set(qio::PSDUnifiedStringValue::string("lookupType"),
          qio::PSDEnumerated{qio::PSDUnifiedStringValue::string("colorLookupType"),
                             qio::PSDUnifiedStringValue::string("abstractProfile")});
    d.set(qio::PSDUnifiedStringValue::string("profile"), bytes);
    // The block is the two bytes 0 and 1 followed by the serialized descriptor, and is handed over
    // under the key clrL.
    std::vector<std::uint8_t> block{0, 1};
    const auto body = d.data();
    block.insert(block.end(), body.begin(), body.end());
    // The earlier table is removed first, so whatever the pane shows next can only come from the
    // profile.
    filter->setLookupTable(std::nullopt);
    filter->readTaggedPSDData({{qio::PSDFourCharCode::literal("clrL"), block}});
    refresh();
    EXPECT_FALSE(pane->ui().lookupTableInfoPanel->isHidden());
    EXPECT_TRUE(pane->ui().lutCubePanel->isHidden());
    EXPECT_EQ(pane->ui().titleTextField->text(), "Brighter");
    EXPECT_TRUE(pane->ui().copyrightTextField->isHidden());
    EXPECT_FALSE(pane->ui().exportButton->isEnabled());
}

TEST_F(ColorLookupPaneTest, ImportKeepsTheOldTableOnFailureAndExportWritesTheFileAsItCame) {
    const auto lustre = writeFile("grade.3dl", lustreText());
    EXPECT_TRUE(pane->importFile(QString::fromStdString(lustre.string())));
    ASSERT_TRUE(filter->lookupTable());
    // Importing the .3dl brings this order with it; nothing in the test sets it by hand.
    EXPECT_EQ(filter->dataComponentOrder(), ColorLookupFilter::ComponentOrder::bgr);
    // A copy by value, so the comparisons below are against the table as it was, not against the
    // filter's current one.
    const auto before = *filter->lookupTable();

    window.show();
    // 0xFF never occurs in valid UTF-8. The space after it matters: a hex escape takes in every
    // hex digit that follows.
    const auto broken = writeFile("broken.cube", "no table \xFF in here");
    EXPECT_FALSE(pane->importFile(QString::fromStdString(broken.string())));
    ASSERT_TRUE(pane->ui().presentedMessage);
    EXPECT_EQ(pane->ui().presentedMessage->text(), "This color lookup table is not compatible.");
    EXPECT_EQ(pane->ui().presentedMessage->windowModality(), Qt::WindowModal);
    pane->ui().presentedMessage->close();
    EXPECT_EQ(filter->lookupTable(), before);
    EXPECT_FALSE(pane->importFile(QString::fromStdString((ui::test::temporaryRoot() / "missing.cube").string())));
    EXPECT_EQ(filter->lookupTable(), before);
    // For a missing file the test requires the false result and the unchanged table, but leaves
    // open whether a message appears.
    if (pane->ui().presentedMessage) {
        pane->ui().presentedMessage->close();
    }
    window.hide();

    // The exported file is the imported one, byte for byte, still .3dl.
    const auto out = ui::test::temporaryRoot() / "exported.3dl";
    EXPECT_TRUE(pane->exportFile(QString::fromStdString(out.string())));
    EXPECT_EQ(readFile(out), lustreText());
    // Undo gives the empty pane back.
    refresh();
    // The loop cycle closes the current event's undo group, so the undo that follows takes back
    // the import as a finished step.
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_FALSE(filter->lookupTable());
}

TEST_F(ColorLookupPaneTest, DropsTakeTableFilesButNotTheOwnIcon) {
    auto* target = pane->ui().dropTarget;
    const auto first = writeFile("first.cube", cubeText("TITLE \"First\"\n"));
    const auto second = writeFile("second.cube", cubeText("TITLE \"Second\"\n"));
    // The text is a valid cube table, so the refusal below has to come from the .txt name and not
    // from the content.
    const auto other = writeFile("notes.txt", cubeText());

    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
                 QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    EXPECT_TRUE(target->accepts(two));
    EXPECT_TRUE(target->drop(two));
    ASSERT_TRUE(filter->lookupTable());
    // With two files dropped, the table left in the filter is that of the last URL in the list.
    EXPECT_EQ(filter->lookupTable()->title(), "Second");

    QMimeData wrong;
    wrong.setUrls({QUrl::fromLocalFile(QString::fromStdString(other.string()))});
    EXPECT_FALSE(target->accepts(wrong));
    // A well-named file no reader takes fails quietly.
    const auto junk = writeFile("junk.cube", "junk \xFF");
    QMimeData unreadable;
    unreadable.setUrls({QUrl::fromLocalFile(QString::fromStdString(junk.string()))});
    // Acceptance goes by the name, so this file passes here and fails only when drop reads it.
    // Unlike importFile with a broken file, the drop shows no message, and the earlier table
    // stays.
    EXPECT_TRUE(target->accepts(unreadable));
    EXPECT_FALSE(target->drop(unreadable));
    EXPECT_EQ(filter->lookupTable()->title(), "Second");
    EXPECT_FALSE(pane->ui().presentedMessage);

    // The pane's own icon's drag is refused; another pane's is taken.
    qik::ui::ColorLookupPromiseMimeData own("a.cube", {1, 2}, pane.get());
    EXPECT_FALSE(target->accepts(own));
    // Just an address that differs from the pane's; the drag's source is told apart by pointer, so
    // an int will do.
    const int otherPane = 0;
    qik::ui::ColorLookupPromiseMimeData foreign("a.cube", {1, 2}, &otherPane);
    EXPECT_TRUE(target->accepts(foreign));
}

TEST_F(ColorLookupPaneTest, TheIconStartsADragOnlyPastThreePoints) {
    filter->setLookupTable(ColorLookupTable(bytesOf(cubeText("TITLE \"Warm\"\n")), "warm.cube"));
    refresh();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* icon = pane->ui().iconView;
    int drags = 0;
    std::optional<QString> promised;
    // Stands in for running the drag, which would otherwise wait for a real drop. The path is
    // copied out here because the QDrag owns its mime data. If the data is of another type,
    // promised stays empty and the ASSERT below fails.
    icon->dragStarter = [&](QDrag& drag) {
        ++drags;
        const auto* data = qobject_cast<const qik::ui::ColorLookupPromiseMimeData*>(drag.mimeData());
        if (data) {
            promised = data->promisedFilePath();
        }
        return false;
    };
    const QPoint start(10, 10);
    QTest::mousePress(icon, Qt::LeftButton, {}, start);
    // Moving (3, 3) covers about 4.2 points in a straight line, yet must not start a drag: the
    // limit of three holds for each axis separately. The next move, (0, 4), passes it on the
    // vertical axis alone.
    QTest::mouseMove(icon, start + QPoint(3, 3));
    EXPECT_EQ(drags, 0);
    QTest::mouseMove(icon, start + QPoint(0, 4));
    EXPECT_EQ(drags, 1);
    QTest::mouseRelease(icon, Qt::LeftButton, {}, start + QPoint(0, 4));
    // The promised file is the table's file under its name, in a folder of its own.
    ASSERT_TRUE(promised);
    EXPECT_TRUE(promised->endsWith("/warm.cube"));
    EXPECT_EQ(readFile(promised->toStdString()), cubeText("TITLE \"Warm\"\n"));
    window.hide();
}

// A table's own file name wins over its title. Without a name, the title gets the extension of the
// table's type, "Warm" becoming "Warm.cube". With neither name nor type there is no extension to
// add, and the result is empty.
TEST(ColorLookupPromise, NamesAndWrites) {
    EXPECT_EQ(qik::ui::promisedFileName(std::nullopt), "");
    EXPECT_EQ(qik::ui::promisedFileName(ColorLookupTable(bytesOf(cubeText("TITLE \"Warm\"\n")), std::nullopt,
                                                         std::string(qik::cube3DLUTType))),
              "Warm.cube");
    EXPECT_EQ(qik::ui::promisedFileName(ColorLookupTable(bytesOf(cubeText("TITLE \"Warm\"\n")), "mine.cube")),
              "mine.cube");
    EXPECT_EQ(qik::ui::promisedFileName(ColorLookupTable(bytesOf(cubeText("TITLE \"Warm\"\n")), std::nullopt)), "");

    EXPECT_THROW((void)qik::ui::writePromisedFile(std::nullopt, "/nowhere"), qik::ImageKitError);
    const auto path = ui::test::temporaryRoot() / "promised.cube";
    // The returned error value is false when there is no error, so EXPECT_FALSE means the write
    // succeeded. The second write to the same path must report file_exists instead of replacing
    // "ab".
    EXPECT_FALSE(qik::ui::writePromisedFile(std::vector<std::uint8_t>{'a', 'b'}, path.string()));
    EXPECT_EQ(readFile(path), "ab");
    const auto error = qik::ui::writePromisedFile(std::vector<std::uint8_t>{'x'}, path.string());
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(readFile(path), "ab") << "the existing file is untouched";
}

TEST(LUTCubeView, OutlineTurnsAndFrames) {
    qik::ui::LUTCubeView view;
    view.resize(100, 100);
    QPalette dark = view.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    view.setPalette(dark);
    EXPECT_EQ(view.outlineColor().rgb(), QColor(255, 255, 255).rgb());
    EXPECT_NEAR(view.outlineColor().alphaF(), 0.75, 0.01);
    QPalette light = view.palette();
    light.setColor(QPalette::Window, QColor(230, 230, 230));
    view.setPalette(light);
    EXPECT_EQ(view.outlineColor().rgb(), QColor(0, 0, 0).rgb());

    // Without a table only the outline is drawn: every drawn pixel is the outline's.
    const QImage outline = view.renderFrame({200, 200});
    int drawn = 0;
    for (int y = 0; y < outline.height(); ++y) {
        for (int x = 0; x < outline.width(); ++x) {
            const QRgb p = outline.pixel(x, y);
            if (qAlpha(p) != 0) {
                ++drawn;
                EXPECT_EQ(qAlpha(p), 191);
                EXPECT_EQ(qRed(p) | qGreen(p) | qBlue(p), 0);
            }
        }
    }
    // Without this lower bound an entirely empty frame would pass the loop above.
    EXPECT_GT(drawn, 200);
    // With a table the deformed surface fills the middle, opaque (the table here only
    // mirrors red, so the surface is a cube again).
    view.setLookupTable(ColorLookupTable(bytesOf(cubeText()), "invert-red.cube"));
    const QImage frame = view.renderFrame({200, 200});
    int opaque = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            opaque += qAlpha(frame.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    // A quarter of the 200 x 200 frame. Outline pixels have alpha 191 and so do not count towards
    // it.
    EXPECT_GT(opaque, 10000);

    // 50 points of drag are one radian; a double click brings the cube home.
    const auto home = view.rotationMatrix();
    QTest::mousePress(&view, Qt::LeftButton, {}, {10, 50});
    QTest::mouseMove(&view, {60, 50});
    // The drag goes 50 points to the right and straight across, which matches a turn of -50 and 0:
    // the horizontal sign is reversed. The small tolerance allows for float rounding.
    const auto turned = qik::cubeRotated(home, -50, 0);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_NEAR(view.rotationMatrix().m[k], turned.m[k], 1e-5f) << k;
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {60, 50});
    QTest::mouseDClick(&view, Qt::LeftButton, {}, {60, 50});
    // Compared exactly, since the double click must restore the home matrix itself and not turn
    // back to something close to it.
    EXPECT_EQ(view.rotationMatrix().m, home.m);
    // A new table starts at home too.
    view.rotateBy({20, 20});
    view.setLookupTable(ColorLookupTable(bytesOf(cubeText()), "again.cube"));
    EXPECT_EQ(view.rotationMatrix().m, home.m);
}

TEST_F(ColorLookupPaneTest, Screenshot) {
    filter->setLookupTable(
        ColorLookupTable(bytesOf(cubeText("TITLE \"Red Inverted\"\n#Copyright: Quorvin\n")), "red-inverted.cube"));
    refresh();
    window.show();
    // Showing the window queues layout and paint events, which have to be handled before the
    // picture is taken.
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(window, "ColorLookupPane"));
    window.hide();
}

} // namespace
