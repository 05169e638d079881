/*
 * Delivers notifications to registered handlers, at once or from a later pass on the main queue.
 * Slots hold the owning pointers to registrations, while the indexes by sender and by observer
 * hold raw ones, so a removal clears the index entries before the slot gives up its pointer.
 * Posting collects its targets under the center's mutex and runs the handlers after releasing it,
 * so a handler may register, remove or post again. The queue keeps waiting notifications under a
 * mutex of its own, drops those that coalesce with a new one, and passes the rest to its center.
 */
#include "Platform/foundation/NotificationCenter.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

namespace fnd {

struct NotificationCenter::Registration : std::enable_shared_from_this<Registration> {
    std::uint64_t id = 0;
    std::uint32_t slot = 0;
    // Number 0 stands for every name; other numbers come from useName and are given back by
    // releaseName.
    std::uint32_t name = 0;
    const void* object = nullptr;
    const void* observer = nullptr;
    Handler handler;
    // Cleared on removal and read by post just before the call, so a target already collected is
    // skipped when an earlier handler removes it.
    std::atomic<bool> active{true};
};

namespace {
// The shifts and multiplications spread every input bit over the result. Aligned pointers end in
// zero bits and would otherwise crowd into few buckets of a table that uses the low bits.
std::size_t mixBits(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return std::size_t(x);
}
} // namespace

std::size_t NotificationCenter::KeyHash::operator()(const SenderKey& key) const {
    // The name number goes into the top 16 bits, which user-space addresses usually leave alone.
    // Bits of a number above 65535 are shifted out, which costs only extra collisions.
    return mixBits(reinterpret_cast<std::uintptr_t>(key.object) ^ (std::uint64_t(key.name) << 48));
}

std::size_t NotificationCenter::KeyHash::operator()(const void* key) const {
    return mixBits(reinterpret_cast<std::uintptr_t>(key));
}

// The first entry is kept inline and a vector is allocated only for the second. Entries must
// arrive with rising ids, because remove finds them by binary search.
void NotificationCenter::Registrations::add(Entry entry) {
    if (!m_more && !m_one.registration) {
        m_one = entry;
        return;
    }
    if (!m_more) {
        m_more = std::make_unique<More>();
        m_more->entries.reserve(4);
        m_more->entries.push_back(std::exchange(m_one, Entry{}));
    }
    m_more->entries.push_back(entry);
}

void NotificationCenter::Registrations::remove(std::uint64_t id) {
    if (!m_more) {
        if (m_one.id == id && m_one.registration) {
            m_one = Entry{};
        }
        return;
    }
    auto& entries = m_more->entries;
    // Removed entries keep their id and lose only their pointer, so the vector stays sorted for
    // this search.
    const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                     [](const Entry& entry, std::uint64_t key) { return entry.id < key; });
    if (it == entries.end() || it->id != id || !it->registration) {
        return;
    }
    it->registration = nullptr;
    // Compacts once more than half the entries are removed, so the cost is spread over many
    // removals. With 4 entries the second removal leaves them in place (2 * 2 is not above 4); the
    // third compacts to one, which moves back inline.
    if (++m_more->removed * 2 > entries.size()) {
        std::erase_if(entries, [](const Entry& entry) { return !entry.registration; });
        m_more->removed = 0;
        if (entries.size() <= 1) {
            m_one = entries.empty() ? Entry{} : entries.front();
            m_more.reset();
        }
    }
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: work still queued on detached workers at exit may release objects
    // that unregister their observers.
    static NotificationCenter& center = *new NotificationCenter();
    return center;
}

// Called with the mutex held.
std::uint32_t NotificationCenter::nameNumber(std::string_view name) const {
    if (name.empty()) {
        return 0;
    }
    const auto it = m_names.find(name);
    // Differs from 0 on purpose: an unknown name must match no registration, while 0 would match
    // those for every name.
    return it == m_names.end() ? unknownName : it->second.number;
}

