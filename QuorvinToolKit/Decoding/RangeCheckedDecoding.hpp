// Range-checked reading of numeric settings from keyed archives (documents, presets, the
// pasteboard): a value outside the model's inclusive range, or a NaN, fails the whole read
// with QuorvinToolKitError instead of bringing the value into the program. Values are never
// clamped. Errors of the container itself (missing key, wrong type, damaged data) pass
// through unchanged.
//
//   opacity = qtk::decode<double>(container, "Opacity", 0, 1);
//   radius = qtk::decodeIfPresent<float>(container, "Radius", 0, 250);
//
// Floating-point types take the floating-point form (with the NaN test); other ordered
// types the ordered form.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <cmath>
#include <concepts>
#include <optional>
#include <string_view>

namespace qtk {

namespace detail {

template <std::floating_point T>
T checkedDecodedValue(T value, const T& min, const T& max) {
    if (std::isnan(value)) {
        throw QuorvinToolKitError(QuorvinToolKitErrorCode::decodedValueNotANumber);
    }
    if (min <= value && value <= max) {
        return value;
    }
    throw QuorvinToolKitError(QuorvinToolKitErrorCode::decodedValueOutOfRange);
}

template <std::totally_ordered T>
requires(!std::floating_point<T>) T checkedDecodedValue(T value, const T& min, const T& max) {
    if (min <= value && value <= max) {
        return value;
    }
    throw QuorvinToolKitError(QuorvinToolKitErrorCode::decodedValueOutOfRange);
}

template <typename T>
concept RangeDecodable = std::floating_point<T> || std::totally_ordered<T>;

} // namespace detail

// The value under the key, if it lies in min ... max; throws QuorvinToolKitError otherwise.
template <detail::RangeDecodable T>
[[nodiscard]] T decode(const fnd::KeyedDecodingContainer& container, std::string_view key,
                       const std::type_identity_t<T>& min, const std::type_identity_t<T>& max) {
    return detail::checkedDecodedValue(container.decode<T>(key), min, max);
}

// Absent when the key is missing or holds the null value, with no check; otherwise as decode.
template <detail::RangeDecodable T>
[[nodiscard]] std::optional<T> decodeIfPresent(const fnd::KeyedDecodingContainer& container, std::string_view key,
                                               const std::type_identity_t<T>& min, const std::type_identity_t<T>& max) {
    std::optional<T> value = container.decodeIfPresent<T>(key);
    if (!value) {
        return std::nullopt;
    }
    return detail::checkedDecodedValue(std::move(*value), min, max);
}

} // namespace qtk
