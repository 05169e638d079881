// The system beep of the image framework: the application installs what sounds it (its
// toolkit's beep); without one a bell character goes to standard error. Main thread.
#pragma once

#include <functional>

namespace qik {

void systemBeep();
// An empty function restores the default.
void setSystemBeepHandler(std::function<void()> handler);

} // namespace qik
