// Restoring the application's free-standing windows by their identifiers: each identifier
// goes to the window that carries it (start window, preferences, what's new, camera and
// scanner import, the resource manager). The Photos window of other desktops has no counterpart here and is
// passed over: no window and no error. Any other identifier is the internal-inconsistency
// error (9999). The windows shown at quit are kept in the settings and come back at the
// next launch. Main thread.
#pragma once

#include "CorvaloApp/Document/ErrorHandling.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QWidget;

namespace corvalo {

inline constexpr std::string_view photosBrowserWindowIdentifier = "com.quorvin-it.Corvalo.PhotosBrowserWindow";

// The window for the identifier (null for one passed over), or the error.
[[nodiscard]] std::variant<QWidget*, DocumentError> restoreApplicationWindow(const std::string& identifier);

// The identifiers of the free-standing windows shown now.
[[nodiscard]] std::vector<std::string> shownApplicationWindows();
// Keeps the shown windows for the next launch, and reads them back.
void saveApplicationWindows();
[[nodiscard]] std::vector<std::string> savedApplicationWindows();
// Restores and shows each window; one passed over or refused is left out (a refusal is
// logged). Answers the windows shown.
std::vector<QWidget*> restoreApplicationWindows(const std::vector<std::string>& identifiers);

} // namespace corvalo
