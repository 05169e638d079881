#include "CorvaloApp/Commands/WindowState.hpp"

#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

#include <algorithm>
#include <span>

namespace corvalo {

void WindowState::setTargets(Items selectedWithSubitems, Items selectedTopLevel) {
    withSubitems = std::move(selectedWithSubitems);
    topLevelItems = std::move(selectedTopLevel);
    allLevels = ofKind<qik::ImageLayer>(withSubitems);
    topLevel = ofKind<qik::ImageLayer>(topLevelItems);
}

const PasteboardKinds& WindowState::pasteboard() const {
    if (m_pasteboard) {
        return *m_pasteboard;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    const auto items = fnd::pasteboardItems(pasteboard);
    const auto anyItemCanRead = [&](std::span<const std::string_view> types) {
        return std::ranges::any_of(items, [&](const fnd::PasteboardItem& item) { return item.canReadType(types); });
    };
    const auto documentTypes = qik::pasteboardReadableTypes();
    const std::vector<std::string_view> documents(documentTypes.begin(), documentTypes.end());
    PasteboardKinds kinds;
    kinds.pages = pasteboard.canReadType(qik::pageReadableTypes);
    kinds.documents = anyItemCanRead(documents);
    kinds.contentLayers = anyItemCanRead(qik::contentLayerReadableTypes);
    kinds.adjustmentLayers = anyItemCanRead(qik::adjustmentLayerReadableTypes);
    kinds.groupLayers = anyItemCanRead(qik::groupLayerReadableTypes);
    kinds.alphaChannels = anyItemCanRead(qik::alphaChannelReadableTypes);
    m_pasteboard = kinds;
    return *m_pasteboard;
}

} // namespace corvalo
