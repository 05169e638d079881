// What the window controller's files share and nobody else sees.
#pragma once

#include "CorvaloApp/Commands/Command.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <exception>
#include <string>

#include <functional>
#include <memory>
#include <vector>

namespace corvalo {

// The item's part of a command row's validation or run (none: a run without an item).
[[nodiscard]] CommandItem commandItemOf(const QAction* item);
// The object name of a row's menu items: its id.
[[nodiscard]] QString commandObjectName(const Command& command);

// The property that names a toolbar item's action.
inline constexpr const char* actionProperty = "qvAction";

// Failures of the tools that no user action caused are written here, one line each.
inline constexpr fnd::LogCategory windowLog{"com.quorvin-it.Corvalo", "Window"};

inline void logFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        windowLog.log(e.what());
    } catch (...) {
        windowLog.log("Unknown error.");
    }
}

} // namespace corvalo
