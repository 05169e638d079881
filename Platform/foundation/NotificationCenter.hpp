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

#include <algorithm>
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

    // An open-addressing table (linear probing, power-of-two size, removal by shifting back
    // the run that follows) whose values live in its own array: adding a key allocates only
    // when the array doubles. Thousands of pages register and leave together, and a node
    // per key made adding and removing them most of the cost of opening and closing.
    template <typename Key, typename Value, typename Hash>
    class FlatTable {
    public:
        [[nodiscard]] Value* find(const Key& key) {
            if (m_count == 0) {
                return nullptr;
            }
            for (std::size_t i = Hash()(key) & mask();; i = (i + 1) & mask()) {
                if (!m_slots[i].used) {
                    return nullptr;
                }
                if (m_slots[i].key == key) {
                    return &m_slots[i].value;
                }
            }
        }
        Value& operator[](const Key& key) {
            if (Value* value = find(key)) {
                return *value;
            }
            if ((m_count + 1) * 2 > m_slots.size()) {
                resize(std::max<std::size_t>(16, m_slots.size() * 2));
            }
            ++m_count;
            return place(key, Value{});
        }
        void erase(const Key& key) {
            if (m_count == 0) {
                return;
            }
            std::size_t hole = Hash()(key) & mask();
            for (;; hole = (hole + 1) & mask()) {
                if (!m_slots[hole].used) {
                    return;
                }
                if (m_slots[hole].key == key) {
                    break;
                }
            }
            // Shift back each later entry of the run whose home is not between the hole and it.
            for (std::size_t next = (hole + 1) & mask(); m_slots[next].used; next = (next + 1) & mask()) {
                const std::size_t home = Hash()(m_slots[next].key) & mask();
                const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
                if (!stays) {
                    m_slots[hole] = std::move(m_slots[next]);
                    hole = next;
                }
            }
            m_slots[hole] = Slot{};
            --m_count;
            // A closed document gives its memory back.
            if (m_slots.size() > 1024 && m_count * 8 < m_slots.size()) {
                resize(m_slots.size() / 2);
            }
        }

    private:
        struct Slot {
            Key key{};
            Value value{};
            bool used = false;
        };
        [[nodiscard]] std::size_t mask() const { return m_slots.size() - 1; }
        Value& place(const Key& key, Value&& value) {
            std::size_t i = Hash()(key) & mask();
            while (m_slots[i].used) {
                i = (i + 1) & mask();
            }
            m_slots[i].key = key;
            m_slots[i].value = std::move(value);
            m_slots[i].used = true;
            return m_slots[i].value;
        }
        void resize(std::size_t size) {
            std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
            for (Slot& slot : old) {
                if (slot.used) {
                    place(slot.key, std::move(slot.value));
                }
            }
        }
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };

    struct Entry {
        std::uint64_t id = 0;
        Registration* registration = nullptr; // null once removed
    };
    // In registration order (ids only grow, so adding appends). A removal leaves its id with
    // a null in place, found by binary search; the nulls are swept once they are half the
    // list. Most lists hold one registration, kept in place without a heap block.
    class Registrations {
    public:
        void add(Entry entry);
        void remove(std::uint64_t id);
        [[nodiscard]] bool empty() const { return size() == (m_more ? m_more->removed : 0); }
        [[nodiscard]] const Entry* begin() const { return m_more ? m_more->entries.data() : &m_one; }
        [[nodiscard]] const Entry* end() const { return begin() + size(); }

    private:
        struct More {
            std::vector<Entry> entries;
            std::size_t removed = 0;
        };
        [[nodiscard]] std::size_t size() const {
            return m_more ? m_more->entries.size() : (m_one.registration ? 1 : 0);
        }
        Entry m_one;
        std::unique_ptr<More> m_more;
    };

    struct SenderKey {
        const void* object = nullptr;
        std::uint32_t name = 0;
        friend bool operator==(const SenderKey&, const SenderKey&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const SenderKey& key) const;
        std::size_t operator()(const void* key) const;
    };
    // Names are few and long-lived; a registration keeps the number of its name (0: every
    // name) rather than a copy of it.
    struct NameUse {
        std::uint32_t number = 0;
        std::size_t registrations = 0;
    };
    using Names = std::map<std::string, NameUse, std::less<>>;
    static constexpr std::uint32_t unknownName = ~std::uint32_t(0);
    [[nodiscard]] std::uint32_t nameNumber(std::string_view name) const;
    std::uint32_t useName(std::string_view name);
    void releaseName(std::uint32_t number);
    std::shared_ptr<Registration> removeLocked(Registration& registration);

    std::mutex m_mutex;
    // Indexed by sender (null: every sender) and name (empty: every name), and by owner, each
    // in registration order, so that a post and a removal cost what they touch, not the
    // number of registrations: a page of thousands of layers keeps thousands of them, of
    // other names on the same senders too.
    FlatTable<SenderKey, Registrations, KeyHash> m_bySender;
    FlatTable<const void*, Registrations, KeyHash> m_byObserver;
    // A token names a slot of this array and the slot's use, so that finding a registration
    // by its token costs an index, and a token of an earlier use finds nothing.
    struct Slot {
        std::shared_ptr<Registration> registration;
        std::uint32_t use = 0;
    };
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_freeSlots;
    Names m_names;
    std::vector<Names::iterator> m_nameByNumber{Names::iterator{}};
    std::vector<std::uint32_t> m_freeNameNumbers;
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
