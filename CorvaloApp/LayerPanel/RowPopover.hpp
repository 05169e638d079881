// The small transient windows a layer row opens from its buttons: the content widget itself
// becomes a popup anchored to a control, above or below it. A click outside closes it, and
// that click does not go on to the control under it (else the press that closes a popover
// would reach its button and open it again). Nothing in it has the focus when it opens.
// Main thread.
#pragma once

#include <functional>

class QWidget;

namespace corvalo {

enum class PopoverEdge { below, above };

// Shows `content` as a popover at the anchor's edge. `didClose` runs once when it is hidden
// (closed by the user or in code); the content is then deleted later.
void showPopover(QWidget& content, QWidget& anchor, PopoverEdge edge, std::function<void(QWidget&)> didClose);

} // namespace corvalo
