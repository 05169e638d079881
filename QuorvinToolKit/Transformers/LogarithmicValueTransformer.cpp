/*
 * Turns a std::any into a double and maps it to its logarithm in a fixed base, or back by raising
 * the base to it. Both classes read their input through numericValue, which matches the stored
 * type exactly and ends the program for a type it does not know. Absent values must therefore be
 * answered before that call. The negating class reuses the base class's arithmetic and flips the
 * sign after the logarithm or before the power.
 */
#include "QuorvinToolKit/Transformers/LogarithmicValueTransformer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <cmath>
#include <cstdint>
#include <cxxabi.h>
#include <memory>
#include <string>

namespace qtk {

namespace {

// Tries the listed types in turn and stops at the first exact match; out is left untouched when
// none matches. A bool true becomes 1, and a char gives its character code.
template <typename... Ts>
bool numberOf(const std::any& value, double& out) {
    return ((value.type() == typeid(Ts) ? (out = static_cast<double>(std::any_cast<Ts>(value)), true) : false) || ...);
}

std::string anyTypeName(const std::any& value) {
    int status = 0;
    // The demangled name is allocated with malloc, so the pointer releases it with std::free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(value.type().name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : value.type().name();
}

} // namespace

double LogarithmicValueTransformer::numericValue(const std::any& value) {
    double number = 0;
    if (numberOf<double, float, long double, bool, char, signed char, unsigned char, short, unsigned short, int,
                 unsigned int, long, unsigned long, long long, unsigned long long>(value, number)) {
        return number;
    }
    if (const auto* text = std::any_cast<std::string>(&value)) {
        return doubleValue(*text);
    }
    if (const auto* text = std::any_cast<std::string_view>(&value)) {
        return doubleValue(*text);
    }
    if (const auto* text = std::any_cast<const char*>(&value)) {
        // A null pointer counts as 0, like a text without a number.
        return *text ? doubleValue(*text) : 0.0;
    }
    QTK_FATAL("Cannot transform value of type " + anyTypeName(value) + " with LogarithmicValueTransformer");
}

std::any LogarithmicValueTransformer::transformedValue(const std::any& value) const {
    // An empty any has type void, which numericValue would treat as fatal.
    if (!value.has_value()) {
        return {};
    }
    // Change of base: for 1000 in base 10 this is ln 1000 / ln 10, about 3.
    return std::log(numericValue(value)) / std::log(m_base);
}

std::any LogarithmicValueTransformer::reverseTransformedValue(const std::any& value) const {
    if (!value.has_value()) {
        return {};
    }
    return std::pow(m_base, numericValue(value));
}

std::any NegatingLogarithmicValueTransformer::transformedValue(const std::any& value) const {
    const std::any result = LogarithmicValueTransformer::transformedValue(value);
    if (!result.has_value()) {
        return {};
    }
    // For 0.01 in base 10 the inherited result is -2, so this returns 2.
    return -std::any_cast<double>(result);
}

std::any NegatingLogarithmicValueTransformer::reverseTransformedValue(const std::any& value) const {
    if (!value.has_value()) {
        return {};
    }
    // The input is converted first so that texts can be negated as well; the base class then
    // receives a double. An input of 2 in base 10 gives 10 to the power -2, or 0.01.
    return LogarithmicValueTransformer::reverseTransformedValue(std::any(-numericValue(value)));
}

} // namespace qtk
