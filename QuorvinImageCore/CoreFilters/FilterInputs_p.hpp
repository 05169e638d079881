// Typed reads of a filter's key-value inputs that tell a missing input from a present one.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <optional>
#include <string_view>

namespace qic::detail {

[[nodiscard]] inline std::optional<ci::Vector> inputVector(const ci::Filter& filter, std::string_view key) {
    const std::any* v = filter.value(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* vector = std::any_cast<ci::Vector>(v)) {
        return *vector;
    }
    if (const auto* point = std::any_cast<cg::Point>(v)) {
        return ci::Vector::fromPoint(*point);
    }
    return std::nullopt;
}

[[nodiscard]] inline std::optional<double> inputNumber(const ci::Filter& filter, std::string_view key) {
    const std::any* v = filter.value(key);
    return v ? ci::anyNumber(*v) : std::nullopt;
}

// Stores a value, or removes the input when it is absent.
template <typename T>
void setInput(ci::Filter& filter, std::string_view key, const std::optional<T>& value) {
    filter.setValue(key, value ? std::any(*value) : std::any());
}

} // namespace qic::detail
