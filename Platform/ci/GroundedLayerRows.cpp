#include "Platform/ci/Node_p.hpp"

#include "Platform/ci/BlendRows_p.hpp"
#include "Platform/ci/Format.hpp"

#include <algorithm>
#include <cstring>

namespace ci::detail {

namespace {

using Leaf = GroundedLayerRows::Leaf;

// More leaves than a stroke's squares ever make; past it the general path renders.
constexpr std::size_t kMostLeaves = 1024;

// A node whose levels are its pixels. A clamp on the way down to them (a source over clear,
// clamped) changes the stored colour above its alpha that reading the levels would keep: such
// a node is not one. Levels reach through a node's first input only.
bool isLevelsLeaf(const Node& node) {
    if (node.levelReach() != Node::LevelReach::everywhere) {
        return false;
    }
    for (const Node* n = &node; n; n = n->inputs().empty() ? nullptr : n->inputs()[0].get()) {
        if (const auto parts = sourceOverParts(*n); parts && parts->clamp) {
            return false;
        }
    }
    return true;
}

// The leaves of levels under a tree of unclamped source-over joins, each clipped to every join
// above it, into leaves; false when the tree holds anything else. A walk with a list: joins
// can chain deeply.
bool gatherJoined(const Node& top, const IRect& clip, std::vector<Leaf>& leaves) {
    std::vector<Leaf> pending{{&top, clip}};
    while (!pending.empty()) {
        const Leaf next = pending.back();
        pending.pop_back();
        const IRect inside = next.pixels.intersect(next.node->pixels());
        if (inside.empty()) {
            continue; // zero throughout, over which source over keeps the other side's bits
        }
        if (isLevelsLeaf(*next.node)) {
            if (leaves.size() == kMostLeaves) {
                return false;
            }
            leaves.push_back({next.node, inside});
            continue;
        }
        const auto parts = sourceOverParts(*next.node);
        if (!parts || parts->clamp) {
            return false;
        }
        pending.push_back({parts->foreground, inside});
        pending.push_back({parts->background, inside});
    }
    return true;
}

// Whether no two leaves share a pixel: then each pixel of their join is one leaf's levels, or
// zero, with no rounding of one over another.
bool lieApart(std::vector<Leaf>& leaves) {
    std::ranges::sort(leaves, [](const Leaf& a, const Leaf& b) { return a.pixels.x < b.pixels.x; });
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        for (std::size_t j = i + 1; j < leaves.size() && leaves[j].pixels.x < leaves[i].pixels.maxX(); ++j) {
            if (!leaves[i].pixels.intersect(leaves[j].pixels).empty()) {
                return false;
            }
        }
    }
    return true;
}

// Levels of a leaf's part of a tile, copied while its surface is locked for reading, so that
// only the layer's lock is held while the rows are worked out.
struct CopiedLevels {
    const Node* node;
    IRect rect;
    std::size_t offset; // into the tile's copies
    Format order = Format::RGBA8;
    std::size_t rowBytes = 0;
    const std::uint8_t* data = nullptr;
    [[nodiscard]] const std::uint8_t* row(std::int64_t y) const {
        return data + static_cast<std::size_t>(y - rect.y) * rowBytes;
    }
};

} // namespace

std::optional<GroundedLayerRows> GroundedLayerRows::of(const Node& root) {
    GroundedLayerRows rows;
    IRect bounds = root.pixels();
    const Node* node = &root;
    for (;;) {
        if (const Node* passed = pixelsPassedOn(*node)) {
            node = passed;
        } else if (const Node* below = overClearInput(*node)) {
            rows.m_overClear = true;
            node = below;
        } else {
            break;
        }
        bounds = bounds.intersect(node->pixels());
    }
    const auto ground = sourceOverParts(*node);
    if (!ground || !ground->clamp || bounds.empty()) {
        return std::nullopt;
    }
    rows.m_clamp = *ground->clamp;
    const Node& under = *ground->background;
    if (const float* colour = under.uniformPixel()) {
        std::copy(colour, colour + 4, rows.m_ground.begin());
        rows.m_groundPixels = under.pixels().intersect(bounds);
    } else if (!under.pixels().empty()) {
        return std::nullopt;
    }
    const Node& layered = *ground->foreground;
    const IRect clip = bounds.intersect(layered.pixels());
    if (!clip.empty()) {
        if (isLevelsLeaf(layered)) {
            rows.m_layer = {&layered, clip};
        } else {
            const auto over = sourceOverParts(layered);
            if (!over || over->clamp) {
                return std::nullopt;
            }
            const Node& layer = *over->background;
            if (const IRect inside = clip.intersect(layer.pixels()); !inside.empty()) {
                if (!isLevelsLeaf(layer)) {
                    return std::nullopt;
                }
                rows.m_layer = {&layer, inside};
            }
            if (!gatherJoined(*over->foreground, clip, rows.m_above) || !lieApart(rows.m_above)) {
                return std::nullopt;
            }
        }
    }
    rows.m_bounds = bounds;
    return rows;
}

