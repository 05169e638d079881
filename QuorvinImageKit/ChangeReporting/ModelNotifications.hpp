// Notification names that several kinds of model object post.
#pragma once

#include <string_view>

namespace qik {

// A model object's properties changed; the object is the changed one. An owner that relays
// a part's change posts the same name with itself as object, so views observe what they show.
inline constexpr std::string_view propertiesDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.propertiesDidChangeNotification";

} // namespace qik
