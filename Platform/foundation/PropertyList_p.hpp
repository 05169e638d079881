// Helpers shared by the binary and XML forms.
#pragma once

#include <string_view>

namespace fnd::plist::detail {

[[nodiscard]] bool isValidUtf8(std::string_view text);

} // namespace fnd::plist::detail
