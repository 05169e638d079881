// What the window controller's files share and nobody else sees.
#pragma once

#include "Platform/foundation/Log.hpp"

#include <exception>
#include <string>

#include <functional>
#include <memory>
#include <vector>

namespace corvalo {

// The items of a list that are of the kind, in order.
template <typename T, typename Items>
std::vector<std::shared_ptr<T>> ofKind(const Items& items) {
    std::vector<std::shared_ptr<T>> result;
    for (const auto& item : items) {
        if (auto cast = std::dynamic_pointer_cast<T>(item)) {
            result.push_back(std::move(cast));
        }
    }
    return result;
}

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
