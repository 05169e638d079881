// The histogram view (geometry, redraws, the picture dragged out) and the Levels histogram's
// exchange of levels files.
#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"

#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"

#include "Platform/foundation/Log.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qik::LevelsChannel;
using qik::LevelsFilter;
using qik::ui::HistogramDisplayType;
using qik::ui::HistogramView;
using qik::ui::LevelsHistogram;

// Wraps a view to count its paints and catch its drags. A real drag would run its own event loop
// and wait for a mouse, so runDrag() is replaced and only notes what would have been carried.
template <typename Base>
class Recording final : public Base {
public:
    int drags = 0;
    std::unique_ptr<QMimeData> lastData;
    QList<QUrl> urls;
    int paints = 0;

protected:
    void runDrag(QDrag& drag) override {
        ++drags;
        urls = drag.mimeData()->urls();
        // The drag owns its data and takes it along when it goes, so the picture is copied into an
        // object that lives as long as the view.
        lastData = std::make_unique<QMimeData>();
        if (drag.mimeData()->hasImage()) {
            lastData->setImageData(drag.mimeData()->imageData());
        }
    }
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        Base::paintEvent(event);
    }
};

qic::Histogram oneBucket(std::size_t bucket) {
    std::vector<std::uint64_t> r(256), g(256), b(256), a(256);
    r[bucket] = g[bucket] = b[bucket] = a[bucket] = 10;
    return qic::Histogram(r, g, b, a);
}

// Qt reports no changed button for a move, only the held ones in `buttons`. For a release the
// caller passes NoButton there, as the button is already up. The event is handled before the call
// returns.
void sendMouse(QWidget& w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, w.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      {});
    QApplication::sendEvent(&w, &event);
}

TEST(HistogramViewTest, DisplayTypesComeFromRawValuesZeroToFour) {
    EXPECT_EQ(qik::ui::histogramDisplayType(4), HistogramDisplayType::luminosity);
    EXPECT_EQ(qik::ui::histogramDisplayType(0), HistogramDisplayType::rgb);
    EXPECT_EQ(qik::ui::histogramDisplayType(5), std::nullopt);
    EXPECT_EQ(qik::ui::histogramDisplayType(-1), std::nullopt);
}

TEST(HistogramViewTest, BarsSitInsideTheInsetWithTheBaselineJustBelow) {
    HistogramView view;
    view.resize(200, 100);
    EXPECT_EQ(view.histogram(), qic::Histogram::demo());
    EXPECT_EQ(view.displayType(), HistogramDisplayType::rgb);
    // An inset of 4 on each side: 200 - 8 = 192 and 100 - 8 = 92. The baseline at 96 = 4 + 92
    // follows directly below.
    EXPECT_EQ(view.histogramRect(), QRectF(4, 4, 192, 92));
    // Top-left coordinates: 96 from the top is 3 from the bottom.
    EXPECT_EQ(view.baselineRect(), QRectF(4, 96, 192, 1));

    view.setHistogram(std::nullopt);
    const QImage drawn = view.grab().toImage();
    // No bars, but the baseline still.
    EXPECT_NE(drawn.pixel(100, 96), drawn.pixel(100, 50));
    // Both pixels lie where bars would be, so without a histogram they show the same background.
    EXPECT_EQ(drawn.pixel(100, 90), drawn.pixel(100, 50));

    // The picture has a size of its own, independent of the view's 200 by 100, and exists even
    // without a histogram.
    const QImage picture = view.histogramPicture();
    EXPECT_EQ(picture.size(), QSize(256, 128));
}

TEST(HistogramViewTest, AnEqualHistogramDoesNotRedrawAndADisplayTypeAlwaysDoes) {
    Recording<HistogramView> view;
    view.resize(200, 100);
    view.show();
    // Paints only arrive once the window is on screen. Waiting and settling get the first ones out
    // of the way, so they are not counted as answers to a change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ui::test::settle();
    auto paintsAfter = [&](auto change) {
        const int before = view.paints;
        change();
        ui::test::settle();
        return view.paints - before;
    };
    // At least one, since the platform may ask for more paints than the change itself causes.
    EXPECT_GE(paintsAfter([&] { view.setHistogram(oneBucket(40)); }), 1);
    // A second histogram built from the same counts, so the view has to compare contents rather
    // than objects.
    EXPECT_EQ(paintsAfter([&] { view.setHistogram(oneBucket(40)); }), 0);
    // The view starts out with rgb, so this sets the value it already has and still must redraw.
    EXPECT_GE(paintsAfter([&] { view.setDisplayType(HistogramDisplayType::rgb); }), 1);
    view.hide();
}

TEST(HistogramViewTest, ADragStartsBeyondThreePointsAndCarriesThePicture) {
    Recording<HistogramView> view;
    view.resize(200, 100);
    view.setHistogram(oneBucket(128));
    const QPointF down(50, 50);
    sendMouse(view, QEvent::MouseButtonPress, down, Qt::LeftButton);
    // Three along both axes is about 4.2 in a straight line, yet no drag starts: the limit holds
    // for each axis by itself. The next move, 3.5 along one axis, passes it.
    sendMouse(view, QEvent::MouseMove, down + QPointF(3, 3), Qt::LeftButton);
    EXPECT_EQ(view.drags, 0);
    sendMouse(view, QEvent::MouseMove, down + QPointF(0, 3.5), Qt::LeftButton);
    EXPECT_EQ(view.drags, 1);
    sendMouse(view, QEvent::MouseButtonRelease, down + QPointF(0, 3.5), Qt::NoButton);
    ASSERT_TRUE(view.lastData && view.lastData->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(view.lastData->imageData()).size(), QSize(256, 128));

    // A click without movement does nothing.
    sendMouse(view, QEvent::MouseButtonPress, down, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, down, Qt::NoButton);
    EXPECT_EQ(view.drags, 1);
}

