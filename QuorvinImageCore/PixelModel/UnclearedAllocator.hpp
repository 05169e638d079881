// An allocator for large buffers whose every element is written before it is read: a resize
// leaves new elements as they come instead of value-initialising them, so a block's fresh pages
// are touched first by the threads that write it (clearing touched the whole block on one
// thread first). Otherwise std::allocator.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace qic {

template <typename T>
struct UnclearedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <typename U>
    explicit UnclearedAllocator(const UnclearedAllocator<U>& /*other*/) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

} // namespace qic
