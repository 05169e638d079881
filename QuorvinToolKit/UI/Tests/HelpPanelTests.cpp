/*
 * Checks how the help panel finds a movie and a text for an identifier, turns placeholders into
 * pictures, and when its player starts. Each fixture test puts its own temporary folder in place
 * as the main bundle's resources and writes the files it needs before setting the identifier. The
 * movies are plain text files, so the timing test replaces playback by a recorder.
 */
#include "QuorvinToolKit/UI/Help/HelpMoviePlayer.hpp"
#include "QuorvinToolKit/UI/Help/HelpPanel.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qtk::ui;
using ::ui::test::runFor;
using ::ui::test::screenshotLooksRight;
using ::ui::test::temporaryRoot;
using ::ui::test::waitUntil;

// Creates missing folders first, which the pages inside .htmld packages need.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

int imagesIn(const QTextDocument& document) {
    int images = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Each inline image is one character, and neighbours of the same format merge into one
            // fragment, so the length is added and not just 1.
            images += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
        }
    }
    return images;
}

// The main bundle's resources for one test.
class HelpResources : public ::testing::Test {
protected:
    void SetUp() override {
        // The main bundle is shared by the whole program; it is kept here so that TearDown can put
        // it back for later tests.
        m_previous = fnd::Bundle::main();
        // Each test gets a fresh fixture object, so the counter is static. A folder used twice
        // would let one test find the files of another.
        folder = temporaryRoot() / ("help-" + std::to_string(counter++));
        fs::create_directories(folder);
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it.QuorvinToolKitUITests"}},
            std::vector<fs::path>{folder}));
    }
    void TearDown() override { fnd::Bundle::setMain(m_previous); }

    fs::path folder;

private:
    inline static int counter = 0;
    std::shared_ptr<fnd::Bundle> m_previous;
};

// Brush has only the second choices, a .mov and an .htmld package, and they are used. Crop has
// both kinds, so its .mp4 and its plain page must win.
TEST_F(HelpResources, ShowsTheMovieAndTextOfTheIdentifierPreferringMp4AndHtml) {
    write(folder / "HelpPanel.brush.mov", "movie");
    write(folder / "HelpPanel.brush.htmld" / "index.html", "<p>Brush help</p>");
    write(folder / "HelpPanel.crop.mov", "movie");
    write(folder / "HelpPanel.crop.mp4", "movie");
    write(folder / "HelpPanel.crop.htmld" / "index.html", "<p>Crop package</p>");
    write(folder / "HelpPanel.crop.html", "<p>Crop page</p>");

    HelpPanel panel;
    panel.resize(360, 600);
    panel.show();
    panel.setHelpIdentifier("brush");
    ASSERT_TRUE(panel.ui().movieView->url());
    EXPECT_EQ(panel.ui().movieView->url()->filename(), "HelpPanel.brush.mov");
    EXPECT_TRUE(panel.ui().movieView->isVisible());
    EXPECT_EQ(panel.ui().helpTextView->toPlainText(), "Brush help");

    panel.setHelpIdentifier("crop");
    EXPECT_EQ(panel.ui().movieView->url()->extension(), ".mp4");
    EXPECT_EQ(panel.ui().helpTextView->toPlainText(), "Crop page");

    // Nothing for the identifier: no movie, and the text stays.
    panel.setHelpIdentifier("lasso");
    EXPECT_FALSE(panel.ui().movieView->isVisible());
    EXPECT_EQ(panel.ui().helpTextView->toPlainText(), "Crop page");
    panel.setHelpIdentifier(std::nullopt);
    EXPECT_EQ(panel.ui().helpTextView->toPlainText(), "Crop page");
}

TEST_F(HelpResources, PlaceholdersBecomePointerPictures) {
    EXPECT_EQ(HelpPanel::motionClickPlaceholder(), "$m$");
    write(folder / "HelpPanel.move.html",
          "<h3>Move tool</h3><p>$c$ Click a layer, $m$ drag it, then $c$ click again.</p>");
    // Not a real movie: the tests never depend on playback.
    write(folder / "HelpPanel.move.mp4", "movie");
    HelpPanel panel;
    panel.resize(360, 520);
    panel.setHelpIdentifier("move");
    const QString text = panel.ui().helpTextView->toPlainText();
    EXPECT_FALSE(text.contains("$c$"));
    EXPECT_FALSE(text.contains("$m$"));
    EXPECT_TRUE(text.contains("Click a layer"));
    // The page holds $c$ twice and $m$ once, which makes three pictures.
    EXPECT_EQ(imagesIn(*panel.ui().helpTextView->document()), 3);
    panel.show();
    QApplication::processEvents();
    EXPECT_GT(panel.ui().helpTextView->height(), 0);
    EXPECT_TRUE(screenshotLooksRight(panel, "HelpPanel"));
}

// Stands in at the point where playback would begin and notes the time since the test started the
// clock; -1 means it has not played.
class RecordingPlayer final : public HelpMoviePlayer {
public:
    using HelpMoviePlayer::HelpMoviePlayer;
    int plays = 0;
    qint64 playedAfter = -1;
    QElapsedTimer clock;

protected:
    void startPlayback() override {
        ++plays;
        playedAfter = clock.elapsed();
    }
};

TEST_F(HelpResources, MovieStartsOneAndAHalfSecondsAfterItIsScrolledFullyIntoView) {
    write(folder / "clip.mp4", "movie");
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    content->resize(280, 900);
    auto* player = new RecordingPlayer(content);
    // The player covers rows 600 to 780 of the content, far below the 200 pixels the area shows at
    // first.
    player->setGeometry(0, 600, 240, 180);
    player->setUrl(folder / "clip.mp4");
    area.setWidget(content);
    area.show();
    QApplication::processEvents();
    runFor(100ms);
    EXPECT_EQ(player->plays, 0) << "not visible, never plays";

    // The clock starts just before the scroll that brings the player into view, so the recorded
    // time counts from that moment and not from showing the area.
    player->clock.start();
    area.verticalScrollBar()->setValue(590);
    runFor(1000ms);
    EXPECT_EQ(player->plays, 0) << "not before 1.5 s";
    // One second has passed already, so this allows up to 2.5 s in all for a start due at 1.5 s.
    ASSERT_TRUE(waitUntil([&] { return player->plays > 0; }, 1500ms));
    EXPECT_GE(player->playedAfter, 1500);
    EXPECT_EQ(player->plays, 1);
}

} // namespace
