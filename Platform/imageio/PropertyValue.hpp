// Image property values: the dictionaries a source reports per image and a destination
// takes per image, keyed by the platform's property names (PropertyKeys.hpp). A value is a
// boolean, an integer, a real, a text, bytes, an array or an insertion-ordered dictionary.
// Plain values; copies are independent.
#pragma once

#include "Platform/imageio/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace imageio {

class PropertyValue;

// Insertion-ordered map from text keys to values; setting an existing key keeps its place.
class PropertyDictionary {
public:
    using Entry = std::pair<std::string, PropertyValue>;

    [[nodiscard]] const PropertyValue* find(std::string_view key) const;
    [[nodiscard]] PropertyValue* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string_view key, PropertyValue value);
    bool remove(std::string_view key);
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    [[nodiscard]] bool empty() const;
    [[nodiscard]] std::size_t size() const;

    // Typed look-ups: absent when missing or of another kind. Numbers convert between
    // integer and real; numeric texts do not.
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] std::optional<double> real(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> text(std::string_view key) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
    [[nodiscard]] const PropertyDictionary* dictionary(std::string_view key) const;

    friend bool operator==(const PropertyDictionary&, const PropertyDictionary&);

private:
    std::vector<Entry> m_entries;
};

using PropertyArray = std::vector<PropertyValue>;

class PropertyValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, PropertyArray, PropertyDictionary>;

    PropertyValue() : m_value(std::int64_t{0}) {}
    PropertyValue(bool v) : m_value(v) {}
    PropertyValue(int v) : m_value(std::int64_t{v}) {}
    PropertyValue(unsigned v) : m_value(std::int64_t{v}) {}
    PropertyValue(std::int64_t v) : m_value(v) {}
    PropertyValue(std::uint64_t v) : m_value(static_cast<std::int64_t>(v)) {}
    PropertyValue(double v) : m_value(v) {}
    PropertyValue(const char* v) : m_value(std::string(v)) {}
    PropertyValue(std::string v) : m_value(std::move(v)) {}
    PropertyValue(std::string_view v) : m_value(std::string(v)) {}
    PropertyValue(Bytes v) : m_value(std::move(v)) {}
    PropertyValue(PropertyArray v) : m_value(std::move(v)) {}
    PropertyValue(PropertyDictionary v) : m_value(std::move(v)) {}

    [[nodiscard]] const Storage& storage() const { return m_value; }
    template <typename T>
    [[nodiscard]] const T* get() const {
        return std::get_if<T>(&m_value);
    }
    [[nodiscard]] std::optional<std::int64_t> asInteger() const;
    [[nodiscard]] std::optional<double> asReal() const;

    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;

private:
    Storage m_value;
};

inline bool PropertyDictionary::empty() const { return m_entries.empty(); }
inline std::size_t PropertyDictionary::size() const { return m_entries.size(); }

} // namespace imageio
