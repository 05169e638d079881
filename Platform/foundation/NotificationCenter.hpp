// Notifications: a name, the sending object and a user-info map, delivered to observers.
//
// `NotificationCenter` calls the observers synchronously on the posting thread, in the
// order they registered, each filtered by name (empty: every name) and by sender (null:
// every sender). Posting, adding and removing may happen on any thread. Observers added
// during a post are not called for it; an observer removed during a post is not called
// after the removal. A handler that runs on another thread at the moment of removal may
// still finish.
//
// `NotificationQueue` holds notifications for later posting on the main thread: "as soon
// as possible" posts go out when the main queue next runs, "when idle" posts after them;
// enqueuing a notification that matches a waiting one (by name and/or sender) replaces
// it, so a burst of changes posts once. Enqueuing may happen on any thread.
//
// Senders are identified by address. A notification may also own its sender
// (`retainedObject`) so that a queued one keeps the sender alive until it is posted.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd {

struct Notification {
    std::string name;
    const void* object = nullptr;
    UserInfo userInfo;
    std::shared_ptr<const void> retainedObject;

    template <typename T>
    [[nodiscard]] const T* objectAs() const {
        return static_cast<const T*>(object);
    }
};

// Identifies one registration; removing it stops its deliveries.
class ObserverToken {
public:
    ObserverToken() = default;
    [[nodiscard]] bool isValid() const { return m_id != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;

private:
    friend class NotificationCenter;
    explicit ObserverToken(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] static NotificationCenter& defaultCenter();

    // `observer` names the owner of the registration for removeObserver(observer).
    ObserverToken addObserver(std::string_view name, const void* object, Handler handler,
                              const void* observer = nullptr);
    void removeObserver(const ObserverToken& token);
    // Every registration of the owner; with a name and/or object, only the matching ones.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, std::string_view name, const void* object);

    void post(const Notification& notification);
    void post(std::string_view name, const void* object = nullptr, UserInfo userInfo = {});

private:
    struct Registration;
    // In registration order (ids only grow, so adding appends). A removal leaves its id with
    // a null in place, found by binary search; the nulls are swept once they are half the
    // list. Cheaper than a tree node per registration when thousands come and go together.
    struct Registrations {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Registration>>> entries;
        std::size_t removed = 0;
        void add(const std::shared_ptr<Registration>& registration);
        void remove(std::uint64_t id);
        [[nodiscard]] bool empty() const { return entries.size() == removed; }
    };
    void removeLocked(const std::shared_ptr<Registration>& registration);

    std::mutex m_mutex;
    // Indexed by sender (null: every sender) and name (empty: every name), and by owner, each
    // in registration order, so that a post and a removal cost what they touch, not the
    // number of registrations: a page of thousands of layers keeps thousands of them, of
    // other names on the same senders too.
    using ByName = std::map<std::string, Registrations, std::less<>>;
    std::unordered_map<const void*, ByName> m_bySender;
    std::unordered_map<const void*, Registrations> m_byObserver;
    std::unordered_map<std::uint64_t, std::shared_ptr<Registration>> m_byId;
    std::uint64_t m_nextId = 1;
};

class NotificationQueue {
public:
    enum class PostingStyle { whenIdle, asap, now };
    enum Coalescing : unsigned { noCoalescing = 0, onName = 1, onSender = 2 };

    explicit NotificationQueue(NotificationCenter& center) : m_center(center) {}
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;
    ~NotificationQueue();

    // The queue of the main thread, posting to the default center.
    [[nodiscard]] static NotificationQueue& defaultQueue();

    void enqueue(Notification notification, PostingStyle style, unsigned coalescing = onName | onSender);
    // Drops the waiting notifications that match by the given mask.
    void dequeueNotifications(const Notification& matching, unsigned coalescing);
    // Posts what waits for the style now: asap posts only those, whenIdle (and now) posts
    // everything waiting, the asap ones first.
    void postWaiting(PostingStyle style);

private:
    using Waiting = std::list<std::pair<PostingStyle, Notification>>;
    struct WaitingKey {
        std::string name;
        const void* object;
        friend bool operator==(const WaitingKey&, const WaitingKey&) = default;
    };
    struct WaitingKeyHash {
        std::size_t operator()(const WaitingKey& key) const;
    };

    void removeMatching(const Notification& n, unsigned coalescing);
    Notification eraseWaiting(Waiting::iterator entry);
    void schedule(PostingStyle style);

    NotificationCenter& m_center;
    std::mutex m_mutex;
    // In enqueueing order, and indexed by name and sender: coalescing on both (what every
    // caller asks) finds its match without walking thousands of waiting layers' entries.
    Waiting m_waiting;
    std::unordered_multimap<WaitingKey, Waiting::iterator, WaitingKeyHash> m_waitingByKey;
    bool m_asapScheduled = false;
    bool m_idleScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace fnd
