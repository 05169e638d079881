/*
 * Gives slider angles their conversion and registers what the framework needs at start. The start
 * step runs under one process-wide flag: it registers the bundle first, then the default display
 * mode, then one transformer object under each of the three names.
 */
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"
#include "QuorvinToolKit/Transformers/LogarithmicValueTransformer.hpp"

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace qik {

namespace {

// The fold over || stops at the first listed type that matches. The typeid test is exact, so a
// number of an unlisted type, such as char, is not converted and ends in the fatal branch.
template <typename... Ts>
bool angleNumberOf(const std::any& value, double& out) {
    return ((value.type() == typeid(Ts) ? (out = static_cast<double>(std::any_cast<Ts>(value)), true) : false) || ...);
}

std::string describedAngleValue(const std::any& value) { return std::string("<") + value.type().name() + ">"; }

} // namespace

std::any CircularSliderAngleValueTransformer::transformedValue(const std::any& value) const {
    if (!value.has_value()) {
        return {};
    }
    double v = 0;
    if (!angleNumberOf<double, float, bool, short, unsigned short, int, unsigned int, long, unsigned long, long long,
                       unsigned long long>(value, v)) {
        if (const auto* text = std::any_cast<std::string>(&value)) {
            v = qtk::doubleValue(*text);
        } else if (const auto* view = std::any_cast<std::string_view>(&value)) {
            v = qtk::doubleValue(*view);
        } else {
            QTK_FATAL("Cannot transform " + describedAngleValue(value) + " with BrushAngleValueTransformer");
        }
    }
    // Subtracting from 450 undoes itself up to whole turns, which is why one formula serves both
    // directions: 300 gives 150, and 150 gives 300 again.
    return std::fmod(360 - v + 90, 360);
}

void QuorvinImageKitModuleInitialization::initializeModule() {
    static std::once_flag once;
    // If a step throws, the flag stays unset, so the next call runs the whole block again.
    std::call_once(once, [] {
        registerImageKitBundle();
        fnd::plist::Dictionary defaults;
        defaults.set(std::string(kColorInspectorDisplayModeKey), fnd::plist::Value(std::int64_t{2}));
        fnd::UserDefaults::standard().registerDefaults(defaults);
        qtk::ValueTransformer::setValueTransformer(std::make_shared<qtk::LogarithmicValueTransformer>(Brush::maxSize),
                                                   kBrushSizeTransformerName);
        qtk::ValueTransformer::setValueTransformer(std::make_shared<qtk::LogarithmicValueTransformer>(10),
                                                   kBrushDistanceTransformerName);
        qtk::ValueTransformer::setValueTransformer(std::make_shared<CircularSliderAngleValueTransformer>(),
                                                   kSliderAngleTransformerName);
    });
}

} // namespace qik
