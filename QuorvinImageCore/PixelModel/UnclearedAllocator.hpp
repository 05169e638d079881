// An allocator for large buffers whose every element is written before it is read: a resize
// leaves new elements as they come instead of value-initialising them, so a block's fresh pages
// are touched first by the threads that write it (clearing touched the whole block on one
// thread first). Otherwise std::allocator.
#pragma once

#include "Platform/ci/LargePages.hpp"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// At least `size` elements of `block`, kept from use to use (a tool's page-sized plane: a fresh
// block would be faulted in on every click); a block grown asks for large pages before its first
// touch, which is the workers' (see LargePages.hpp). Its elements are as the last use left them.
template <typename T>
[[nodiscard]] T* reusedBlock(std::vector<T, UnclearedAllocator<T>>& block, std::size_t size) {
    if (block.size() < size) {
        block = {};
        block.reserve(size);
        ci::adviseLargePages(block.data(), size * sizeof(T));
        block.resize(size);
    }
    return block.data();
}

} // namespace qic
