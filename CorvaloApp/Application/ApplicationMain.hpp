// The application's run: the Qt application and the main-queue bridge, one instance per
// user (later launches hand their files over), the clipboard as the general pasteboard,
// the key handling of the menus, the delegate's start-up, the files of the command line
// (else the last session, else an untitled document), undo groups closed at the end of
// each loop turn, and an orderly end.
#pragma once

namespace corvalo {

int runApplication(int argc, char** argv);

} // namespace corvalo
