// EditingLocks: the lock flags of layers, alpha channels and canvases, an option set over a
// signed 64-bit raw value that keeps every bit it is given. What each lock forbids is
// decided where the locks are checked. Persisted as an array of member names in a fixed
// order; bits of no member are not written. Plain value, any thread.
//
// EditingLockable: what a canvas mirrors the locks of (layers adopt it).
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qik {

inline constexpr std::string_view editingLocksDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.editingLocksDidChangeNotification";

struct EditingLocks {
    std::int64_t rawValue = 0;

    constexpr EditingLocks() = default;
    constexpr explicit EditingLocks(std::int64_t raw) : rawValue(raw) {}
    constexpr EditingLocks(std::initializer_list<EditingLocks> members) {
        for (const auto& m : members) {
            rawValue |= m.rawValue;
        }
    }

    static const EditingLocks transparencyLocked;
    static const EditingLocks contentLocked;
    static const EditingLocks positionLocked;
    // Bit 31: a set that holds it is still a positive number.
    static const EditingLocks editingLocked;

    [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
    [[nodiscard]] constexpr bool contains(EditingLocks member) const {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    // True when any flag of `members` is set.
    [[nodiscard]] constexpr bool containsAny(EditingLocks members) const { return (rawValue & members.rawValue) != 0; }

    // Each reports whether the member was held before.
    bool insert(EditingLocks member) {
        const bool had = contains(member);
        rawValue |= member.rawValue;
        return had;
    }
    bool remove(EditingLocks member) {
        const bool had = contains(member);
        rawValue &= ~member.rawValue;
        return had;
    }

    friend constexpr EditingLocks operator|(EditingLocks a, EditingLocks b) {
        return EditingLocks(a.rawValue | b.rawValue);
    }
    friend constexpr EditingLocks operator&(EditingLocks a, EditingLocks b) {
        return EditingLocks(a.rawValue & b.rawValue);
    }
    friend constexpr EditingLocks operator^(EditingLocks a, EditingLocks b) {
        return EditingLocks(a.rawValue ^ b.rawValue);
    }
    friend constexpr EditingLocks operator-(EditingLocks a, EditingLocks b) {
        return EditingLocks(a.rawValue & ~b.rawValue);
    }
    friend constexpr bool operator==(EditingLocks, EditingLocks) = default;

    void encode(fnd::Encoder& encoder) const;
    // Names of no member are ignored; a value that is not an array of strings fails with
    // the decoder's type error.
    [[nodiscard]] static EditingLocks decode(const fnd::Decoder& decoder);
};

inline constexpr EditingLocks EditingLocks::transparencyLocked{std::int64_t{1}};
inline constexpr EditingLocks EditingLocks::contentLocked{std::int64_t{2}};
inline constexpr EditingLocks EditingLocks::positionLocked{std::int64_t{4}};
inline constexpr EditingLocks EditingLocks::editingLocked{std::int64_t{0x80000000}};

class EditingLockable {
public:
    virtual ~EditingLockable() = default;
    [[nodiscard]] virtual EditingLocks locks() const = 0;
    virtual void setLocks(EditingLocks locks) = 0;
};

} // namespace qik
