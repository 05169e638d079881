// Texts of the utility framework's views, looked up in the framework's bundle
// ("com.quorvin-it.QuorvinToolKit") when the application registered one; the English key
// is the text otherwise.
#pragma once

#include <QString>

#include <string_view>

namespace qtk::ui {

inline constexpr std::string_view frameworkBundleIdentifier = "com.quorvin-it.QuorvinToolKit";

// `comment` tells translators where the text appears; it is not looked up.
[[nodiscard]] QString localized(std::string_view key, std::string_view comment);

} // namespace qtk::ui
