// One instance per user and display, and the clipboard as the general pasteboard.
#include "CorvaloApp/Application/ClipboardPasteboard.hpp"
#include "CorvaloApp/Application/SingleInstance.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// Sets environment variables for a test and puts back what was there.
class EnvironmentOverride {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        if (!m_saved.contains(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentOverride() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(SingleInstanceTest, DisplayKeysTellDisplaysApartAndAreFileNames) {
    struct Case {
        const char* wayland;
        const char* x11;
        const char* key;
    };
    const Case cases[] = {
        {"", ":0", "%3A0"},
        {"", ":0.1", "%3A0"},
        {"", ":1", "%3A1"},
        {"", "localhost:10.0", "localhost%3A10"},
        {"", "host.example:2", "host.example%3A2"},
        {"wayland-0", ":0", "wayland%3Awayland-0"},
        {"wayland-1", ":0", "wayland%3Awayland-1"},
        {"../../x", "", "wayland%3A..%2F..%2Fx"},
        {"", "", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wayland) + " | " + c.x11);
        EXPECT_EQ(SingleInstance::displayKey(c.wayland, c.x11), c.key);
    }
    // A Wayland socket given by its whole path is hashed to a short name.
    const QString longPath = "/run/user/1000/" + QString(80, 'w');
    const QString hashed = SingleInstance::displayKey(longPath, {});
    EXPECT_EQ(hashed.size(), 40);
    EXPECT_FALSE(hashed.contains('/'));
    EXPECT_NE(hashed, SingleInstance::displayKey(longPath + "2", {}));
}

TEST(SingleInstanceTest, TheSocketFolderIsTheUsersAloneOrRefused) {
    const std::filesystem::path root = ui::test::temporaryRoot() / "socket-folders";
    std::filesystem::create_directories(root);
    const QString parent = QString::fromStdString(root.string());
    namespace fs = std::filesystem;

    // Made when missing, for the user alone; found again as it is.
    const QString made = SingleInstance::privateSocketFolder(parent, "fresh");
    ASSERT_FALSE(made.isEmpty());
    struct stat info {};
    ASSERT_EQ(::lstat(made.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(SingleInstance::privateSocketFolder(parent, "fresh"), made);

    // Others may enter it, it is a link to a good folder, or it is a file: refused, untouched.
    fs::create_directory(root / "wide");
    fs::permissions(root / "wide", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory_symlink(root / "fresh", root / "link");
    { std::ofstream(root / "file") << "x"; }
    for (const char* refused : {"wide", "link", "file"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(SingleInstance::privateSocketFolder(parent, refused).isEmpty());
    }
    EXPECT_EQ(fs::status(root / "wide").permissions() & fs::perms::others_read, fs::perms::others_read);
    EXPECT_TRUE(fs::is_symlink(root / "link"));
    // Another user's folder (only the superuser can make one here).
    if (::geteuid() == 0) {
        fs::create_directory(root / "theirs");
        fs::permissions(root / "theirs", fs::perms::owner_all);
        ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_TRUE(SingleInstance::privateSocketFolder(parent, "theirs").isEmpty());
    }
}

// Two displays of one user: a start on the other display does not reach the first's
// instance, a start on the same display (another screen of it included) does. The name is
// the one the application takes from its environment.
TEST(SingleInstanceTest, StartsOnAnotherDisplayDoNotReachTheInstanceOfThisOne) {
    const std::filesystem::path runtime = ui::test::temporaryRoot() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    EnvironmentOverride environment;
    environment.set("XDG_RUNTIME_DIR", runtime.string());
    environment.set("WAYLAND_DISPLAY", std::nullopt);
    const auto serverNameOn = [&](const char* display) {
        environment.set("DISPLAY", std::string(display));
        return SingleInstance::defaultServerName();
    };
    const QString first = serverNameOn(":71");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(QString::fromStdString(runtime.string()) + "/com.quorvin-it.Corvalo/"))
        << first.toStdString();
    std::vector<QStringList> received;
    SingleInstance onFirst(first, [&](const QStringList& files) { received.push_back(files); });
    ASSERT_TRUE(onFirst.listen());

    const QString other = serverNameOn(":72");
    EXPECT_NE(other, first);
    SingleInstance onOther(other, [&](const QStringList& files) { received.push_back(QStringList{"other"} + files); });
    EXPECT_FALSE(SingleInstance(other, {}).handOverToRunningInstance({"/tmp/on-72.png"}));
    ASSERT_TRUE(onOther.listen()) << "the other display gets an instance of its own";

    EXPECT_TRUE(SingleInstance(serverNameOn(":71.1"), {}).handOverToRunningInstance({"/tmp/on-71.png"}));
    EXPECT_TRUE(SingleInstance(serverNameOn(":72"), {}).handOverToRunningInstance({"/tmp/again-72.png"}));
    ASSERT_TRUE(ui::test::waitUntil([&] { return received.size() == 2; }));
    ui::test::settle();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<QStringList>{{"/tmp/on-71.png"}, {"other", "/tmp/again-72.png"}}));

    // A Wayland socket names the display before DISPLAY does.
    environment.set("WAYLAND_DISPLAY", std::string("wayland-9"));
    EXPECT_NE(serverNameOn(":71"), first);

    // Without a runtime folder the socket goes into a folder of the user's in the temporary one.
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    const QString fallback = serverNameOn(":71");
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_TRUE(fallback.contains(QStringLiteral("com.quorvin-it.Corvalo-%1/").arg(::geteuid())))
        << fallback.toStdString();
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
