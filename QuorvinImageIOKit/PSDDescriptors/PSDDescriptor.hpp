// Action descriptors: a tree of typed values under keys, with a class identifier, in the
// byte form that tagged blocks of layer effects, fills, adjustments and artboards carry.
//
// A PSDDescriptor is a reference type: a descriptor stored as a value of another is the
// same shared object (std::shared_ptr), not a copy. Items keep their insertion order, so
// data() is deterministic; storing under an existing key replaces the value in place.
// A descriptor is used by one thread at a time and takes no locks.
//
// read() parses from a scanner placed at the version field (top level) or at the name
// (nested); it only adds to the descriptor and writes one diagnostic line per item to
// standard output. Nesting from a file is limited to maximumNestingDepth descriptors and
// lists. data() gives the byte form and marks every nested descriptor it writes as
// nested. Failures are PSDError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

namespace qio {

class PSDDescriptor;
class PSDScanner;

// A class identifier, key or enumeration identifier: either a four-character code or a
// text. The two kinds never compare equal, even when they spell the same letters.
class PSDUnifiedStringValue {
public:
    enum class Kind : std::uint8_t { fourCharCode = 0, string = 1 };

    [[nodiscard]] static PSDUnifiedStringValue fourCharCode(const PSDFourCharCode& code) {
        return PSDUnifiedStringValue(Storage(std::in_place_index<0>, code));
    }
    // A code written in the source; other than four characters is a programming error.
    [[nodiscard]] static PSDUnifiedStringValue fourCharCode(std::string_view literal);
    [[nodiscard]] static PSDUnifiedStringValue string(std::string text) {
        return PSDUnifiedStringValue(Storage(std::in_place_index<1>, std::move(text)));
    }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value.index()); }
    [[nodiscard]] bool isFourCharCode() const { return m_value.index() == 0; }
    // The code, or null for a text identifier.
    [[nodiscard]] const PSDFourCharCode* code() const { return std::get_if<0>(&m_value); }
    // The code's characters or the text.
    [[nodiscard]] const std::string& text() const {
        return isFourCharCode() ? std::get<0>(m_value).rawValue() : std::get<1>(m_value);
    }
    // A text identifier as it is; a code between apostrophes ('Grdn').
    [[nodiscard]] std::string description() const;

    friend bool operator==(const PSDUnifiedStringValue&, const PSDUnifiedStringValue&) = default;

private:
    using Storage = std::variant<PSDFourCharCode, std::string>;
    explicit PSDUnifiedStringValue(Storage value) : m_value(std::move(value)) {}

    Storage m_value;
};

// An enumerated value: its type and its value.
struct PSDEnumerated {
    PSDUnifiedStringValue type;
    PSDUnifiedStringValue value;

    // [Enum('BlnM') 'Nrml']
    [[nodiscard]] std::string description() const;
    friend bool operator==(const PSDEnumerated&, const PSDEnumerated&) = default;
};

// A double with a unit.
struct PSDUnitFloat {
    enum class Unit : std::uint8_t { angle, resolution, distance, none, percent, pixels };

    Unit unit = Unit::none;
    double value = 0.0;

    // "#Ang", "#Rsl", "#Rlt", "#Nne", "#Prc", "#Pxl".
    [[nodiscard]] static const PSDFourCharCode& unitKey(Unit unit);
    [[nodiscard]] static std::optional<Unit> unitForKey(const PSDFourCharCode& key);
    // The value in its shortest round-trip form and the unit's suffix: "100.0 %".
    [[nodiscard]] std::string debugDescription() const;

    friend bool operator==(const PSDUnitFloat&, const PSDUnitFloat&) = default;
};

struct PSDDescriptorPropertyValue;
// A list value; its elements may be of mixed kinds.
using PSDDescriptorList = std::vector<PSDDescriptorPropertyValue>;
using PSDDescriptorData = std::vector<std::uint8_t>;

// The kinds a descriptor stores. A null descriptor pointer is no value and cannot be written.
using PSDDescriptorValueStorage = std::variant<std::shared_ptr<PSDDescriptor>, double, PSDUnitFloat, std::string,
                                               PSDEnumerated, std::int32_t, bool, PSDDescriptorList, PSDDescriptorData>;

struct PSDDescriptorPropertyValue : PSDDescriptorValueStorage {
    using PSDDescriptorValueStorage::PSDDescriptorValueStorage;

    // The value when it is exactly of kind T, else null.
    template <typename T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(static_cast<const PSDDescriptorValueStorage*>(this));
    }
};

} // namespace qio

template <>
struct std::hash<qio::PSDUnifiedStringValue> {
    std::size_t operator()(const qio::PSDUnifiedStringValue& v) const noexcept {
        return std::hash<std::string>{}(v.text()) * 31 + static_cast<std::size_t>(v.kind());
    }
};

namespace qio {

class PSDDescriptor {
public:
    using UnifiedStringValue = PSDUnifiedStringValue;
    using Enumerated = PSDEnumerated;
    using Property = std::pair<UnifiedStringValue, PSDDescriptorPropertyValue>;

    // Descriptors and lists nested deeper than this in a file are refused as corrupt.
    static constexpr int maximumNestingDepth = 64;

    // Class "null", the name of one zero character, no items.
    PSDDescriptor();
    explicit PSDDescriptor(UnifiedStringValue classID);

    // A nested descriptor has no version field in the byte form.
    bool isNested = false;
    // Kept exactly as read, a terminating zero character included.
    std::string name;
    UnifiedStringValue classID;

    // The items in insertion order.
    [[nodiscard]] const std::vector<Property>& properties() const { return m_properties; }
    [[nodiscard]] std::size_t size() const { return m_properties.size(); }
    // The value under the key, or null.
    [[nodiscard]] const PSDDescriptorPropertyValue* find(const UnifiedStringValue& key) const;
    // The value under the key when it is exactly of kind T, else null.
    template <typename T>
    [[nodiscard]] const T* get(const UnifiedStringValue& key) const {
        const PSDDescriptorPropertyValue* v = find(key);
        return v ? v->as<T>() : nullptr;
    }
    // Stores under the key; an existing value is replaced where it stands.
    void set(const UnifiedStringValue& key, PSDDescriptorPropertyValue value);
    // Removes the key; nothing when it is absent.
    void remove(const UnifiedStringValue& key);

    // Parses from the scanner's position into this descriptor: name and class are replaced,
    // items are added or overwrite earlier ones. On failure the descriptor keeps what was
    // read before it and the scanner stands where the failing read stopped. `big` (a PSB
    // file) changes nothing in the layout and is handed on to nested reads.
    void read(PSDScanner& scanner, bool big);
    // The byte form; on failure nothing is returned and only the nested flags of the
    // descriptors written so far have changed.
    [[nodiscard]] std::vector<std::uint8_t> data() const;

    [[nodiscard]] std::string debugDescription() const;

private:
    friend class DescriptorCodec;
    void readContents(PSDScanner& scanner, bool big, int depth);

    std::vector<Property> m_properties;
    std::unordered_map<UnifiedStringValue, std::size_t> m_index;
};

} // namespace qio
