// A shared box for one optional cached value. A value record keeps a
// std::shared_ptr<ValueCache<T>> so that a const member can fill or clear the cache, and
// every copy of the record sees the same cache until one of them puts a new box in place.
//
// No lock: the box is used from one thread at a time, that of the record holding it.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace qtk {

template <typename T>
class ValueCache {
public:
    ValueCache() = default;
    explicit ValueCache(T value) : m_value(std::move(value)) {}

    [[nodiscard]] static std::shared_ptr<ValueCache> make() { return std::make_shared<ValueCache>(); }
    [[nodiscard]] static std::shared_ptr<ValueCache> make(T value) {
        return std::make_shared<ValueCache>(std::move(value));
    }

    [[nodiscard]] const std::optional<T>& value() const { return m_value; }
    void setValue(std::optional<T> value) { m_value = std::move(value); }
    void clear() { m_value.reset(); }

private:
    std::optional<T> m_value;
};

} // namespace qtk
