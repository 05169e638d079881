#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"

namespace qik {

namespace {
constexpr std::string_view kIsExpandedKey = "Is Expanded";
} // namespace

void GroupLayer::encode(fnd::Encoder& encoder) const {
    ImageLayer::encode(encoder);
    auto c = encoder.container();
    if (!m_layers.empty()) {
        auto list = c.nestedUnkeyedContainer(kLayersKey);
        for (const auto& child : m_layers) {
            list.encode(*child);
        }
    }
    c.encode(kIsExpandedKey, m_isExpanded);
}

std::shared_ptr<GroupLayer> GroupLayer::decode(const fnd::Decoder& decoder) {
    auto group = std::shared_ptr<GroupLayer>(new GroupLayer);
    group->decodeCommonKeys(decoder);
    const auto c = decoder.container();
    if (auto expanded = c.decodeIfPresent<bool>(kIsExpandedKey)) {
        group->m_isExpanded = *expanded;
    }
    std::optional<fnd::UnkeyedDecodingContainer> list;
    try {
        list.emplace(c.nestedUnkeyedContainer(kLayersKey));
    } catch (const fnd::DecodingError&) {
        // Older and hand-made documents may lack the list or hold something else there.
    }
    if (list) {
        for (auto& child : decodeLayers(*list)) {
            group->addLayer(child, group->layerCount());
        }
    }
    group->m_compositor->setGroupBlendMode(group->blendMode());
    group->setContentProvider(group->m_compositor);
    return group;
}

std::shared_ptr<ImageLayer> GroupLayer::copy() const {
    auto group = make();
    copyCommonProperties(*group);
    group->m_isExpanded = m_isExpanded;
    // The copies keep their sources' identifiers, unique among themselves already: checking
    // each newcomer against the group filled so far made a copy of thousands of layers (every
    // save's snapshot) quadratic.
    const DeferredUniqueIDs sameIdentifiers;
    for (const auto& child : m_layers) {
        group->addLayer(child->copy(), group->layerCount());
    }
    return group;
}

} // namespace qik