// Called with the mutex held.
std::uint32_t NotificationCenter::useName(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    auto it = m_names.find(name);
    if (it == m_names.end()) {
        std::uint32_t number = 0;
        if (m_freeNameNumbers.empty()) {
            number = std::uint32_t(m_nameByNumber.size());
            m_nameByNumber.emplace_back();
        } else {
            number = m_freeNameNumbers.back();
            m_freeNameNumbers.pop_back();
        }
        it = m_names.emplace(std::string(name), NameUse{number, 0}).first;
        m_nameByNumber[number] = it;
    }
    // Counts one use per registration, which removeLocked pays back through releaseName.
    ++it->second.registrations;
    return it->second.number;
}

// Called with the mutex held.
void NotificationCenter::releaseName(std::uint32_t number) {
    if (number == 0) {
        return;
    }
    const auto it = m_nameByNumber[number];
    // The number becomes free only when no registration carries it, so a reused number can't match
    // an older registration.
    if (--it->second.registrations == 0) {
        m_names.erase(it);
        m_freeNameNumbers.push_back(number);
    }
}

ObserverToken NotificationCenter::addObserver(std::string_view name, const void* object, Handler handler,
                                              const void* observer) {
    auto registration = std::make_shared<Registration>();
    registration->object = object;
    registration->observer = observer;
    registration->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    // The id is taken under the lock that also covers the adds below, so each list receives its
    // ids in rising order.
    registration->id = m_nextId++;
    registration->name = useName(name);
    const Entry entry{registration->id, registration.get()};
    m_bySender[SenderKey{object, registration->name}].add(entry);
    // Without an observer, the token is the only way to remove the registration.
    if (observer) {
        m_byObserver[observer].add(entry);
    }
    if (m_freeSlots.empty()) {
        registration->slot = std::uint32_t(m_slots.size());
        m_slots.emplace_back();
    } else {
        registration->slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    }
    Slot& slot = m_slots[registration->slot];
    // The use count tells successive tenants of one slot apart, so an old token doesn't remove a
    // newer registration. It skips 0 when it wraps. Use 2 of slot 3 gives the token
    // 0x0000000200000003.
    slot.use = slot.use == ~std::uint32_t(0) ? 1 : slot.use + 1;
    const ObserverToken token((std::uint64_t(slot.use) << 32) | registration->slot);
    slot.registration = std::move(registration);
    return token;
}

// Called with the mutex held. Returns the registration so that its handler is destroyed
// after the lock is released: what it captured may unregister more.
std::shared_ptr<NotificationCenter::Registration> NotificationCenter::removeLocked(Registration& r) {
    // Set before anything else, so a post already running its handlers sees the removal.
    r.active.store(false);
    const SenderKey key{r.object, r.name};
    if (Registrations* list = m_bySender.find(key)) {
        list->remove(r.id);
        if (list->empty()) {
            m_bySender.erase(key);
        }
    }
    if (r.observer) {
        if (Registrations* list = m_byObserver.find(r.observer)) {
            list->remove(r.id);
            if (list->empty()) {
                m_byObserver.erase(r.observer);
            }
        }
    }
    releaseName(r.name);
    m_freeSlots.push_back(r.slot);
    // Comes last because the slot's pointer keeps r alive through the steps above; the caller then
    // takes over that ownership.
    return std::move(m_slots[r.slot].registration);
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    // Declared before the lock, so it is destroyed after the unlock and the handler's captures go
    // without the mutex held.
    std::shared_ptr<Registration> removed;
    std::lock_guard lock(m_mutex);
    const std::size_t index = token.m_id & 0xffffffffu;
    // A token is honoured only if its slot exists, its use count still matches and the slot is
    // occupied, so removing twice does nothing.
    if (index < m_slots.size() && m_slots[index].use == token.m_id >> 32 && m_slots[index].registration) {
        removed = removeLocked(*m_slots[index].registration);
    }
}

