// Restoring the application's free-standing windows by their identifiers: each identifier
// goes to the window that carries it (start window, preferences, what's new, camera and
// scanner import). The Photos window of other desktops has no counterpart here and is
// passed over: no window and no error. Any other identifier is the internal-inconsistency
// error (9999). Main thread.
#pragma once

#include "CorvaloApp/Document/ErrorHandling.hpp"

#include <string>
#include <string_view>
#include <variant>

class QWidget;

namespace corvalo {

inline constexpr std::string_view photosBrowserWindowIdentifier = "com.quorvin-it.Corvalo.PhotosBrowserWindow";

// The window for the identifier (null for one passed over), or the error.
[[nodiscard]] std::variant<QWidget*, DocumentError> restoreApplicationWindow(const std::string& identifier);

} // namespace corvalo
