// The curve editor: adding points on the curve, dragging them between their neighbours and
// off the curve, the grid toggle, what it reports, and curve files dropped on it and
// dragged out of it.
#include "QuorvinImageKit/UI/Controls/CurvesControl.hpp"

#include "Platform/foundation/Log.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qik::CurvesData;
using qik::ui::CurvesControl;
using Points = CurvesData::Points;

// Records drags instead of running the platform's drag loop; reading the URL list is what a
// drop target does, so it writes the promised file.
class RecordingControl final : public CurvesControl {
public:
    // Goes up once per runDrag call, so a test can tell that a short move started no drag and that
    // a longer one started exactly one.
    int drags = 0;
    // The list of the latest drag, copied out because the QMimeData belongs to the QDrag and is
    // destroyed with it.
    QList<QUrl> urls;

protected:
    // Returns at once, so the test keeps control after the mouse move that began the drag. A real
    // drag loop would block inside that move.
    void runDrag(QDrag& drag) override {
        ++drags;
        urls = drag.mimeData()->urls();
    }
};

// 270 × 270: the unit square is (7, 7) to (263, 263), 256 points a side.
struct Editor {
    RecordingControl control;
    // Counted apart from selection changes, while reports keeps both kinds in one list so that
    // their order can be checked too.
    int dataChanges = 0;
    int selectionChanges = 0;
    std::vector<std::string> reports;

    // Both callbacks capture this Editor's address, so it has to stay where it was built. The size
    // is set first because at() depends on it.
    Editor() {
        control.resize(270, 270);
        control.onCurvesDataChange = [this] {
            ++dataChanges;
            reports.emplace_back("data");
        };
        control.onSelectionChange = [this] {
            ++selectionChanges;
            reports.emplace_back("selection");
        };
    }
    // Takes curve coordinates to the nearest whole pixel, since mouse events need a QPoint. One
    // level of 1/255 is 256/255 points wide, so rounding loses at most half a point, just under
    // half a level. Coordinates outside 0 to 1 are allowed and give places outside the square.
    [[nodiscard]] QPoint at(double x, double y) const {
        const QPointF p = control.viewPoint(x, y);
        return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
    }
    // Leaves the button down, so a test can look at the control in the middle of a drag before it
    // calls release().
    void press(QPoint p, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(&control, Qt::LeftButton, modifiers, p);
    }
    void move(QPoint p) { QTest::mouseMove(&control, p); }
    void release(QPoint p) { QTest::mouseRelease(&control, Qt::LeftButton, {}, p); }
    // The modifiers go with the press alone; the release is sent without them. What Alt or Shift
    // does in these tests must therefore be settled by the press.
    void click(QPoint p, Qt::KeyboardModifiers modifiers = {}) {
        press(p, modifiers);
        release(p);
    }
    // Loading a curve fires the callbacks itself, so the counters and the list are emptied
    // afterwards. What a test then counts comes from its own actions.
    void setGray(Points points) {
        CurvesData data;
        ASSERT_TRUE(data.setPoints(CurvesData::Curve::gray, std::move(points)));
        control.setCurvesData(data);
        dataChanges = selectionChanges = 0;
        reports.clear();
    }
};

// The tests compare coordinates with EXPECT_EQ and no tolerance, so a snapped point has to hold
// exactly this quotient: level(128) is 128/255, about 0.502, not 0.5.
double level(int n) { return n / 255.0; }

