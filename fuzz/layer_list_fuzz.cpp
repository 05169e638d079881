// A page's layers as a document stores them: a binary property list holding a list of
// layer records of mixed kinds, groups nested to any depth. Reading must end in layers or
// a clean error (never a deep recursion); layers that read must write again and read back
// to the same structure.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <span>
#include <vector>

namespace {

struct LayerList {
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    static LayerList decode(const fnd::Decoder& decoder) {
        auto list = decoder.unkeyedContainer();
        return {qik::ImageLayer::decodeLayers(list)};
    }
    void encode(fnd::Encoder& encoder) const {
        auto list = encoder.unkeyedContainer();
        for (const auto& layer : layers) {
            list.encode(*layer);
        }
    }
};

std::size_t countLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers) {
    std::size_t count = 0;
    for (const auto& layer : layers) {
        ++count;
        if (auto group = std::dynamic_pointer_cast<qik::GroupLayer>(layer)) {
            count += countLayers(group->layers());
        }
    }
    return count;
}

} // namespace

QV_FUZZ_TARGET(fuzz_layer_list) {
    LayerList read;
    try {
        read = fnd::PropertyListDecoder().decode<LayerList>(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    try {
        const auto bytes = fnd::PropertyListEncoder().encode(read);
        const auto again = fnd::PropertyListDecoder().decode<LayerList>(std::span<const std::uint8_t>(bytes));
        if (countLayers(again.layers) != countLayers(read.layers)) {
            std::abort();
        }
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}
