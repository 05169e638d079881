// The panes of every adjustment kind that has one of its own (AdjustmentPane::own in the
// kinds' table), registered under their settings names so that makeViewController() makes
// them. The application calls this once at start-up, before any pane is made; calling it
// again changes nothing. A kind with a pane of its own adds its registration here. Main thread.
#pragma once

namespace qik::ui {

void registerAdjustmentPanes();

} // namespace qik::ui
