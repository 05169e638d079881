// Posted by a layer, with its notificationObject() as object, after its layer mask was
// turned on or off (isMaskTurnedOn), so that panels marking a turned-off mask follow it.
#pragma once

#include <string_view>

namespace qik {

inline constexpr std::string_view isMaskTurnedOnNotification =
    "com.quorvin-it.QuorvinImageKit.ImageLayer.isMaskTurnedOn";

} // namespace qik