// A levels histogram joined to a filter, with a folder for files to drop on it. Files are written
// from a second filter's levels, so a change in `filter` can only come from reading them.
class LevelsFiles : public ::testing::Test {
protected:
    std::filesystem::path folder = ui::test::temporaryRoot() / "LevelsHistogramFiles";
    std::shared_ptr<LevelsFilter> filter = LevelsFilter::make();
    Recording<LevelsHistogram> view;

    void SetUp() override {
        // Clears what an earlier test left behind, so that a file meant to be missing really is.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        view.resize(200, 100);
        view.setLevelsFilter(filter);
    }
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder / name;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::unique_ptr<QMimeData> urls(const std::vector<std::filesystem::path>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const auto& p : paths) {
            list.append(QUrl::fromLocalFile(QString::fromStdString(p.string())));
        }
        data->setUrls(list);
        return data;
    }
    // Sends only the enter event and reports whether the view accepted it. The event merely points
    // to the data, which therefore has to live through the call.
    bool enter(const QMimeData& data) {
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    void drop(const QMimeData& data) {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
    }
    // Red levels away from the defaults; outputHigh is the value that tells one file from another.
    static std::vector<std::uint8_t> levelsWith(double outputHigh) {
        auto other = LevelsFilter::make();
        other->setLevels(LevelsChannel::red, {0.2, 1.5, 0.9, 0.1, outputHigh});
        return other->levelsData();
    }
};

TEST_F(LevelsFiles, DraggingOutGivesLevelsAlvOfTheCurrentLevels) {
    filter->setLevels(LevelsChannel::green, {0.1, 2, 0.8, 0, 1});
    sendMouse(view, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    // Six points to the right, enough to pass the limit and start the drag.
    sendMouse(view, QEvent::MouseMove, {56, 50}, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, {56, 50}, Qt::NoButton);
    ASSERT_EQ(view.urls.size(), 1);
    // Read after the drag has ended, so the file must still be there for whoever received its
    // address.
    const std::filesystem::path file = view.urls[0].toLocalFile().toStdString();
    EXPECT_EQ(file.filename(), "Levels.alv");
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 292);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes, filter->levelsData());

    // Into another adjustment through its histogram.
    auto other = LevelsFilter::make();
    // Never shown or sized: reading a file needs only the filter behind the histogram.
    Recording<LevelsHistogram> target;
    target.setLevelsFilter(other);
    ASSERT_TRUE(target.readLevelsFile(file));
    EXPECT_EQ(other->levelsData(), filter->levelsData());
}

TEST_F(LevelsFiles, DropsTakeAlvFilesByLowerCasedExtensionTheLastOneWinning) {
    const auto upper = write("Warm.ALV", levelsWith(0.8));
    const auto second = write("Cool.alv", levelsWith(0.6));
    // Both files qualify, the first in spite of its upper-case extension. They are read in order,
    // so the 0.6 of the second replaces the 0.8 of the first.
    const auto data = urls({upper, second});
    ASSERT_TRUE(enter(*data));
    EXPECT_TRUE(view.isDropTarget());
    drop(*data);
    EXPECT_FALSE(view.isDropTarget());
    // The file keeps levels in whole steps of 1/255, so a value may come back off by up to one
    // step.
    EXPECT_NEAR(filter->levels(LevelsChannel::red).outputHigh, 0.6, 1.0 / 255);
    EXPECT_NEAR(filter->levels(LevelsChannel::red).inputLow, 0.2, 1.0 / 255);

    // The contents are valid levels, so it is the extension alone that turns the file away.
    EXPECT_FALSE(enter(*urls({write("Warm.lvl", levelsWith(0.8))})));
    EXPECT_FALSE(view.isDropTarget());
    // Without an adjustment there is nothing to drop into.
    Recording<LevelsHistogram> orphan;
    // enter() always sends to the fixture's view, so the event for this view is built by hand.
    EXPECT_FALSE([&] {
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&orphan, &event);
        return event.isAccepted();
    }());
}

TEST_F(LevelsFiles, AnUnreadableFileComplainsAndLeavesTheLevels) {
    // Levels away from the defaults, so that a failed read which reset the filter would show as
    // well.
    filter->setLevels(LevelsChannel::blue, {0, 1, 0.5, 0, 1});
    const auto before = filter->levelsData();
    auto wrongVersion = levelsWith(0.7);
    // The first two bytes hold the version, 2 in a good file; this makes it 1 and leaves the rest
    // valid.
    wrongVersion[1] = 1;
    for (const auto& path : {write("Old.alv", wrongVersion), folder / "Missing.alv"}) {
        // A new capture for each file. The text is compared whole, so each failure must log its
        // message once and nothing else.
        fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:PresetFiles");
        EXPECT_FALSE(view.readLevelsFile(path));
        EXPECT_EQ(log.text(), "Could not read levels data.\n");
        EXPECT_EQ(filter->levelsData(), before);
    }
}

} // namespace
