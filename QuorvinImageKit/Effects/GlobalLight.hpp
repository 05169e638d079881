// GlobalLightSource: the light direction a page shares with the effects of its layers.
// The page implements it and posts globalLightWillChangeNotification and
// globalLightDidChangeNotification around every change, with
// itself as object. Main thread.
#pragma once

#include <string_view>

namespace qik {

inline constexpr std::string_view globalLightWillChangeNotification =
    "com.quorvin-it.QuorvinImageKit.globalLightWillChangeNotification";
inline constexpr std::string_view globalLightDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.globalLightDidChangeNotification";

class GlobalLightSource {
public:
    virtual ~GlobalLightSource() = default;
    // Degrees, [0, 360).
    [[nodiscard]] virtual double globalLightAngle() const = 0;
    // Degrees, 0 … 90.
    [[nodiscard]] virtual double globalLightAltitude() const = 0;
};

} // namespace qik