TEST(CurvesControlTest, AltClickAloneTogglesTheGridAndAltShiftClickIsAPlainClick) {
    Editor e;
    // The place lies on the default diagonal, where a plain click would add a point. The size
    // staying at 2 shows that the Alt click toggled the grid instead of adding.
    e.click(e.at(0.5, 0.5), Qt::AltModifier);
    EXPECT_TRUE(e.control.drawsFineGrid());
    EXPECT_EQ(e.control.controlPoints().size(), 2);
    e.click(e.at(0.5, 0.5), Qt::AltModifier);
    EXPECT_FALSE(e.control.drawsFineGrid());

    e.click(e.at(0.5, 0.5), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(e.control.drawsFineGrid());
    // Two end points plus the added one. The grid stays off, so the same click does one thing or
    // the other, not both.
    EXPECT_EQ(e.control.controlPoints().size(), 3);
}

TEST(CurvesControlTest, AClickOnTheCurveAddsASelectedPointExactlyOnIt) {
    Editor e;
    e.setGray({{0, 0}, {1, 1}});
    e.click(e.at(0.5, 0.5));
    ASSERT_EQ(e.control.controlPoints().size(), 3);
    const auto& added = e.control.controlPoints()[1];
    // at(0.5, 0.5) is 7 + 128 = 135 points across; 128/256 of 255 levels is 127.5, and the point
    // is expected on level 128.
    EXPECT_EQ(added.x, level(128));
    // The height is that of the curve's own map at the same level, not the mouse's, so adding a
    // point there does not pull the curve towards the pointer.
    EXPECT_EQ(added.y, e.control.curvesData().grayMap()[128]);
    EXPECT_FALSE(added.isCorner);
    EXPECT_EQ(e.control.selectedControlPointIndex(), 1);
    EXPECT_EQ(e.dataChanges, 1);

    // The same x again adds nothing; a click beside the curve neither.
    e.click(e.at(0.5, 0.5) + QPoint(0, 7));
    // At x 0.3 the curve is near 0.3, so this click is about 0.6 of the square, some 150 points,
    // away from it.
    e.click(e.at(0.3, 0.9));
    EXPECT_EQ(e.control.controlPoints().size(), 3);

    // Sixteen points is the most.
    Points many;
    // The points sit on the diagonal 1/15 apart, about 17 pixels. The click at 0.03 then falls on
    // the curve between the first two, and the count has to hold at 16.
    for (int i = 0; i < 16; ++i) {
        many.push_back({i / 15.0, i / 15.0});
    }
    e.setGray(many);
    e.click(e.at(0.03, 0.03));
    EXPECT_EQ(e.control.controlPoints().size(), 16);
}

TEST(CurvesControlTest, DraggedPointsStopShortOfTheirNeighboursAndGoWhenDraggedFarPast) {
    Editor e;
    e.setGray({{0, 0}, {level(100), level(100)}, {level(180), level(150)}, {1, 1}});
    // The press lands on an existing point, so it selects and grabs index 2 instead of adding a
    // fifth point.
    e.press(e.at(level(180), level(150)));
    ASSERT_TRUE(e.control.isTrackingControlPointDrag());
    EXPECT_EQ(e.control.selectedControlPointIndex(), 2);

    // Onto the left neighbour: 1/255 right of it, not yet doomed.
    e.move(e.at(level(98), level(150)));
    // The pointer is at level 98, beyond the neighbour at 100, but the point is held at 100 + 1 =
    // 101. The list stays in rising x through the whole drag.
    EXPECT_EQ(e.control.controlPoints()[2].x, level(101));
    // The pointer is 100 - 98 = 2 levels past the neighbour, inside the 8 that are allowed.
    EXPECT_FALSE(e.control.isConsideringTrackedControlPointForRemoval());
    // More than 8/255 past it: doomed; back again: kept.
    e.move(e.at(level(90), level(150)));
    // 100 - 90 = 10 levels past, more than 8. This is a mark and not yet a removal: the point
    // stays in the list, so moving back can still save it.
    EXPECT_TRUE(e.control.isConsideringTrackedControlPointForRemoval());
    e.move(e.at(level(140), level(150)));
    EXPECT_FALSE(e.control.isConsideringTrackedControlPointForRemoval());
    // Far above the square: doomed while it stays at 1.
    e.move(e.at(level(140), 1.1));
    EXPECT_TRUE(e.control.isConsideringTrackedControlPointForRemoval());
    // The point is limited to the square while the pointer is 0.1, or 25.5 levels, above it. The
    // decision to remove must thus come from the pointer's place, not the point's.
    EXPECT_EQ(e.control.controlPoints()[2].y, 1);
    // Cleared here so that the counts checked below belong to the release alone, not to the moves
    // before it.
    e.dataChanges = e.selectionChanges = 0;
    e.release(e.at(level(140), 1.1));
    EXPECT_FALSE(e.control.isTrackingControlPointDrag());
    ASSERT_EQ(e.control.controlPoints().size(), 3);
    EXPECT_EQ(e.control.controlPoints()[2], (CurvesData::ControlPoint{1, 1}));
    // The index stays and now names the last point; only the data change is told.
    EXPECT_EQ(e.control.selectedControlPointIndex(), 2);
    EXPECT_EQ(e.dataChanges, 1);
    EXPECT_EQ(e.selectionChanges, 0);
}

TEST(CurvesControlTest, TheEndsAndAPairOfPointsAreNeverRemoved) {
    Editor e;
    e.setGray({{0, 0}, {level(128), level(128)}, {1, 1}});
    e.press(e.at(1, 1));
    // The pointer is far past the neighbour at level 128 and 51 levels below the square. Either
    // would doom an inner point, but the last point is exempt.
    e.move(e.at(0.2, -0.2));
    EXPECT_FALSE(e.control.isConsideringTrackedControlPointForRemoval());
    e.release(e.at(0.2, -0.2));
    ASSERT_EQ(e.control.controlPoints().size(), 3);
    // An end point may still be moved. It stops one level right of its neighbour, 128 + 1 = 129,
    // and its y is limited to 0.
    EXPECT_EQ(e.control.controlPoints()[2], (CurvesData::ControlPoint{level(129), 0}));

    e.setGray({{0, 0}, {1, 1}});
    e.press(e.at(1, 1));
    // The pointer is 0.3 above the square, which would remove an inner point. With two points
    // left, both are ends and the list keeps its size.
    e.move(e.at(0.6, 1.3));
    EXPECT_FALSE(e.control.isConsideringTrackedControlPointForRemoval());
    e.release(e.at(0.6, 1.3));
    EXPECT_EQ(e.control.controlPoints().size(), 2);
}

TEST(CurvesControlTest, AssignedCurvesReportOnlyNewListsAndLimitTheSelection) {
    Editor e;
    Points five{{0, 0}, {0.2, 0.1}, {0.4, 0.3}, {0.6, 0.7}, {0.8, 0.9}, {1, 1}};
    e.setGray(five);
    // The list holds six points, so 5 is the last index and a shorter list has to pull the
    // selection back.
    e.control.setSelectedControlPointIndex(5);
    EXPECT_EQ(e.reports, std::vector<std::string>{"selection"});
    e.reports.clear();

    CurvesData two;
    e.control.setCurvesData(two);
    // The default curve has two points, so the selected index 5 is limited to 1, the last one
    // there.
    EXPECT_EQ(e.control.selectedControlPointIndex(), 1);
    // The order matters as well: the new data is told before the selection that was limited
    // because of it.
    EXPECT_EQ(e.reports, (std::vector<std::string>{"data", "selection"}));

    // Same lists under another name: nothing.
    e.reports.clear();
    CurvesData named;
    named.setName("Linear");
    e.control.setCurvesData(named);
    EXPECT_TRUE(e.reports.empty());

    // Another channel: told, its own list and selection shown.
    e.control.setDisplayType(qik::ui::HistogramDisplayType::red);
    // No "data" entry, because switching the channel changes which list is shown and not the lists
    // themselves.
    EXPECT_EQ(e.reports, std::vector<std::string>{"selection"});
    EXPECT_EQ(e.control.displayedCurve(), CurvesData::Curve::red);
    // Gray had index 1 selected; red shows 0, so the selection is not carried over from one
    // channel to the other.
    EXPECT_EQ(e.control.selectedControlPointIndex(), 0);
}

TEST(CurvesControlTest, FieldsShowTheSelectedPointAndEditIt) {
    Editor e;
    // These are declared after the Editor and so are destroyed before it. The control refers to
    // widgets it does not own and that go before it.
    QLineEdit input, output;
    QToolButton corner;
    e.control.setInputTextField(&input);
    e.control.setOutputTextField(&output);
    e.control.setAuxiliaryControl(&corner);
    e.setGray({{0, 0}, {0.4, 0.6}, {1, 1}});
    e.control.setSelectedControlPointIndex(1);
    // The fields show levels, not fractions: 0.4 × 255 = 102, and 0.6 × 255 = 153 for the output.
    EXPECT_EQ(input.text(), "102");
    EXPECT_EQ(output.text(), "153");

    output.setText("200");
    // setText() clears the modified flag, so it has to be set afterwards to make the text look
    // typed. The signal is emitted by hand because no Return key or loss of focus ends the edit.
    output.setModified(true);
    Q_EMIT output.editingFinished();
    EXPECT_EQ(e.control.controlPoints()[1], (CurvesData::ControlPoint{0.4, level(200)}));
    // An x past the end is refused by the curve; the typed text stays.
    input.setText("300");
    input.setModified(true);
    Q_EMIT input.editingFinished();
    // 300/255 is about 1.18, beyond the last point at 1. Typing is stricter than dragging here:
    // the value is refused outright instead of being limited to one level short of the neighbour.
    EXPECT_EQ(e.control.controlPoints()[1].x, 0.4);
    EXPECT_EQ(input.text(), "300");

    // The button acts on the selected point, still index 1 after the refused edit.
    corner.click();
    EXPECT_TRUE(e.control.controlPoints()[1].isCorner);

    e.control.setEnabled(false);
    EXPECT_FALSE(input.isEnabled() || output.isEnabled() || corner.isEnabled());
    // The place is exactly on the curve at level 20, where an enabled control would add a fourth
    // point. The count of 3 shows that the click was ignored.
    e.click(e.at(level(20), e.control.curvesData().grayMap()[20]));
    EXPECT_EQ(e.control.controlPoints().size(), 3);
}

// ---- Files

class CurvesFiles : public ::testing::Test {
protected:
    // One fixed folder shared by the tests of this fixture, so they must not run at the same time
    // in separate processes.
    std::filesystem::path folder = ui::test::temporaryRoot() / "CurvesControlFiles";
    // Emptied before a test and not after it, so files left by an earlier run cannot be mistaken
    // for new ones, and those of the last test can still be looked at.
    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the path is returned. Binary mode keeps bytes that look like line ends
        // unchanged, and an empty vector gives an empty file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The caller owns the result; the tests put it in a unique_ptr at once.
    static QMimeData* urls(const std::vector<std::filesystem::path>& paths) {
        auto* data = new QMimeData;
        QList<QUrl> list;
        for (const auto& p : paths) {
            list.append(QUrl::fromLocalFile(QString::fromStdString(p.string())));
        }
        data->setUrls(list);
        return data;
    }
    // Sends the event directly and returns whether the target accepted it. The event keeps just a
    // pointer to the data, which must therefore live through the call.
    static bool enter(QWidget& target, const QMimeData& data) {
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
    // sendEvent() returns after the target has handled the drop, so the curve can be checked on
    // the next line. The tests call this after an accepted enter(), the order a real drag has.
    static void drop(QWidget& target, const QMimeData& data) {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &event);
    }
    // Changes two channels, so comparing whole objects shows that more than gray came through. The
    // points sit on whole levels, and the tests compare what is read back exactly.
    static CurvesData softCurve() {
        CurvesData data;
        data.setPoints(CurvesData::Curve::gray, {{0, 0}, {level(64), level(90)}, {1, 1}});
        data.setPoints(CurvesData::Curve::blue, {{0, level(20)}, {1, 1}});
        return data;
    }
};

TEST_F(CurvesFiles, CurvesFilesAreTakenByLowerCasedExtensionAndContoursOnlyByContourControls) {
    Editor e;
    // The extension is in capitals on purpose: it has to be matched without regard to case.
    const auto soft = write("Soft.ACV", softCurve().curvesFileData(4));
    const std::unique_ptr<QMimeData> data(urls({soft}));
    ASSERT_TRUE(enter(e.control, *data));
    EXPECT_TRUE(e.control.isDropTarget());
    drop(e.control, *data);
    EXPECT_FALSE(e.control.isDropTarget());
    EXPECT_EQ(e.control.curvesData(), softCurve());
    // Gray and blue both change, yet the file counts as one change.
    EXPECT_EQ(e.dataChanges, 1);
    EXPECT_TRUE(std::filesystem::exists(soft)); // a file of the user's stays

    const std::vector<CurvesData> one{softCurve()};
    const std::unique_ptr<QMimeData> contour(urls({write("Ring.shc", CurvesData::contourFileData(one))}));
    EXPECT_FALSE(enter(e.control, *contour));
    RecordingControl contourControl;
    contourControl.setContentType(CurvesControl::ContentType::contour);
    // The same data the plain control took above is refused here, so the content type decides and
    // not the data alone.
    EXPECT_FALSE(enter(contourControl, *data));
    EXPECT_TRUE(enter(contourControl, *contour));
    drop(contourControl, *contour);
    // A file with a single contour is applied at once, without a menu. Just the gray lists are
    // compared.
    EXPECT_EQ(contourControl.curvesData().grayControlPoints(), softCurve().grayControlPoints());
}

TEST_F(CurvesFiles, AFilePromisedByAnotherProcessIsTakenByItsTypeAndRemovedOnceRead) {
    // As another program's promise arrives through the display server: plain data holding the
    // promised types and the URL list of the file it wrote when asked, named as it chose.
    const auto folderOfPromise = folder / "promise";
    std::filesystem::create_directories(folderOfPromise);
    // The name has no extension, so nothing but the declared type can get this file accepted.
    const auto promised = folderOfPromise / "Promised curve";
    // The vector behind data() is a temporary that lives until the end of the full statement, so
    // the pointer stays valid while write() runs.
    std::ofstream(promised, std::ios::binary)
        .write(reinterpret_cast<const char*>(softCurve().curvesFileData(4).data()),
               static_cast<std::streamsize>(softCurve().curvesFileData(4).size()));
    const std::unique_ptr<QMimeData> data(urls({promised}));
    // This entry is what sets the data apart from a user's file. The file in the test above came
    // without it and had to stay on disk; this one has to be gone after the drop.
    data->setData(qtk::ui::ExtendedFilePromisingPasteboardWriter::promisedFileTypesType, "com.adobe.curves-file");
    Editor e;
    ASSERT_TRUE(enter(e.control, *data)) << "by its type, whatever the file's name";
    drop(e.control, *data);
    EXPECT_EQ(e.control.curvesData(), softCurve());
    EXPECT_FALSE(std::filesystem::exists(promised)) << "a delivered file is ours to remove";

    // A promise of another type is refused, even for a file named like a curves file.
    const std::unique_ptr<QMimeData> other(urls({write("Other.acv", softCurve().curvesFileData(4))}));
    other->setData(qtk::ui::ExtendedFilePromisingPasteboardWriter::promisedFileTypesType, "public.png");
    EXPECT_FALSE(enter(e.control, *other));
}

TEST_F(CurvesFiles, SeveralContoursOfferAMenuAndBadFilesLeaveTheCurve) {
    RecordingControl control;
    control.setContentType(CurvesControl::ContentType::contour);
    std::vector<CurvesData> three(3);
    three[0].setPoints(CurvesData::Curve::gray, {{0, 1}, {1, 0}});
    three[1].setPoints(CurvesData::Curve::gray, {{0, 0}, {0.5, 1}, {1, 0}});
    three[2].setPoints(CurvesData::Curve::gray, {{0, 0.5}, {1, 0.5}});
    const auto bytes = CurvesData::contourFileData(three);
    // The choice is compared with the contours read back from the bytes, not with the ones
    // written, so rounding in storage does not matter. A height of 0.5, for example, is 127.5
    // levels.
    const auto stored = CurvesData::contours(bytes);
    control.readDroppedFile(write("Three.shc", bytes));
    QMenu* menu = control.contourMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(control.curvesData(), CurvesData()); // nothing until a choice
    EXPECT_FALSE(menu->actions()[1]->icon().isNull());
    // The middle item is chosen because neither the first nor the last contour would then pass by
    // accident.
    menu->actions()[1]->trigger();
    EXPECT_EQ(control.curvesData().grayControlPoints(), stored[1].grayControlPoints());
    // Guards the check above: if the first two contours were equal, it could not tell a wrong
    // choice from the right one.
    EXPECT_NE(stored[1].grayControlPoints(), stored[0].grayControlPoints());
    menu->close();

    const CurvesData before = control.curvesData();
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
             {"Empty.shc", {}}, {"Junk.shc", {'8', 'B', 'F', 'S', 0, 9}}}) {
        // Made anew in each round, so the text compared below is exactly one message and not the
        // sum of both files.
        fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:PresetFiles");
        control.readDroppedFile(write(name, bytes));
        EXPECT_EQ(log.text(), "Could not read curves data.\n") << name;
        EXPECT_EQ(control.curvesData(), before) << name;
    }
    Editor e;
    fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:PresetFiles");
    // A file that cannot be opened ends the same way as one that cannot be understood: one log
    // line, and the callback is not called.
    e.control.readDroppedFile(folder / "missing.acv");
    EXPECT_EQ(log.text(), "Could not read curves data.\n");
    EXPECT_EQ(e.dataChanges, 0);
}

