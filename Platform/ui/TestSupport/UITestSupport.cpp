#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/MainQueueBridge.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace ui::test {

namespace fs = std::filesystem;

namespace {

// The file name the program was started with (glibc keeps it for us).
std::string programName() { return program_invocation_short_name; }

class ApplicationEnvironment final : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(MainQueue mainQueue) : m_mainQueue(mainQueue) {}

    void SetUp() override {
        const fs::path& root = temporaryRoot();
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The system's temporary folder is shared with every other test program, shards of
        // this one included: per-user folders made inside it would collide.
        fs::create_directories(root / "tmp");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it." + m_name}},
            std::vector<fs::path>{}));
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        if (m_mainQueue == MainQueue::bridged) {
            m_bridge = installMainQueueBridge();
        }
    }
    void TearDown() override {
        m_bridge.reset();
        m_app.reset();
        std::error_code ec;
        fs::remove_all(temporaryRoot(), ec);
    }

private:
    MainQueue m_mainQueue;
    // QApplication keeps argc and argv for its lifetime.
    std::string m_name = programName();
    int m_argc = 1;
    char* m_argv[2] = {m_name.data(), nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<MainQueueBridge> m_bridge;
};

} // namespace

bool addApplicationEnvironment(MainQueue mainQueue) {
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(mainQueue));
    return true;
}

const fs::path& temporaryRoot() {
    static const fs::path root = [] {
        fs::path path = fs::temp_directory_path() / (programName() + "-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return root;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= timeout.count()) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside a running loop, deleteLater() waits for an explicit send.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(1);
    }
    return true;
}

void runFor(std::chrono::milliseconds duration) { QTest::qWait(static_cast<int>(duration.count())); }

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(2);
    }
}

fs::path saveScreenshot(QWidget& widget, const QString& name) {
    const fs::path folder = fnd::Bundle::executableFolder() / "Screenshots";
    fs::create_directories(folder);
    const fs::path file = folder / (name.toStdString() + ".png");
    widget.grab().save(QString::fromStdString(file.string()));
    return file;
}

} // namespace ui::test
