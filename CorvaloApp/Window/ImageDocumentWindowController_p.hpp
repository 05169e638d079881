// What the window controller's files share and nobody else sees.
#pragma once

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Layers/ItemsOfKind.hpp"

#include <exception>
#include <string>

#include <functional>
#include <memory>
#include <vector>

namespace corvalo {

using qik::ofKind;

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

// The controller's place among the consumers of its focused item: each change of the item's
// image queues one histogram refresh. A sender other than the focused item is ignored.
class ImageDocumentWindowController::FocusConsumer final : public qic::ImageConsumer {
public:
    explicit FocusConsumer(std::function<void(qic::ImageProvider&)> changed) : m_changed(std::move(changed)) {}
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& /*rect*/) override { m_changed(sender); }

private:
    std::function<void(qic::ImageProvider&)> m_changed;
};

} // namespace corvalo
