// The stylize filters' panes. Pixellate (and Crystallize), Pointillize, Halftone and
// Minimum/Maximum have the plain pane of their declarations (Halftone's pattern and
// Minimum/Maximum's type and shape are choices, the cells' origin a point, and Halftone hides
// its angle for circles). What is registered here is the settings view of Minimum/Maximum's
// image-graph twin, which the filter tool embeds: the plain pane of the twin's declarations,
// following the twin's changes on the next turn of the main queue. Main thread.
#pragma once

namespace qik::ui {

void registerStylizeFilterPanes();

} // namespace qik::ui