TEST_F(CurvesFiles, DraggingFromAnEmptyPlaceHandsOutTheCurveOfTheMoment) {
    Editor e;
    e.setGray({{0, 0}, {level(100), level(60)}, {1, 1}});
    // 3 points is not yet a drag.
    e.press(e.at(0.1, 0.9));
    e.move(e.at(0.1, 0.9) + QPoint(3, 3));
    EXPECT_EQ(e.control.drags, 0);
    // Both offsets are from the press. (3, 3) is about 4.2 points long and starts nothing while
    // (4, 0) does, so the distance is judged along an axis and not as a straight line.
    e.move(e.at(0.1, 0.9) + QPoint(4, 0));
    EXPECT_EQ(e.control.drags, 1);
    e.release(e.at(0.1, 0.9) + QPoint(4, 0));
    ASSERT_EQ(e.control.urls.size(), 1);
    // The file is already written by now, because runDrag() read the URL list during the move.
    const std::filesystem::path file = e.control.urls[0].toLocalFile().toStdString();
    EXPECT_EQ(file.filename(), "Curves.acv");
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, e.control.curvesData().curvesFileData(4));
    ASSERT_GE(bytes.size(), 2);
    // The 4 given to curvesFileData() comes back as the second byte of the file, so this pins the
    // variant that a drag hands out.
    EXPECT_EQ(bytes[1], 4);

    RecordingControl contour;
    contour.resize(270, 270);
    contour.setContentType(CurvesControl::ContentType::contour);
    // 23 points in from the left and top edges of the square, an empty place above the default
    // curve. The move that follows is 10 points to the right, enough for a drag.
    QTest::mousePress(&contour, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(&contour, QPoint(40, 30));
    QTest::mouseRelease(&contour, Qt::LeftButton, {}, QPoint(40, 30));
    ASSERT_EQ(contour.urls.size(), 1);
    EXPECT_EQ(std::filesystem::path(contour.urls[0].toLocalFile().toStdString()).filename(), "Contour.shc");
    // What went out comes back in on another control.
    RecordingControl other;
    other.setContentType(CurvesControl::ContentType::contour);
    other.readDroppedFile(contour.urls[0].toLocalFile().toStdString());
    EXPECT_EQ(other.curvesData(), contour.curvesData());
}

} // namespace
