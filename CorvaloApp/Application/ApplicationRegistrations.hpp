// What the program registers before its first window, in one place so the tests' windows
// are the program's: the tool groups' sidebar panels and the tools' icons, the move panel's
// align and distribute buttons running the window's commands, the adjustments with panes
// of their own and the colour dialog's triangle page. Main thread; calling it again changes nothing.
#pragma once

namespace corvalo {

void installApplicationRegistrations();

} // namespace corvalo
