// The panes of the tone adjustments that have their own: registered under their filters'
// settings names so that makeViewController() makes them. The application calls this once
// at start-up, before any pane is made; calling it again changes nothing. Main thread.
#pragma once

namespace qik::ui {

void registerToneAdjustmentPanes();

} // namespace qik::ui
