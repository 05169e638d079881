// The framework's start: the defaults it falls back on and the transformers of the brush
// sliders.
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinToolKit/Transformers/LogarithmicValueTransformer.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace qik {
namespace {

TEST(ModuleInitialization, RegistersTheDefaultsAndTheSliderTransformers) {
    QuorvinImageKitModuleInitialization::initializeModule();
    auto& defaults = fnd::UserDefaults::standard();
    const auto stored = defaults.object(kColorInspectorDisplayModeKey);
    defaults.removeObject(kColorInspectorDisplayModeKey);
    EXPECT_EQ(defaults.integer(kColorInspectorDisplayModeKey), 2);
    defaults.set(kColorInspectorDisplayModeKey, fnd::plist::Value(std::int64_t{5}));
    EXPECT_EQ(defaults.integer(kColorInspectorDisplayModeKey), 5);
    if (stored) {
        defaults.set(kColorInspectorDisplayModeKey, *stored);
    } else {
        defaults.removeObject(kColorInspectorDisplayModeKey);
    }

    const auto size = std::dynamic_pointer_cast<const qtk::LogarithmicValueTransformer>(
        qtk::ValueTransformer::valueTransformer(kBrushSizeTransformerName));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->base(), Brush::maxSize);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(size->reverseTransformedValue(1.0)), Brush::maxSize);
    const auto distance = std::dynamic_pointer_cast<const qtk::LogarithmicValueTransformer>(
        qtk::ValueTransformer::valueTransformer(kBrushDistanceTransformerName));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->base(), 10);
}

TEST(ModuleInitialization, AngleTransformerTurnsBrushAnglesIntoSliderAngles) {
    QuorvinImageKitModuleInitialization::initializeModule();
    const auto angle = qtk::ValueTransformer::valueTransformer(kSliderAngleTransformerName);
    ASSERT_NE(angle, nullptr);
    const struct {
        std::any in;
        double out;
    } cases[] = {{0.0, 90}, {90, 0}, {180.0, 270}, {300.0, 150}, {500.0, -50}, {std::string("45"), 45}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(std::any_cast<double>(angle->transformedValue(c.in)), c.out) << c.out;
        EXPECT_DOUBLE_EQ(std::any_cast<double>(angle->reverseTransformedValue(c.in)), c.out) << c.out;
    }
    EXPECT_FALSE(angle->transformedValue({}).has_value());
}

TEST(ModuleInitializationDeathTest, AngleOfNeitherNumberNorTextIsFatal) {
    const CircularSliderAngleValueTransformer angle;
    EXPECT_DEATH((void)angle.transformedValue(std::vector<int>{1}),
                 "Cannot transform .* with BrushAngleValueTransformer");
}

} // namespace
} // namespace qik
