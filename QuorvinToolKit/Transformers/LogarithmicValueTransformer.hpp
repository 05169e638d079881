// Transformers for sliders over settings that span orders of magnitude: the slider shows
// the logarithm of the value in a fixed base.
//
// Input values are numbers (any arithmetic type) or texts (std::string, std::string_view,
// const char*), read as their double value; a text by its leading number, 0 when it has
// none. Results are doubles, or absent for an absent value. Any other input is a
// programming error and ends the program. Values not above 0 are not special-cased: their
// logarithms are −∞ and NaN.
#pragma once

#include "QuorvinToolKit/Transformers/ValueTransformer.hpp"

#include <string_view>

namespace qtk {

// Registered by the application at launch for feather radii.
inline constexpr std::string_view featherTransformerName = "FeatherTransformer";
inline constexpr double featherTransformerBase = 1000;

class LogarithmicValueTransformer : public ValueTransformer {
public:
    explicit LogarithmicValueTransformer(double base) : m_base(base) {}

    [[nodiscard]] double base() const { return m_base; }

    [[nodiscard]] std::type_index transformedValueClass() const override { return typeid(double); }
    // ln(x) / ln(base).
    [[nodiscard]] std::any transformedValue(const std::any& value) const override;
    // base^x.
    [[nodiscard]] std::any reverseTransformedValue(const std::any& value) const override;

    // The double value of a number or text input; a fatal error for anything else.
    [[nodiscard]] static double numericValue(const std::any& value);

private:
    double m_base;
};

// The logarithm with its sign reversed: −(ln(x) / ln(base)) and base^(−x).
class NegatingLogarithmicValueTransformer final : public LogarithmicValueTransformer {
public:
    explicit NegatingLogarithmicValueTransformer(double base) : LogarithmicValueTransformer(base) {}

    [[nodiscard]] std::any transformedValue(const std::any& value) const override;
    [[nodiscard]] std::any reverseTransformedValue(const std::any& value) const override;
};

} // namespace qtk
