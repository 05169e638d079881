#include "Platform/foundation/NotificationCenter.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

namespace fnd {

struct NotificationCenter::Registration {
    std::uint64_t id;
    std::string name;
    const void* object;
    const void* observer;
    Handler handler;
    std::atomic<bool> active{true};
};

void NotificationCenter::Registrations::add(const std::shared_ptr<Registration>& registration) {
    entries.emplace_back(registration->id, registration);
}

void NotificationCenter::Registrations::remove(std::uint64_t id) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                     [](const auto& entry, std::uint64_t key) { return entry.first < key; });
    if (it == entries.end() || it->first != id || !it->second) {
        return;
    }
    it->second.reset();
    if (++removed * 2 > entries.size()) {
        std::erase_if(entries, [](const auto& entry) { return !entry.second; });
        removed = 0;
    }
}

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
    m_byId.emplace(registration->id, registration);
    m_bySender[object][registration->name].add(registration);
    if (observer) {
        m_byObserver[observer].add(registration);
    }
    return ObserverToken(registration->id);
}

void NotificationCenter::removeLocked(const std::shared_ptr<Registration>& r) {
    r->active.store(false);
    m_byId.erase(r->id);
    if (auto it = m_bySender.find(r->object); it != m_bySender.end()) {
        if (auto named = it->second.find(r->name); named != it->second.end()) {
            named->second.remove(r->id);
            if (named->second.empty()) {
                it->second.erase(named);
            }
        }
        if (it->second.empty()) {
            m_bySender.erase(it);
        }
    }
    if (r->observer) {
        if (auto it = m_byObserver.find(r->observer); it != m_byObserver.end()) {
            it->second.remove(r->id);
            if (it->second.empty()) {
                m_byObserver.erase(it);
            }
        }
    }
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_byId.find(token.m_id); it != m_byId.end()) {
        const auto registration = it->second;
        removeLocked(registration);
    }
}

void NotificationCenter::removeObserver(const void* observer) { removeObserver(observer, {}, nullptr); }

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    if (!observer) {
        return;
    }
    std::lock_guard lock(m_mutex);
    const auto it = m_byObserver.find(observer);
    if (it == m_byObserver.end()) {
        return;
    }
    std::vector<std::shared_ptr<Registration>> matching;
    for (const auto& [id, r] : it->second.entries) {
        if (r && (name.empty() || r->name == name) && (object == nullptr || r->object == object)) {
            matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        removeLocked(r);
    }
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(m_mutex);
        using Entries = decltype(Registrations::entries);
        using Range = std::pair<Entries::const_iterator, Entries::const_iterator>;
        std::array<Range, 4> lists{};
        std::size_t listCount = 0;
        const auto addList = [&](const void* sender, const std::string& name) {
            if (const auto it = m_bySender.find(sender); it != m_bySender.end()) {
                if (const auto named = it->second.find(name); named != it->second.end()) {
                    lists[listCount++] = {named->second.entries.begin(), named->second.entries.end()};
                }
            }
        };
        static const std::string everyName;
        if (notification.object) {
            addList(notification.object, notification.name);
            if (!notification.name.empty()) {
                addList(notification.object, everyName);
            }
        }
        addList(nullptr, notification.name);
        if (!notification.name.empty()) {
            addList(nullptr, everyName);
        }
        // The lists merged by registration order.
        for (;;) {
            std::size_t next = listCount;
            for (std::size_t k = 0; k < listCount; ++k) {
                if (lists[k].first != lists[k].second &&
                    (next == listCount || lists[k].first->first < lists[next].first->first)) {
                    next = k;
                }
            }
            if (next == listCount) {
                break;
            }
            if (const auto& r = (lists[next].first++)->second) {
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
bool notificationMatches(const Notification& a, const Notification& b, unsigned coalescing) {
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

std::size_t NotificationQueue::WaitingKeyHash::operator()(const WaitingKey& key) const {
    return std::hash<std::string>()(key.name) ^ (std::hash<const void*>()(key.object) * 0x9E3779B97F4A7C15ull);
}

// Called with the mutex held. Returns the entry's notification.
Notification NotificationQueue::eraseWaiting(Waiting::iterator entry) {
    auto [first, last] = m_waitingByKey.equal_range(WaitingKey{entry->second.name, entry->second.object});
    for (auto it = first; it != last; ++it) {
        if (it->second == entry) {
            m_waitingByKey.erase(it);
            break;
        }
    }
    Notification n = std::move(entry->second);
    m_waiting.erase(entry);
    return n;
}

void NotificationQueue::removeMatching(const Notification& n, unsigned coalescing) {
    if (coalescing == noCoalescing) {
        return;
    }
    if (coalescing == (onName | onSender)) {
        auto [first, last] = m_waitingByKey.equal_range(WaitingKey{n.name, n.object});
        for (auto it = first; it != last;) {
            m_waiting.erase(it->second);
            it = m_waitingByKey.erase(it);
        }
        return;
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const auto next = std::next(it);
        if (notificationMatches(it->second, n, coalescing)) {
            eraseWaiting(it);
        }
        it = next;
    }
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
    WaitingKey key{notification.name, notification.object};
    m_waiting.emplace_back(style, std::move(notification));
    m_waitingByKey.emplace(std::move(key), std::prev(m_waiting.end()));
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
                const auto next = std::next(it);
                if (it->first == pass) {
                    due.push_back(eraseWaiting(it));
                }
                it = next;
            }
        }
    }
    for (const Notification& n : due) {
        m_center.post(n);
    }
}

} // namespace fnd
