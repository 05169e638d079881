#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

LayerEffectsTool::LayerEffectsTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Layer Effects"));
    setToolTip(localizedString("Layer Effects"));
}

} // namespace qik
