// The program's icons, drawn for it in one line style and compiled in from Icons.qrc: a
// tool's picture by its kind's icon name (":/icons/tools/<name>.svg"), a command's by its
// row's identifier (":/icons/commands/<id>.svg"). Commands with a freedesktop icon name
// take the desktop theme's icon where the theme has one, the program's otherwise; the
// program's icons draw their lines in the palette's text colour, so they read on light and
// dark palettes alike. Main thread.
#pragma once

#include <QIcon>
#include <QString>

#include <optional>
#include <string_view>

namespace corvalo {

class IconDrawing;

[[nodiscard]] QString toolIconPath(std::string_view iconName);
[[nodiscard]] QString commandIconPath(std::string_view commandId);

// The drawing at a resource path, read once; none for a path without one (or one that cannot
// be read, which is reported on the first ask).
[[nodiscard]] const IconDrawing* iconDrawing(const QString& path);

// The freedesktop name of a command's icon; none for a command the naming has no icon for.
[[nodiscard]] std::optional<QString> commandThemeIconName(std::string_view commandId);

// A command's icon: the theme's by its freedesktop name, else the program's; null for a
// command without either.
[[nodiscard]] QIcon commandIcon(std::string_view commandId);

// The icon drawn from the drawing at the path, at any size, in the palette's colours; its
// name is the path.
[[nodiscard]] QIcon drawnIcon(const QString& path);

// Tools take their pictures from the program's artwork from now on; a name without artwork
// keeps the framework's generic picture.
void installToolIcons();

} // namespace corvalo
