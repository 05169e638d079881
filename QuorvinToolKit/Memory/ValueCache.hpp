// A shared box for one optional cached value. A value record keeps a
// std::shared_ptr<ValueCache<T>> so that a const member can fill or clear the cache, and
// every copy of the record sees the same cache until one of them puts a new box in place.
//
// Copies of a record may be used on different threads at once (a document's snapshot is
// written or measured on a worker while the document goes on being drawn on the main thread,
// and the two share their rasters), so the box takes a lock. `value` hands out a copy;
// `valueOrMake` fills an empty box once, and every caller gets the value that went in first.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qtk {

template <typename T>
class ValueCache {
public:
    ValueCache() = default;
    explicit ValueCache(T value) : m_value(std::move(value)) {}
    ValueCache(const ValueCache&) = delete;
    ValueCache& operator=(const ValueCache&) = delete;

    [[nodiscard]] static std::shared_ptr<ValueCache> make() { return std::make_shared<ValueCache>(); }
    [[nodiscard]] static std::shared_ptr<ValueCache> make(T value) {
        return std::make_shared<ValueCache>(std::move(value));
    }

    [[nodiscard]] std::optional<T> value() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    // The value in the box, not copied; null when it is empty. Good until the value is set
    // again or cleared.
    [[nodiscard]] const T* stored() const {
        std::lock_guard lock(m_mutex);
        return m_value ? &*m_value : nullptr;
    }
    void setValue(std::optional<T> value) {
        {
            std::lock_guard lock(m_mutex);
            std::swap(m_value, value);
        }
        // The value replaced goes here, outside the lock.
    }
    void clear() { setValue(std::nullopt); }

    // The value, made by `make()` when the box is empty. `make` runs outside the lock (it may
    // fill other boxes); when two callers make one at once, the first stored wins and the other
    // is dropped. The reference stays good until the value is set again or cleared.
    template <typename Make>
    [[nodiscard]] const T& valueOrMake(Make&& make) {
        {
            std::lock_guard lock(m_mutex);
            if (m_value) {
                return *m_value;
            }
        }
        T made = std::forward<Make>(make)();
        std::lock_guard lock(m_mutex);
        if (!m_value) {
            m_value = std::move(made);
        }
        return *m_value;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
};

} // namespace qtk
