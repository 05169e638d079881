/*
 * Sets up the process that the view tests run in and lets Qt work while they wait. A GoogleTest
 * environment, registered during static initialization, builds the application before the first
 * test and takes it down after the last. It shares one temporary folder with the tests, made on
 * first request. The waiting helpers pump the application's events, so they belong inside running
 * tests.
 */
#include "QuorvinToolKit/UI/Tests/TestSupport.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/MainQueueBridge.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace qtk::ui::test {

namespace fs = std::filesystem;

namespace {

class ApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // The folders and the main bundle are set before the application exists, so code that
        // looks them up while it starts already gets the test's own.
        const fs::path& root = temporaryRoot();
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it.QuorvinToolKitUITests"}},
            std::vector<fs::path>{}));
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        m_bridge = ::ui::installMainQueueBridge();
    }
    void TearDown() override {
        // Reverse order of set-up: the bridge goes before the application it was installed into,
        // and the folder goes last.
        m_bridge.reset();
        m_app.reset();
        std::error_code ec;
        fs::remove_all(temporaryRoot(), ec);
    }

private:
    // QApplication keeps referring to argc and argv, so they are members and outlive it.
    int m_argc = 1;
    char m_name[24] = "QuorvinToolKitUITests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<::ui::MainQueueBridge> m_bridge;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

const fs::path& temporaryRoot() {
    static const fs::path root = [] {
        fs::path path = fs::temp_directory_path() / ("qtk-ui-tests-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return root;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // A last check, so a condition met by the final round of events still counts. With a
        // timeout of zero, no events are processed at all.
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

fs::path saveScreenshot(QWidget& widget, const QString& name) {
    const fs::path folder = QV_SCREENSHOT_DIR;
    fs::create_directories(folder);
    const fs::path file = folder / (name.toStdString() + ".png");
    widget.grab().save(QString::fromStdString(file.string()));
    return file;
}

} // namespace qtk::ui::test
