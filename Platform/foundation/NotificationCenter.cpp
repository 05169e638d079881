#include "Platform/foundation/NotificationCenter.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <atomic>

namespace fnd {

struct NotificationCenter::Registration {
    std::uint64_t id;
    std::string name;
    const void* object;
    const void* observer;
    Handler handler;
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: work still queued on detached workers at exit may release objects
    // that unregister their observers.
    static NotificationCenter& center = *new NotificationCenter();
    return center;
}

ObserverToken NotificationCenter::addObserver(std::string_view name, const void* object, Handler handler,
                                              const void* observer) {
    auto registration = std::make_shared<Registration>();
    registration->name = std::string(name);
    registration->object = object;
    registration->observer = observer;
    registration->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    registration->id = m_nextId++;
    m_registrations.push_back(registration);
    return ObserverToken(registration->id);
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& r) {
        if (r->id == token.m_id) {
            r->active.store(false);
            return true;
        }
        return false;
    });
}

void NotificationCenter::removeObserver(const void* observer) {
    if (!observer) {
        return;
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer == observer) {
            r->active.store(false);
            return true;
        }
        return false;
    });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    if (!observer) {
        return;
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& r) {
        const bool matches =
            r->observer == observer && (name.empty() || r->name == name) && (object == nullptr || r->object == object);
        if (matches) {
            r->active.store(false);
        }
        return matches;
    });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& r : m_registrations) {
            if ((r->name.empty() || r->name == notification.name) &&
                (r->object == nullptr || r->object == notification.object)) {
                targets.push_back(r);
            }
        }
    }
    for (const auto& r : targets) {
        if (r->active.load()) {
            r->handler(notification);
        }
    }
}

void NotificationCenter::post(std::string_view name, const void* object, UserInfo userInfo) {
    post(Notification{std::string(name), object, std::move(userInfo), nullptr});
}

// ---- queue

NotificationQueue::~NotificationQueue() { *m_alive = false; }

NotificationQueue& NotificationQueue::defaultQueue() {
    static NotificationQueue& queue = *new NotificationQueue(NotificationCenter::defaultCenter());
    return queue;
}

namespace {
bool matches(const Notification& a, const Notification& b, unsigned coalescing) {
    if (coalescing == NotificationQueue::noCoalescing) {
        return false;
    }
    if ((coalescing & NotificationQueue::onName) && a.name != b.name) {
        return false;
    }
    if ((coalescing & NotificationQueue::onSender) && a.object != b.object) {
        return false;
    }
    return true;
}
} // namespace

void NotificationQueue::removeMatching(const Notification& n, unsigned coalescing) {
    std::erase_if(m_waiting, [&](const auto& entry) { return matches(entry.second, n, coalescing); });
}

void NotificationQueue::enqueue(Notification notification, PostingStyle style, unsigned coalescing) {
    if (style == PostingStyle::now) {
        {
            std::lock_guard lock(m_mutex);
            removeMatching(notification, coalescing);
        }
        m_center.post(notification);
        return;
    }
    std::lock_guard lock(m_mutex);
    removeMatching(notification, coalescing);
    m_waiting.emplace_back(style, std::move(notification));
    schedule(style);
}

void NotificationQueue::dequeueNotifications(const Notification& matching, unsigned coalescing) {
    std::lock_guard lock(m_mutex);
    removeMatching(matching, coalescing);
}

// Called with the mutex held.
void NotificationQueue::schedule(PostingStyle style) {
    bool& scheduled = style == PostingStyle::asap ? m_asapScheduled : m_idleScheduled;
    if (scheduled) {
        return;
    }
    scheduled = true;
    std::weak_ptr<bool> alive = m_alive;
    dispatch::mainQueue()->async([this, alive, style] {
        if (auto flag = alive.lock(); flag && *flag) {
            postWaiting(style);
        }
    });
}

void NotificationQueue::postWaiting(PostingStyle style) {
    std::vector<Notification> due;
    {
        std::lock_guard lock(m_mutex);
        (style == PostingStyle::asap ? m_asapScheduled : m_idleScheduled) = false;
        // An idle pass also posts what waits to go out as soon as possible, first.
        for (PostingStyle pass : {PostingStyle::asap, PostingStyle::whenIdle}) {
            if (pass == PostingStyle::whenIdle && style == PostingStyle::asap) {
                break;
            }
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                if (it->first == pass) {
                    due.push_back(std::move(it->second));
                    it = m_waiting.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    for (const Notification& n : due) {
        m_center.post(n);
    }
}

} // namespace fnd
