// The desktop's list of recently used files, $XDG_DATA_HOME/recently-used.xbel, which the
// file choosers and launchers of other programs read. The file is shared with every program
// of the user: an entry is added or refreshed in place and everything else in the file is
// copied through as it stands (other programs' entries, other applications of the same
// entry, comments). Any thread; one writer at a time in this process (callers use one
// serial queue).
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace corvalo {

struct RecentlyUsedApplication {
    // The name other programs see the entry registered by, and the command that opens a URI.
    QString name;
    QString exec;
};

// A list larger than this is left alone rather than read.
inline constexpr std::int64_t maximumRecentlyUsedListBytes = std::int64_t(32) << 20;

// $XDG_DATA_HOME/recently-used.xbel (~/.local/share by default).
[[nodiscard]] std::filesystem::path recentlyUsedListPath();

// The MIME type the list records for a file: the image type of its extension, the native
// document's type, else generic data.
[[nodiscard]] QString recentlyUsedMIMEType(const std::filesystem::path& file);

// Adds the file (an absolute path) to the list at `list`, or refreshes its entry: the
// entry's "modified" and "visited" times become `now`, and the application's own record in
// it is made or counted once more. The list is written atomically. Nothing is written, and
// false returned, when the list is not a well-formed bookmark file (the other programs' data
// is not ours to repair), is larger than maximumRecentlyUsedListBytes, is not a regular file
// (a link to /dev/null turns the list off), or cannot be read or written.
bool addToRecentlyUsedList(const std::filesystem::path& list, const std::filesystem::path& file,
                           const QString& mimeType, const RecentlyUsedApplication& application, const QDateTime& now);

} // namespace corvalo
