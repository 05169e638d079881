// One instance per user and the clipboard as the general pasteboard.
#include "CorvaloApp/Application/ClipboardPasteboard.hpp"
#include "CorvaloApp/Application/SingleInstance.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace corvalo::test {
namespace {

TEST(SingleInstanceTest, LaterLaunchesHandTheirFilesToTheFirst) {
    const QString name = QStringLiteral("corvalo-test-%1").arg(QCoreApplication::applicationPid());
    std::vector<QStringList> received;
    SingleInstance first(name, [&](const QStringList& files) { received.push_back(files); });
    SingleInstance later(name, {});
    EXPECT_FALSE(later.handOverToRunningInstance({"/tmp/a.png"})) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(later.handOverToRunningInstance({"/tmp/a.png", "/tmp/b c.corvalo"}));
    ASSERT_TRUE(ui::test::waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], QStringList({"/tmp/a.png", "/tmp/b c.corvalo"}));
}

// A file that fails to open shows a modal error dialog, whose own loop sees the end of that
// hand-off's connection and further hand-offs: each is opened once, in order of arrival, after
// the dialog, and none while another is being opened (the connection's signal must not run
// into a socket that loop deleted).
TEST(SingleInstanceTest, HandOffsArrivingWhileAnErrorDialogIsUpWaitForItInTurn) {
    const QString name = QStringLiteral("corvalo-test-dialog-%1").arg(QCoreApplication::applicationPid());
    SingleInstance later(name, {});
    std::vector<QStringList> received;
    int opening = 0;
    int mostOpenAtOnce = 0;
    int dialogs = 0;
    SingleInstance first(name, [&](const QStringList& files) {
        ++opening;
        mostOpenAtOnce = std::max(mostOpenAtOnce, opening);
        received.push_back(files);
        if (files.front().endsWith("broken.png")) {
            ++dialogs;
            // As the document controller presents an open failure.
            QDialog alert;
            alert.setModal(true);
            QTimer::singleShot(0, &alert, [&] {
                EXPECT_TRUE(later.handOverToRunningInstance({"/tmp/c.png"}));
                EXPECT_TRUE(later.handOverToRunningInstance({"/tmp/d.png", "/tmp/e.png"}));
            });
            // Long enough for the loop to see both connections and their ends.
            QTimer::singleShot(300, &alert, &QDialog::reject);
            alert.exec();
        }
        --opening;
    });
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(later.handOverToRunningInstance({"/tmp/a.png"}));
    EXPECT_TRUE(later.handOverToRunningInstance({"/tmp/broken.png"}));
    ASSERT_TRUE(ui::test::waitUntil([&] { return received.size() >= 4 && opening == 0; }));
    // Whatever the loop still holds of the closed connections goes now.
    ui::test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(received, (std::vector<QStringList>{
                            {"/tmp/a.png"}, {"/tmp/broken.png"}, {"/tmp/c.png"}, {"/tmp/d.png", "/tmp/e.png"}}));
    EXPECT_EQ(mostOpenAtOnce, 1);
    EXPECT_EQ(dialogs, 1);
}

TEST(ClipboardPasteboardTest, WritesReachTheClipboardAndPromisesAreMadeOnRead) {
    ClipboardPasteboard pasteboard;
    pasteboard.clearContents();
    pasteboard.setData("text/plain;charset=utf-8", {'h', 'i'});
    int made = 0;
    pasteboard.setDataProvider("image/png", [&]() -> std::optional<fnd::Pasteboard::Data> {
        ++made;
        return fnd::Pasteboard::Data{1, 2, 3};
    });
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"text/plain;charset=utf-8", "image/png"}));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(pasteboard.data("image/png"), (fnd::Pasteboard::Data{1, 2, 3}));
    EXPECT_EQ(pasteboard.data("image/png"), (fnd::Pasteboard::Data{1, 2, 3}));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(pasteboard.data("text/plain;charset=utf-8"), (fnd::Pasteboard::Data{'h', 'i'}));
    EXPECT_FALSE(pasteboard.data("image/tiff"));
    // What another program put there is read as it is.
    auto* other = new QMimeData;
    other->setData("image/tiff", QByteArray("II*", 3));
    QGuiApplication::clipboard()->setMimeData(other);
    EXPECT_EQ(pasteboard.data("image/tiff"), (fnd::Pasteboard::Data{'I', 'I', '*'}));
    EXPECT_FALSE(pasteboard.data("image/png"));
}

} // namespace
} // namespace corvalo::test
