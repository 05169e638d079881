// Names a running process so that a file it leaves can later be told apart from one a live
// process still owns: "<pid>_<start time>_<boot>", the start time in clock ticks since boot
// (/proc/<pid>/stat) and the first eight hex digits of the boot's identifier. A pid reused
// after the owner died has another start time; a reboot has another boot.
#pragma once

#include <string>
#include <string_view>

namespace fnd {

// This process's tag.
[[nodiscard]] std::string currentProcessTag();
// Whether a tag is well formed: digits, '_', digits, '_', eight lower-case hex digits.
[[nodiscard]] bool isProcessTag(std::string_view tag);
// True only when the process the tag names is certainly gone: another boot, no such
// process (an ended one not yet reaped by its parent counts as none), or one that started
// at another time. A malformed tag, or a system whose
// process table cannot be read, counts as alive: what such a process owns is kept.
[[nodiscard]] bool processTagIsGone(std::string_view tag);

} // namespace fnd