void NotificationCenter::removeObserver(const void* observer) { removeObserver(observer, {}, nullptr); }

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    if (!observer) {
        return;
    }
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(m_mutex);
    const Registrations* list = m_byObserver.find(observer);
    const std::uint32_t number = nameNumber(name);
    if (!list || number == unknownName) {
        return;
    }
    // Matches are gathered first, because removeLocked changes the list being walked and erases it
    // when it becomes empty.
    std::vector<Registration*> matching;
    for (const Entry& entry : *list) {
        const Registration* r = entry.registration;
        // An empty name or a null object acts as a wildcard here.
        if (r && (name.empty() || r->name == number) && (object == nullptr || r->object == object)) {
            matching.push_back(entry.registration);
        }
    }
    removed.reserve(matching.size());
    for (Registration* r : matching) {
        removed.push_back(removeLocked(*r));
    }
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(m_mutex);
        using Range = std::pair<const Entry*, const Entry*>;
        // At most four lists can apply: this sender or any sender, each with this name or every
        // name. A notification without an object uses only the two for any sender.
        std::array<Range, 4> lists{};
        std::size_t listCount = 0;
        const auto addList = [&](const void* sender, std::uint32_t name) {
            if (const Registrations* list = m_bySender.find(SenderKey{sender, name})) {
                lists[listCount++] = {list->begin(), list->end()};
            }
        };
        // A name nobody registered for reaches only the observers of every name.
        const std::uint32_t name = nameNumber(notification.name);
        const bool named = !notification.name.empty();
        if (notification.object) {
            if (named && name != unknownName) {
                addList(notification.object, name);
            }
            addList(notification.object, 0);
        }
        if (named && name != unknownName) {
            addList(nullptr, name);
        }
        addList(nullptr, 0);
        // The lists merged by registration order.
        for (;;) {
            std::size_t next = listCount;
            for (std::size_t k = 0; k < listCount; ++k) {
                // Picks the list whose head has the lowest id. Lists with ids 1, 4 and 2, 3 yield
                // 1, 2, 3, 4, so handlers run in the order they were added.
                if (lists[k].first != lists[k].second &&
                    (next == listCount || lists[k].first->id < lists[next].first->id)) {
                    next = k;
                }
            }
            if (next == listCount) {
                break;
            }
            // Removed entries still take part in the merge but have no pointer. The shared pointer
            // taken here keeps a target alive if it is removed before its turn.
            if (Registration* r = (lists[next].first++)->registration) {
                targets.push_back(r->shared_from_this());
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
    // A flag that isn't set leaves its field uncompared; with onName alone, equal names match
    // whatever their senders.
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
    // Several waiting notifications can share a key, so the index entry is found by its iterator.
    // This must precede the move below, which empties the name.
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
    // With both flags set the key index gives the matches directly; other combinations need a walk
    // over everything waiting.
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
        // Posted after the mutex is released, since handlers may enqueue or dequeue on this same
        // queue.
        m_center.post(notification);
        return;
    }
    std::lock_guard lock(m_mutex);
    removeMatching(notification, coalescing);
    // The key is copied out before the notification is moved into the list.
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
    // Each style has its own flag, so however many notifications are enqueued, at most one pass
    // per style is pending.
    bool& scheduled = style == PostingStyle::asap ? m_asapScheduled : m_idleScheduled;
    if (scheduled) {
        return;
    }
    scheduled = true;
    // The block holds the flag weakly and checks it before using the queue, so a pass that runs
    // after the queue's destruction does nothing.
    std::weak_ptr<bool> alive = m_alive;
    dispatch::mainQueue()->async([this, alive, style] {
        if (auto flag = alive.lock(); flag && *flag) {
            postWaiting(style);
        }
    });
}

void NotificationQueue::postWaiting(PostingStyle style) {
    // The pending flag is cleared and the due notifications are taken under one lock. Anything a
    // handler enqueues during the posting below schedules a new pass instead of joining this one.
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
                // The successor is taken first, because eraseWaiting invalidates the current
                // iterator.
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
