// The tool framework's pictures, drawn in code: the target indicator's no-target and
// invalid-target pictures and lock badge, its two colours, the shared cursors' images, and
// tool icons by tool name. Main thread (they paint with QPainter).
#pragma once

#include "Platform/cg/Image.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPalette>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qik::ui {

enum class Artwork : std::uint8_t { noTarget, invalidTarget, lock };
enum class ArtworkColor : std::uint8_t { toolTargetIndicatorRim, thumbnailOutline };

// At `scale` device pixels per point (the image's device pixel ratio).
[[nodiscard]] QImage artworkImage(Artwork artwork, double scale = 1);
// Follows the palette's light or dark appearance.
[[nodiscard]] QColor artworkColor(ArtworkColor color, const QPalette& palette);
// The image's pixels in sRGB, premultiplied.
[[nodiscard]] QImage toQImage(const cg::Image& image);
// Whether the palette is a dark appearance (its window colour is dark).
[[nodiscard]] bool isDarkAppearance(const QPalette& palette);

// The image of a named cursor (20 × 20 or 16 × 16 points); none for a name the framework
// does not draw.
[[nodiscard]] std::optional<QImage> cursorImage(std::string_view name, double scale = 1);
// The platform cursor for a cursor value: a system shape, or the named image at its hot spot.
[[nodiscard]] QCursor makeCursor(const Cursor& cursor, double scale = 1);

// A tool's icon (24 × 24 points) by its name; a generic picture for names without artwork.
[[nodiscard]] QImage toolIconImage(std::string_view toolName, double scale = 1);

// The toolbar's picture of a tool: its icon centred in 32 × 32 points; in a dark appearance
// a white silhouette of the icon's opaque parts. Empty without an icon.
[[nodiscard]] QImage toolbarIcon(const std::optional<cg::Image>& icon, bool darkAppearance, double scale = 1);

} // namespace qik::ui
