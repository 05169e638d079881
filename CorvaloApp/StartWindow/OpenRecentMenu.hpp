// The File menu's Open Recent submenu lists the documents the start window lists, opens them as
// the document controller opens any file (one already open comes forward) and clears the list.
// Main thread.
#pragma once

namespace corvalo {

void installOpenRecentMenu();

} // namespace corvalo