void GroundedLayerRows::render(const IRect& rect, RenderState& state,
                               const std::function<void(const Buffer&)>& row) const {
    const IRect inside = rect.intersect(m_bounds);
    // Rows: the one worked out, a leaf's row loaded, the ground's colour under it, zeros.
    const Scratch scratch(IRect{0, 0, rect.w, 4});
    float* const out = scratch.buffer().data;
    const std::size_t n = static_cast<std::size_t>(4 * rect.w);
    float* const loaded = out + n;
    float* const ground = loaded + n;
    float* const zeros = ground + n;
    std::fill(zeros, zeros + n, 0.0f);
    std::fill(ground, ground + n, 0.0f);
    const IRect groundPart = m_groundPixels.intersect(inside);
    for (std::int64_t x = groundPart.x; x < groundPart.maxX(); ++x) {
        std::copy(m_ground.begin(), m_ground.end(), ground + 4 * (x - rect.x));
    }

    std::vector<CopiedLevels> parts;
    parts.reserve(m_above.size());
    // Room for the widest levels a leaf reads: 16-bit, 8 bytes a pixel.
    constexpr std::size_t kLevelBytes = 8;
    std::size_t bytes = 0;
    for (const Leaf& leaf : m_above) {
        if (const IRect part = leaf.pixels.intersect(inside); !part.empty()) {
            parts.push_back({leaf.node, part, bytes});
            bytes += static_cast<std::size_t>(part.area()) * kLevelBytes;
        }
    }
    const Scratch levels(IRect{0, 0, static_cast<std::int64_t>(std::max<std::size_t>((bytes + 15) / 16, 1)), 1});
    auto* const copies = reinterpret_cast<std::uint8_t*>(levels.buffer().data);
    for (CopiedLevels& copy : parts) {
        std::uint8_t* const into = copies + copy.offset;
        const IRect part = copy.rect;
        copy.node->readReachedBytes(part, state, [&](const ByteRows& source) {
            const std::size_t bpp = bytesPerPixel(source.order);
            copy.order = source.order;
            copy.rowBytes = bpp * static_cast<std::size_t>(part.w);
            copy.data = into;
            for (std::int64_t y = part.y; y < part.maxY(); ++y) {
                std::memcpy(into + static_cast<std::size_t>(y - part.y) * copy.rowBytes, source.at(part.x, y),
                            copy.rowBytes);
            }
        });
    }

    const auto work = [&](const ByteRows* layer) {
        const auto at = [&](std::int64_t x) { return out + 4 * (x - rect.x); };
        const auto span = [&](float* p, std::int64_t count) {
            return std::span<float>(p, static_cast<std::size_t>(4 * count));
        };
        for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
            if (layer && y >= layer->rect.y && y < layer->rect.maxY()) {
                // The layer's levels fill their part of the row; zeros the rest.
                std::fill(out, at(layer->rect.x), 0.0f);
                std::fill(at(layer->rect.maxX()), out + n, 0.0f);
                ci::loadRow(layer->order, layer->at(layer->rect.x, y), at(layer->rect.x),
                            static_cast<std::size_t>(layer->rect.w));
            } else {
                std::fill(out, out + n, 0.0f);
            }
            if (y >= inside.y && y < inside.maxY()) {
                for (const CopiedLevels& part : parts) {
                    if (y >= part.rect.y && y < part.rect.maxY()) {
                        ci::loadRow(part.order, part.row(y), loaded, static_cast<std::size_t>(part.rect.w));
                        const std::span<float> under = span(at(part.rect.x), part.rect.w);
                        sourceOverRow(span(loaded, part.rect.w), under, under);
                    }
                }
                const std::span<float> o = span(at(inside.x), inside.w);
                const bool onGround = y >= groundPart.y && y < groundPart.maxY();
                const float* below = onGround ? ground + (o.data() - out) : zeros;
                if (!sourceOverRowIsPlain(o, {below, o.size()}, o) && !colorClampRowIsPlain(m_clamp, o) &&
                    m_overClear) {
                    sourceOverRow(o, {zeros, o.size()}, o);
                }
            }
            const Buffer one{out, static_cast<std::int64_t>(n), IRect{rect.x, y, rect.w, 1}};
            row(one);
        }
    };
    const IRect layerPart = m_layer.node ? m_layer.pixels.intersect(inside) : IRect{};
    if (layerPart.empty()) {
        work(nullptr);
        return;
    }
    m_layer.node->readReachedBytes(layerPart, state, [&](const ByteRows& source) { work(&source); });
}

} // namespace ci::detail
