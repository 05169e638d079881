#include "Platform/ui/MainQueueBridge.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <mutex>

namespace ui {

namespace {

const QEvent::Type drainEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class DrainReceiver final : public QObject {
public:
    explicit DrainReceiver(std::atomic<bool>& pending) : m_pending(pending) {}

    bool event(QEvent* event) override {
        if (event->type() != drainEventType) {
            return QObject::event(event);
        }
        // Cleared before draining: work queued while we drain posts a fresh event, and runs
        // on it, after the events posted before it.
        m_pending.store(false, std::memory_order_release);
        dispatch::drainMainQueued();
        return true;
    }

private:
    std::atomic<bool>& m_pending;
};

} // namespace

struct MainQueueBridge::State {
    std::mutex mutex;
    QObject* receiver = nullptr;
    std::atomic<bool> pending{false};

    void wake() {
        if (pending.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        std::scoped_lock lock(mutex);
        if (receiver) {
            QCoreApplication::postEvent(receiver, new QEvent(drainEventType));
        }
    }
};

MainQueueBridge::MainQueueBridge() : m_state(std::make_shared<State>()) {
    m_state->receiver = new DrainReceiver(m_state->pending);
    dispatch::setMainQueueWakeHandler([state = m_state] { state->wake(); });
    // Work queued before the bridge existed would otherwise wait for the next post.
    m_state->wake();
}

MainQueueBridge::~MainQueueBridge() {
    dispatch::setMainQueueWakeHandler({});
    QObject* receiver = nullptr;
    {
        std::scoped_lock lock(m_state->mutex);
        receiver = m_state->receiver;
        m_state->receiver = nullptr;
    }
    delete receiver;
}

std::unique_ptr<MainQueueBridge> installMainQueueBridge() { return std::make_unique<MainQueueBridge>(); }

} // namespace ui
