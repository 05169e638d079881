// A box that refers to one object without keeping it alive, so that a list of observers
// does not own what it observes (image providers keep their consumers this way).
//
// A plain value over a std::weak_ptr: copies refer to the same object. No lock: a box is
// used from the thread or queue of the record that holds it. T may be void, for a list
// over objects of any type.
#pragma once

#include <memory>

namespace qtk {

template <typename T>
class Weak {
public:
    Weak() = default;
    explicit Weak(const std::shared_ptr<T>& object) : m_value(object) {}

    // The object while it is alive, else null.
    [[nodiscard]] std::shared_ptr<T> value() const { return m_value.lock(); }
    // Null clears the reference.
    void setValue(const std::shared_ptr<T>& object) { m_value = object; }

private:
    std::weak_ptr<T> m_value;
};

} // namespace qtk
