// Lets Qt's event loops service the dispatch main queue. Once installed, every piece of
// work queued on dispatch::mainQueue() wakes the Qt loop that currently runs on the main
// thread (the application's loop, or a nested one such as QDialog::exec or a QEventLoop),
// which then drains the queue. So work posted from other threads keeps running while an
// application-modal dialog is up.
//
// Install on the main thread after the QApplication exists; the returned object keeps the
// bridge alive, and destroying it (on the main thread) removes it again.
#pragma once

#include <memory>

namespace ui {

class MainQueueBridge {
public:
    MainQueueBridge();
    ~MainQueueBridge();
    MainQueueBridge(const MainQueueBridge&) = delete;
    MainQueueBridge& operator=(const MainQueueBridge&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

[[nodiscard]] std::unique_ptr<MainQueueBridge> installMainQueueBridge();

} // namespace ui
