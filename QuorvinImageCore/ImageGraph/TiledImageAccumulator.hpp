// TiledImageAccumulator: an accumulator for extents wider or taller than one surface may
// be. It keeps a sparse grid of square surface accumulators anchored at the image origin,
// made the first time a render touches their square, and shows their union. It has no
// fixed extent: it covers exactly the squares made so far, which are never dropped.
//
// makeImageAccumulator() is the one general factory: it picks a surface, memory, system
// or tiled accumulator for the extent. One thread at a time, as every accumulator.
#pragma once

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qic {

struct TileIndex {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const TileIndex&, const TileIndex&) = default;
};

struct TileIndexHash {
    [[nodiscard]] std::size_t operator()(const TileIndex& i) const noexcept {
        const std::size_t h = std::hash<std::int64_t>{}(i.x);
        return h ^ (std::hash<std::int64_t>{}(i.y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

template <Pixel Element>
class TiledImageAccumulator final : public ImageAccumulator {
public:
    using Tile = SurfaceImageAccumulator<Element>;

    explicit TiledImageAccumulator(std::int64_t tileSize) : m_tileSize(tileSize) {}
    TiledImageAccumulator(std::int64_t tileSize, std::optional<std::string> title)
        : ImageAccumulator(std::move(title)), m_tileSize(tileSize) {}

    [[nodiscard]] std::int64_t tileSize() const { return m_tileSize; }
    [[nodiscard]] const std::unordered_map<TileIndex, std::shared_ptr<Tile>, TileIndexHash>& tiles() const {
        return m_tiles;
    }

    // The squares composited; the empty image before the first render.
    [[nodiscard]] ci::Image image() const override;
    // Over the squares made so far; nothing before the first render.
    void setImage(const ci::Image& image) override;
    // The union of the squares made so far; null while there are none.
    [[nodiscard]] cg::Rect extent() const override;
    [[nodiscard]] int bitDepth() const override { return Element::bitDepth; }
    // Makes the squares the rectangle touches and renders into each. A square whose
    // surface cannot be made throws memoryError rather than losing its part of the image.
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override;
    // 8 and 16 bits: each square the rectangle touches renders `over` its own image (a pixel
    // composited over or under a clear one keeps its bits, so a square's pixels are the joined
    // image's). Floats take the joined chain, as image() makes it for them.
    void setImageOver(const std::function<ci::Image(const ci::Image&)>& over, const cg::Rect& dirtyRect) override;
    // 8 and 16 bits, square by square, each part within one square; floats render.
    bool startWritingPixels(const cg::Rect& dirtyRect, PixelWriter write) override;
    void waitUntilCompleted() override;
    // From another tiled accumulator of the same pixel type and square size, square by
    // square, when each square the rectangle touches exists in both.
    bool copyPixels(const ImageAccumulator& source, const cg::Rect& rect) override;
    [[nodiscard]] std::optional<bool> hasSamePixels(const ImageAccumulator& other, const cg::Rect& rect) const override;

private:
    // body(square) for each square the rectangle touches, made where missing.
    template <typename Body>
    void eachSquare(const cg::Rect& dirtyRect, Body&& body);
    // The columns [first, last) and rows [first, last) of the squares the rectangle touches;
    // none where eachSquare visits none.
    struct SquareCells {
        std::int64_t firstColumn, lastColumn, firstRow, lastRow;
    };
    [[nodiscard]] std::optional<SquareCells> squareCells(const cg::Rect& dirtyRect) const;
    // This one's and the other's square of each square the rectangle touches; none when one of
    // them lacks any.
    [[nodiscard]] std::optional<std::vector<std::pair<Tile*, const Tile*>>>
    tilePairs(const TiledImageAccumulator& other, const cg::Rect& rect) const;

    std::int64_t m_tileSize;
    std::unordered_map<TileIndex, std::shared_ptr<Tile>, TileIndexHash> m_tiles;
};

// None for an empty or infinite extent, or when nothing can be made. Extents within the
// surface maximum get a surface accumulator, else memory, else the system's; larger ones a
// tiled accumulator whose squares have the smaller side of the extent (at most the surface
// maximum). The title is left empty; a bit depth other than 8, 16 or 32 is fatal.
[[nodiscard]] std::shared_ptr<ImageAccumulator> makeImageAccumulator(const cg::Rect& extent, int bitDepth, bool isMask);

// ---- TiledImageAccumulator ----

namespace detail {
// The squares' images, in rows then columns, joined in halves (first half over the second):
// a render of a small rectangle meets a number of joins that grows with the logarithm of the
// squares, where a chain had every square's join look at every pixel.
ci::Image joinedSquares(std::span<const ci::Image> squares);
} // namespace detail

template <Pixel Element>
ci::Image TiledImageAccumulator<Element>::image() const {
    if constexpr (Element::bitDepth == 32) {
        // Float squares may hold −0, values past their alpha or NaN, which each join's
        // composite would pass on differently in another order: the one chain as made.
        ci::Image result = ci::Image::empty();
        for (const auto& [index, tile] : m_tiles) {
            result = tile->image().compositedOver(result);
        }
        return result;
    } else {
        // The squares never overlap, and an 8- or 16-bit pixel composited over or under a
        // clear one keeps its bits, so the order of the joins does not tell.
        std::vector<std::pair<TileIndex, ci::Image>> ordered;
        ordered.reserve(m_tiles.size());
        for (const auto& [index, tile] : m_tiles) {
            ordered.emplace_back(index, tile->image());
        }
        std::sort(ordered.begin(), ordered.end(), [](const auto& l, const auto& r) {
            return l.first.y != r.first.y ? l.first.y < r.first.y : l.first.x < r.first.x;
        });
        std::vector<ci::Image> squares;
        squares.reserve(ordered.size());
        for (auto& [index, image] : ordered) {
            squares.push_back(std::move(image));
        }
        return detail::joinedSquares(squares);
    }
}

template <Pixel Element>
void TiledImageAccumulator<Element>::setImage(const ci::Image& image) {
    // The squares made so far and the current content cover the same area.
    const cg::Rect rect = extent();
    if (rect.isNull() || rect.isEmpty()) {
        return;
    }
    try {
        setImage(image, rect);
    } catch (...) {
    }
}

template <Pixel Element>
cg::Rect TiledImageAccumulator<Element>::extent() const {
    cg::Rect result = cg::Rect::null();
    for (const auto& [index, tile] : m_tiles) {
        result = result.unionWith(tile->extent());
    }
    return result;
}

template <Pixel Element>
void TiledImageAccumulator<Element>::setImage(const ci::Image& image, const cg::Rect& dirtyRect) {
    eachSquare(dirtyRect, [&](Tile& tile) { tile.setImage(image, dirtyRect); });
}

template <Pixel Element>
void TiledImageAccumulator<Element>::setImageOver(const std::function<ci::Image(const ci::Image&)>& over,
                                                  const cg::Rect& dirtyRect) {
    if constexpr (Element::bitDepth == 32) {
        ImageAccumulator::setImageOver(over, dirtyRect);
    } else {
        eachSquare(dirtyRect, [&](Tile& tile) { tile.setImage(over(tile.image()), dirtyRect); });
    }
}

template <Pixel Element>
bool TiledImageAccumulator<Element>::startWritingPixels(const cg::Rect& dirtyRect, PixelWriter write) {
    if constexpr (Element::bitDepth == 32) {
        (void)dirtyRect;
        (void)write;
        return false;
    } else {
        // The last square takes the writer itself, the others a copy each: a stroke's sample
        // mostly meets one square.
        const std::optional<SquareCells> cells = squareCells(dirtyRect);
        if (!cells) {
            return true;
        }
        const auto columns =
            static_cast<std::size_t>(std::max<std::int64_t>(cells->lastColumn - cells->firstColumn, 0));
        const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(cells->lastRow - cells->firstRow, 0));
        // Past the count's range every square takes a copy (counting down from 0 never meets 0 again).
        std::size_t left =
            columns == 0 || rows <= std::numeric_limits<std::size_t>::max() / columns ? columns * rows : 0;
        eachSquare(dirtyRect, [&](Tile& tile) {
            if (--left == 0) {
                tile.startWritingPixels(dirtyRect, std::move(write));
            } else {
                tile.startWritingPixels(dirtyRect, write);
            }
        });
        return true;
    }
}

template <Pixel Element>
std::optional<typename TiledImageAccumulator<Element>::SquareCells>
TiledImageAccumulator<Element>::squareCells(const cg::Rect& dirtyRect) const {
    if (dirtyRect.isNull() || dirtyRect.isEmpty() || dirtyRect.isInfinite()) {
        return std::nullopt;
    }
    const auto s = static_cast<double>(m_tileSize);
    const cg::Rect cells =
        cg::Rect(dirtyRect.minX() / s, dirtyRect.minY() / s, dirtyRect.width() / s, dirtyRect.height() / s).integral();
    return SquareCells{static_cast<std::int64_t>(cells.minX()), static_cast<std::int64_t>(cells.maxX()),
                       static_cast<std::int64_t>(cells.minY()), static_cast<std::int64_t>(cells.maxY())};
}

template <Pixel Element>
template <typename Body>
void TiledImageAccumulator<Element>::eachSquare(const cg::Rect& dirtyRect, Body&& body) {
    const std::optional<SquareCells> cells = squareCells(dirtyRect);
    if (!cells) {
        return;
    }
    const auto [firstColumn, lastColumn, firstRow, lastRow] = *cells;
    const auto s = static_cast<double>(m_tileSize);
    for (std::int64_t column = firstColumn; column < lastColumn; ++column) {
        for (std::int64_t row = firstRow; row < lastRow; ++row) {
            auto& tile = m_tiles[TileIndex{column, row}];
            if (!tile) {
                // Its first writer clears it, on the worker that writes it: the squares are
                // reached only through their locks.
                tile = Tile::make({double(column) * s, double(row) * s, s, s}, std::nullopt,
                                  ci::SurfaceClearing::byFirstLock);
                if (!tile) {
                    m_tiles.erase(TileIndex{column, row});
                    throw ImageCoreError(ImageCoreErrorCode::memoryError);
                }
            }
            body(*tile);
        }
    }
}

template <Pixel Element>
std::optional<std::vector<
    std::pair<typename TiledImageAccumulator<Element>::Tile*, const typename TiledImageAccumulator<Element>::Tile*>>>
TiledImageAccumulator<Element>::tilePairs(const TiledImageAccumulator& other, const cg::Rect& rect) const {
    const auto s = static_cast<double>(m_tileSize);
    const cg::Rect cells = cg::Rect(rect.minX() / s, rect.minY() / s, rect.width() / s, rect.height() / s).integral();
    std::vector<std::pair<Tile*, const Tile*>> pairs;
    for (auto column = static_cast<std::int64_t>(cells.minX()); column < static_cast<std::int64_t>(cells.maxX());
         ++column) {
        for (auto row = static_cast<std::int64_t>(cells.minY()); row < static_cast<std::int64_t>(cells.maxY()); ++row) {
            const auto ours = m_tiles.find(TileIndex{column, row});
            const auto theirs = other.m_tiles.find(TileIndex{column, row});
            if (ours == m_tiles.end() || theirs == other.m_tiles.end()) {
                return std::nullopt;
            }
            pairs.emplace_back(ours->second.get(), theirs->second.get());
        }
    }
    return pairs;
}

template <Pixel Element>
bool TiledImageAccumulator<Element>::copyPixels(const ImageAccumulator& source, const cg::Rect& rect) {
    const auto* from = dynamic_cast<const TiledImageAccumulator<Element>*>(&source);
    if (!from || from == this || from->m_tileSize != m_tileSize || rect.isNull() || rect.isInfinite()) {
        return false;
    }
    if (rect.isEmpty()) {
        return true;
    }
    const auto pairs = tilePairs(*from, rect);
    if (!pairs) {
        return false;
    }
    for (const auto& [to, in] : *pairs) {
        if (!to->copyPixels(*in, rect)) {
            return false;
        }
    }
    return true;
}

template <Pixel Element>
std::optional<bool> TiledImageAccumulator<Element>::hasSamePixels(const ImageAccumulator& other,
                                                                  const cg::Rect& rect) const {
    const auto* with = dynamic_cast<const TiledImageAccumulator<Element>*>(&other);
    if (!with || with->m_tileSize != m_tileSize || rect.isNull() || rect.isInfinite()) {
        return std::nullopt;
    }
    if (with == this || rect.isEmpty()) {
        return true;
    }
    // A square one of them has not made is not compared: they may differ there.
    const auto pairs = tilePairs(*with, rect);
    if (!pairs) {
        return std::nullopt;
    }
    for (const auto& [ours, theirs] : *pairs) {
        const auto same = ours->hasSamePixels(*theirs, rect);
        if (!same || !*same) {
            return same;
        }
    }
    return true;
}

template <Pixel Element>
void TiledImageAccumulator<Element>::waitUntilCompleted() {
    // The squares' writes wait for workers, the longest chain first; this thread takes those of
    // the squares no worker has reached rather than sleep on one square after another (on four
    // cores a woken worker may find its core taken until the writes end).
    std::vector<ci::RenderTask> last;
    last.reserve(m_tiles.size());
    for (const auto& entry : m_tiles) {
        if (ci::RenderTask task = entry.second->lastPendingTask(); task.isValid()) {
            last.push_back(std::move(task));
        }
    }
    std::exception_ptr helped;
    try {
        ci::RenderTask::helpUntilCompleted(last);
    } catch (...) {
        helped = std::current_exception(); // told once every square's writes have ended
    }
    detail::waitForEach(m_tiles, [](const auto& entry) { entry.second->waitUntilCompleted(); });
    if (helped) {
        std::rethrow_exception(helped);
    }
}

} // namespace qic
