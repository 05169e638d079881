/*
 * Registers a gtest environment before main runs, so that one QApplication and the main-queue
 * bridge exist before the first test and go away after the last. The helpers then turn Qt's event
 * loop from inside a test body, which is what lets queued work and repaints happen while the test
 * holds the main thread.
 */
#include "QuorvinImageKit/UI/Tests/UITestSupport.hpp"

#include "Platform/ui/MainQueueBridge.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qik::ui::test {

namespace {

class ApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        m_bridge = ::ui::installMainQueueBridge();
    }
    void TearDown() override {
        // The reverse of SetUp: the bridge goes while the application still exists.
        m_bridge.reset();
        m_app.reset();
    }

private:
    // QApplication keeps using argc and argv, so they are members declared before it.
    int m_argc = 1;
    char m_name[24] = "QuorvinImageKitUITests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<::ui::MainQueueBridge> m_bridge;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    // Asked again, so a condition met during the last wait still counts.
    return pred();
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(2);
    }
}

std::filesystem::path saveScreenshot(QWidget& widget, const QString& name) {
    const std::filesystem::path dir(QV_SCREENSHOT_DIR);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / (name.toStdString() + ".png");
    widget.grab().save(QString::fromStdString(file.string()));
    return file;
}

} // namespace qik::ui::test
