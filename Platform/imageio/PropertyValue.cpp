/*
 * Implements a small dictionary that keeps its entries in insertion order and finds them by linear
 * search, together with the numeric conversions of the values it holds. The typed getters all go
 * through find() and answer an absent key and a value of an unsuitable type alike, with an empty
 * result. Numbers convert between integer and real, while text, booleans and nested dictionaries
 * must match their type exactly.
 */
#include "Platform/imageio/PropertyValue.hpp"

#include <algorithm>
#include <cmath>

namespace imageio {

// The pointer leads into m_entries, so do not keep it across a set() or remove().
const PropertyValue* PropertyDictionary::find(std::string_view key) const {
    for (const auto& e : m_entries) {
        if (e.first == key) {
            return &e.second;
        }
    }
    return nullptr;
}

PropertyValue* PropertyDictionary::find(std::string_view key) {
    for (auto& e : m_entries) {
        if (e.first == key) {
            return &e.second;
        }
    }
    return nullptr;
}

// Replacing keeps the entry's position and a new key goes to the end, so set() never creates a
// duplicate.
void PropertyDictionary::set(std::string_view key, PropertyValue value) {
    if (auto* existing = find(key)) {
        *existing = std::move(value);
    } else {
        m_entries.emplace_back(std::string(key), std::move(value));
    }
}

bool PropertyDictionary::remove(std::string_view key) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    if (it == m_entries.end()) {
        return false;
    }
    m_entries.erase(it);
    return true;
}

std::optional<std::int64_t> PropertyDictionary::integer(std::string_view key) const {
    const auto* v = find(key);
    return v ? v->asInteger() : std::nullopt;
}

std::optional<double> PropertyDictionary::real(std::string_view key) const {
    const auto* v = find(key);
    return v ? v->asReal() : std::nullopt;
}

std::optional<std::string> PropertyDictionary::text(std::string_view key) const {
    const auto* v = find(key);
    if (const auto* s = v ? v->get<std::string>() : nullptr) {
        return *s;
    }
    return std::nullopt;
}

// An integer 1 is not taken for true.
std::optional<bool> PropertyDictionary::boolean(std::string_view key) const {
    const auto* v = find(key);
    if (const auto* b = v ? v->get<bool>() : nullptr) {
        return *b;
    }
    return std::nullopt;
}

const PropertyDictionary* PropertyDictionary::dictionary(std::string_view key) const {
    const auto* v = find(key);
    return v ? v->get<PropertyDictionary>() : nullptr;
}

// Order counts: the same entries inserted in a different order compare unequal.
bool operator==(const PropertyDictionary& a, const PropertyDictionary& b) { return a.m_entries == b.m_entries; }

std::optional<std::int64_t> PropertyValue::asInteger() const {
    if (const auto* i = get<std::int64_t>()) {
        return *i;
    }
    if (const auto* d = get<double>()) {
        // Casting NaN or a value outside the 64-bit range is undefined, so the limit stays just
        // below 2^63, about 9.223e18. The cast truncates toward zero: 2.9 gives 2 and -2.9 gives
        // -2.
        if (std::isfinite(*d) && *d >= -9.2e18 && *d <= 9.2e18) {
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

std::optional<double> PropertyValue::asReal() const {
    if (const auto* d = get<double>()) {
        return *d;
    }
    if (const auto* i = get<std::int64_t>()) {
        // Integers beyond 2^53 may be rounded here.
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

} // namespace imageio
