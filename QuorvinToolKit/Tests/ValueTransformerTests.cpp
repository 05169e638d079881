/*
 * Checks that logarithms and their inverses round-trip for number and text inputs, that absent
 * values stay absent, that unsupported types end the process, and that the name registry adds,
 * replaces and removes entries. Expected values are compared with small tolerances where a
 * quotient of two logarithms is involved. The registry test works on process-wide state and
 * removes its name at the end.
 */
#include "QuorvinToolKit/Transformers/LogarithmicValueTransformer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The cast demands exactly a double and throws std::bad_any_cast for an empty or differently typed
// result, so each use also checks the result type.
double number(const std::any& value) { return std::any_cast<double>(value); }

TEST(LogarithmicValueTransformer, MapsToTheLogarithmAndBack) {
    const qtk::LogarithmicValueTransformer ten(10);
    EXPECT_NEAR(number(ten.transformedValue(1000.0)), 3, 1e-15);
    EXPECT_DOUBLE_EQ(number(ten.reverseTransformedValue(3.0)), 1000);
    EXPECT_NEAR(number(ten.transformedValue(std::string("100"))), 2, 1e-15);
    // The literal decays to const char* inside the std::any, which is a separate branch from the
    // std::string above.
    EXPECT_NEAR(number(ten.transformedValue("100")), 2, 1e-15);
    EXPECT_NEAR(number(ten.transformedValue(100)), 2, 1e-15);
    EXPECT_NEAR(number(ten.transformedValue(100.0f)), 2, 1e-7);

    const qtk::LogarithmicValueTransformer thousand(qtk::featherTransformerBase);
    // The logarithm of 1 is exactly 0, so no tolerance is needed.
    EXPECT_EQ(number(thousand.transformedValue(1.0)), 0);
    EXPECT_DOUBLE_EQ(number(thousand.reverseTransformedValue(0.5)), std::sqrt(1000.0));
    EXPECT_EQ(thousand.transformedValueClass(), std::type_index(typeid(double)));
    EXPECT_TRUE(thousand.allowsReverseTransformation());
}

TEST(LogarithmicValueTransformer, AbsentStaysAbsentAndNonPositiveIsNotSpecial) {
    const qtk::LogarithmicValueTransformer ten(10);
    const qtk::NegatingLogarithmicValueTransformer negating(10);
    // The casts give both list elements one type, which the braced list needs for deduction. The
    // calls then go through the virtual functions of the base class.
    for (const qtk::ValueTransformer* t :
         {static_cast<const qtk::ValueTransformer*>(&ten), static_cast<const qtk::ValueTransformer*>(&negating)}) {
        EXPECT_FALSE(t->transformedValue(std::any()).has_value());
        EXPECT_FALSE(t->reverseTransformedValue(std::any()).has_value());
    }
    EXPECT_EQ(number(ten.transformedValue(0.0)), -INFINITY);
    // NaN compares unequal even to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(number(ten.transformedValue(-1.0))));
}

TEST(NegatingLogarithmicValueTransformer, ReversesTheSign) {
    const qtk::NegatingLogarithmicValueTransformer negating(10);
    EXPECT_NEAR(number(negating.transformedValue(0.01)), 2, 1e-15);
    EXPECT_DOUBLE_EQ(number(negating.reverseTransformedValue(2.0)), 0.01);
    // The text is read as -1 and negated to 1, and 10 to the power 1 is 10.
    EXPECT_DOUBLE_EQ(number(negating.reverseTransformedValue(std::string("-1"))), 10);
}

TEST(LogarithmicValueTransformerDeathTest, OtherValuesAreFatal) {
    const qtk::LogarithmicValueTransformer ten(10);
    // The statement runs in a child process, so the fatal error does not end the test run.
    EXPECT_DEATH(
        (void)ten.transformedValue(std::vector<int>{1}),
        "LogarithmicValueTransformer.cpp:[0-9]+: Cannot transform .*vector.* with LogarithmicValueTransformer");
    const qtk::NegatingLogarithmicValueTransformer negating(10);
    // The message names the base class here too, since the shared numericValue builds it.
    EXPECT_DEATH((void)negating.reverseTransformedValue(std::vector<int>{1}),
                 "Cannot transform .* with LogarithmicValueTransformer");
}

TEST(ValueTransformerRegistry, RegistersByName) {
    const auto feather = std::make_shared<qtk::LogarithmicValueTransformer>(qtk::featherTransformerBase);
    qtk::ValueTransformer::setValueTransformer(feather, qtk::featherTransformerName);
    const auto found = qtk::ValueTransformer::valueTransformer("FeatherTransformer");
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_EQ(found, feather);
    EXPECT_NEAR(number(found->transformedValue(1000.0)), 1, 1e-15);
    const auto names = qtk::ValueTransformer::valueTransformerNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "FeatherTransformer"), names.end());

    // A later registration replaces the earlier; null removes the name.
    const auto other = std::make_shared<qtk::NegatingLogarithmicValueTransformer>(10);
    qtk::ValueTransformer::setValueTransformer(other, qtk::featherTransformerName);
    EXPECT_EQ(qtk::ValueTransformer::valueTransformer(qtk::featherTransformerName), other);
    qtk::ValueTransformer::setValueTransformer(nullptr, qtk::featherTransformerName);
    EXPECT_EQ(qtk::ValueTransformer::valueTransformer(qtk::featherTransformerName), nullptr);
    EXPECT_EQ(qtk::ValueTransformer::valueTransformer("NoSuchTransformer"), nullptr);
}

} // namespace
