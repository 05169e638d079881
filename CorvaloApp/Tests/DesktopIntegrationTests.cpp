// One instance per user and the clipboard as the general pasteboard.
#include "CorvaloApp/Application/ClipboardPasteboard.hpp"
#include "CorvaloApp/Application/SingleInstance.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
