// StartWindowOnLastClose: closing the last document window shows the start window instead of
// ending the program, so the user keeps a way to make or open a document. The program still
// ends when the last window to close is any other (the start window itself), and Quit ends
// the run before the start window would show. While it lives, the application does
// not quit on its own when its last window closes; it restores that when it goes. One at a
// time, for the application's run. Main thread.
#pragma once

#include <QObject>

namespace corvalo {

class StartWindowOnLastClose final : public QObject {
public:
    StartWindowOnLastClose();
    ~StartWindowOnLastClose() override;
    StartWindowOnLastClose(const StartWindowOnLastClose&) = delete;
    StartWindowOnLastClose& operator=(const StartWindowOnLastClose&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After the event that hid a window: what the program does with no window left.
    void queueCheck();
    void windowWasHidden();

    bool m_quitOnLastWindowClosed = true;
    bool m_lastHiddenWasDocumentWindow = false;
    bool m_lastWindowClosed = false;
    bool m_isCheckQueued = false;
};

} // namespace corvalo
