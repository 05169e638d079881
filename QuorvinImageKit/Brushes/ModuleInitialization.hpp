// The image framework's start: its bundle (data folder and string tables), the
// user-defaults fallbacks it relies on and the value transformers that brush sliders name
// ("QIKBrushSizeTransformer", logarithmic in base Brush::maxSize;
// "QIKBrushDistanceTransformer", base 10; "QIKSliderAngleTransformer", a brush angle as the
// angle of a circular slider). Called once at start by the application and by the test
// programs, before any brush panel exists; a second call changes nothing. Main thread.
#pragma once

#include "QuorvinToolKit/Transformers/ValueTransformer.hpp"

#include <string_view>

namespace qik {

inline constexpr std::string_view kBrushSizeTransformerName = "QIKBrushSizeTransformer";
inline constexpr std::string_view kBrushDistanceTransformerName = "QIKBrushDistanceTransformer";
inline constexpr std::string_view kSliderAngleTransformerName = "QIKSliderAngleTransformer";
inline constexpr std::string_view kColorInspectorDisplayModeKey = "ColorInspector Display Mode";

struct QuorvinImageKitModuleInitialization {
    static void initializeModule();
};

// fmod(360 − v + 90, 360) both ways (the remainder keeps the dividend's sign): brush angle 0
// is slider angle 90, 90 is 0, 300 is 150, 500 is −50. Numbers, or texts read as numbers;
// an absent value gives none; anything else is a programming error (fatal).
class CircularSliderAngleValueTransformer final : public qtk::ValueTransformer {
public:
    [[nodiscard]] std::type_index transformedValueClass() const override { return typeid(double); }
    [[nodiscard]] std::any transformedValue(const std::any& value) const override;
    [[nodiscard]] std::any reverseTransformedValue(const std::any& value) const override {
        return transformedValue(value);
    }
};

} // namespace qik
