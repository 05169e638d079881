// The application's run: the Qt application and the main-queue bridge, one instance per
// user (later launches hand their files over), the clipboard as the general pasteboard,
// the key handling of the menus, the delegate's start-up, the files of the command line
// (else the last session, else an untitled document), undo groups closed at the end of
// each loop turn, and an orderly end. At start it removes the temporary files of writes a
// killed run left and offers back the documents it left in recovery.
#pragma once

#include <functional>

namespace corvalo {

int runApplication(int argc, char** argv);

// Ends without asking (SIGTERM, SIGINT): the session is kept, titled documents autosave in
// place and untitled ones into recovery, every document closes keeping its recovery entry,
// any alert or dialog up is dismissed, then `quit` runs. Main thread.
void terminateApplication(const std::function<void()>& quit);

} // namespace corvalo
