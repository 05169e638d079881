// Movable, Rotatable, Flippable: whole-pixel moves, rotations and mirrors of what a tool
// acts on (canvases, fill generators, layers); each registers the undo of its own change.
// Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>
#include <string_view>

namespace qik {

class Movable {
public:
    virtual ~Movable() = default;
    [[nodiscard]] virtual bool canBeMoved() const = 0;
    virtual void move(std::int64_t deltaX, std::int64_t deltaY) = 0;
    // Page pixels: empty for no content, infinite for unbounded content.
    [[nodiscard]] virtual cg::Rect contentExtent() const = 0;
};

inline constexpr std::string_view contentExtentDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.Movable.contentExtentDidChangeNotification";

class Rotatable {
public:
    virtual ~Rotatable() = default;
    [[nodiscard]] virtual bool canBeRotated() const = 0;
    virtual void rotate(double degrees, cg::Point anchorPoint) = 0;
};

class Flippable {
public:
    virtual ~Flippable() = default;
    [[nodiscard]] virtual bool canBeFlipped() const = 0;
    virtual void flipHorizontally(cg::Point around) = 0;
    virtual void flipVertically(cg::Point around) = 0;
};

} // namespace qik
