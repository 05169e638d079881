// LayerEffectsTool: the tool of the info group through which the window reaches the layer
// effects of the selected layer. Here it is only the named tool the group and the window's
// selection by name need; it does nothing on the canvas. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <string_view>

namespace qik {

class LayerEffectsTool final : public Tool {
public:
    static constexpr std::string_view toolName = "LayerEffectsTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

private:
    friend class Tool;
    explicit LayerEffectsTool(const std::shared_ptr<ImageKitDocumentController>& controller);
};

} // namespace qik
