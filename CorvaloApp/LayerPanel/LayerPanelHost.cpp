#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"

namespace corvalo {

LayerPanelHost::ViewSettings viewSettings(LayerPanelHost& host, const qik::ImageLayer& layer) {
    if (auto settings = host.itemViewSettings(layer.identifier())) {
        return *settings;
    }
    LayerPanelHost::ViewSettings settings;
    for (const auto& [key, value] : layer.defaultViewSettings()) {
        settings[key] = value;
    }
    host.setItemViewSettings(layer.identifier(), settings);
    host.pruneItemStates();
    return settings;
}

TargetCanvas targetCanvas(LayerPanelHost& host, const qik::ImageLayer& layer) {
    const auto settings = viewSettings(host, layer);
    const auto it = settings.find(qik::ImageLayer::targetCanvasSelectorKey);
    const auto* selector = it == settings.end() ? nullptr : std::get_if<std::string>(&it->second);
    if (!selector) {
        return TargetCanvas::none;
    }
    if (*selector == qik::ImageLayer::targetCanvasSelectorContent) {
        return TargetCanvas::content;
    }
    if (*selector == qik::ImageLayer::targetCanvasSelectorMask) {
        return TargetCanvas::mask;
    }
    return TargetCanvas::none;
}

} // namespace corvalo
