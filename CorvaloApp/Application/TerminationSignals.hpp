// TerminationSignals: SIGTERM and SIGINT end the application through its loop (the handler
// only writes to a pipe), so titled documents are autosaved, the session is kept and the
// program exits normally. Main thread; one per process.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace corvalo {

class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(std::function<void()> terminate);
    ~TerminationSignals() override;

private:
    std::function<void()> m_terminate;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace corvalo
