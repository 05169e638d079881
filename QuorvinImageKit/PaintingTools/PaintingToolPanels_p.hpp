// The deferred panel refresh of the painting tools' settings: after the current event, every
// open panel of the tool re-reads it and the window's restorable state is invalidated.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <vector>

namespace qik {

inline void refreshPaintingToolPanelsLater(Tool& tool) {
    dispatch::mainQueue()->async([weak = std::weak_ptr<Tool>(tool.shared_from_this())] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
            panel->updateControlsFromTool();
        }
        if (const auto controller = self->imageDocumentController()) {
            controller->invalidateRestorableState();
        }
    });
}

} // namespace qik
