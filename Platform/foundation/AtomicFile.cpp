/*
 * Saves a file by filling a uniquely named sibling and renaming it over the target, and clears
 * away siblings left by interrupted saves. A save sweeps old leftovers of its target, creates its
 * temporary file, enters it in a set of paths in use and, if a journal folder is set, in a note
 * there, and only then produces the contents. Both entries are scoped objects, so they end when
 * the save returns or throws. The set and the journal folder are process-wide, each behind its own
 * mutex.
 */
#include "Platform/foundation/AtomicFile.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/ProcessIdentity.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

mode_t currentUmask() {
    // umask() can only be read by setting it, so the mask goes to 0 and the old value is put back
    // at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes the rename itself durable: syncing the file covers its contents, not its directory entry.
// Failures are ignored, since the target has already been replaced when this runs.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

constexpr std::size_t uniqueSuffixLength = 6; // the XXXXXX of mkostemp

std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

// The temporary files this process is writing now; never stale.
std::mutex& writingMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& writing() {
    // Allocated once and never destroyed, so a save running while static objects are torn down can
    // still use it.
    static std::set<std::string>& paths = *new std::set<std::string>();
    return paths;
}

class WritingRegistration {
public:
    explicit WritingRegistration(std::string path) : m_path(std::move(path)) {
        std::lock_guard lock(writingMutex());
        writing().insert(m_path);
    }
    ~WritingRegistration() {
        std::lock_guard lock(writingMutex());
        writing().erase(m_path);
    }
    // A copy's destructor would erase the entry while the original is still writing.
    WritingRegistration(const WritingRegistration&) = delete;
    WritingRegistration& operator=(const WritingRegistration&) = delete;

private:
    std::string m_path;
};

// What follows ".<name>." in a temporary file's name: the writer's tag and the unique part
// (".<tag>.XXXXXX"), or the unique part alone (the form earlier versions wrote).
struct TemporarySuffix {
    std::string_view writer; // empty in the older form
    bool valid = false;
};

bool isUniqueSuffix(std::string_view text) {
    return text.size() == uniqueSuffixLength &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// In "tag.a1B2c3" (10 characters) the dot must sit at index 10 - 6 - 1 = 3, which leaves "tag" to
// be checked as the writer. That check also keeps targets apart: a leftover ".a.b.a1B2c3" of "a.b"
// starts with the prefix of target "a", but is refused there unless "b" has the form of a process
// tag.
TemporarySuffix parseTemporarySuffix(std::string_view suffix) {
    if (isUniqueSuffix(suffix)) {
        return {{}, true};
    }
    if (suffix.size() <= uniqueSuffixLength + 1 || suffix[suffix.size() - uniqueSuffixLength - 1] != '.') {
        return {};
    }
    const std::string_view writer = suffix.substr(0, suffix.size() - uniqueSuffixLength - 1);
    if (!isProcessTag(writer) || !isUniqueSuffix(suffix.substr(suffix.size() - uniqueSuffixLength))) {
        return {};
    }
    return {writer, true};
}

bool isWritingNow(const std::filesystem::path& path) {
    std::lock_guard lock(writingMutex());
    return writing().contains(path.string());
}

// Whether a leftover may go: a named writer must be gone; the unnamed form is judged by age.
bool temporaryFileIsStale(const std::filesystem::directory_entry& entry, const TemporarySuffix& suffix,
                          std::filesystem::file_time_type now) {
    std::error_code error;
    // is_regular_file follows symbolic links, so links are excluded separately.
    if (!entry.is_regular_file(error) || entry.is_symlink(error) || isWritingNow(entry.path())) {
        return false;
    }
    if (!suffix.writer.empty()) {
        return processTagIsGone(suffix.writer);
    }
    // On an error the time means nothing, so the error is tested before the subtraction.
    const auto modified = entry.last_write_time(error);
    return !error && now - modified >= std::chrono::minutes(1);
}

std::mutex& journalMutex() {
    static std::mutex mutex;
    return mutex;
}
std::filesystem::path& journalFolder() {
    static std::filesystem::path& folder = *new std::filesystem::path();
    return folder;
}

// A note in the journal, "<tag>.<n>", holding the temporary file's path, for as long as the
// write runs. Failing to make one costs nothing but the clean-up after a kill.
class JournalNote {
public:
    explicit JournalNote(const std::string& temporaryPath) {
        static std::atomic<unsigned long> counter{0};
        std::filesystem::path folder;
        {
            // The folder is copied under the lock, so the file work below runs without holding it.
            std::lock_guard lock(journalMutex());
            folder = journalFolder();
        }
        if (folder.empty()) {
            return;
        }
        // The counter keeps concurrent writes of one process apart, the tag those of different
        // processes.
        m_path = folder / (currentProcessTag() + "." + std::to_string(++counter));
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << temporaryPath;
        if (!out.flush()) {
            std::error_code error;
            std::filesystem::remove(m_path, error);
            // An empty path tells the destructor that there is no note to remove.
            m_path.clear();
        }
    }
    ~JournalNote() {
        if (!m_path.empty()) {
            std::error_code error;
            std::filesystem::remove(m_path, error);
        }
    }
    JournalNote(const JournalNote&) = delete;
    JournalNote& operator=(const JournalNote&) = delete;

private:
    std::filesystem::path m_path;
};

} // namespace

void removeStaleTemporaryFiles(const std::filesystem::path& path) noexcept {
    try {
        // A path such as "dir/" has no file name, and its prefix would be a bare "..".
        if (path.filename().empty()) {
            return;
        }
        std::filesystem::path folder = path.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        const std::string prefix = temporaryPrefix(path);
        const auto now = std::filesystem::file_time_type::clock::now();
        std::error_code error;
        // If the folder can't be opened, the iterator equals the end and the loop doesn't run.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix)) {
                continue;
            }
            const TemporarySuffix suffix = parseTemporarySuffix(std::string_view(name).substr(prefix.size()));
            if (suffix.valid && temporaryFileIsStale(entry, suffix, now)) {
                std::error_code entryError;
                std::filesystem::remove(entry.path(), entryError);
            }
        }
    } catch (...) {
    }
}

void setTemporaryFileJournal(std::filesystem::path folder) {
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    }
    std::lock_guard lock(journalMutex());
    journalFolder() = std::move(folder);
}

std::size_t removeOrphanedTemporaryFiles() noexcept {
    std::size_t removed = 0;
    try {
        std::filesystem::path folder;
        {
            std::lock_guard lock(journalMutex());
            folder = journalFolder();
        }
        if (folder.empty()) {
            return 0;
        }
        std::error_code error;
        for (const auto& note : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = note.path().filename().string();
            // The last dot separates the counter from the tag, so a tag may contain dots itself.
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos || !processTagIsGone(std::string_view(name).substr(0, dot))) {
                continue;
            }
            const std::string_view writer = std::string_view(name).substr(0, dot);
            std::ifstream in(note.path(), std::ios::binary);
            const std::filesystem::path temporary(
                std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
            in.close();
            // Only a file of the temporary form that names this very writer goes: a damaged
            // or foreign note must not remove anything else.
            const std::string file = temporary.filename().string();
            const std::string infix = "." + std::string(writer) + ".";
            // For the writer "tag", ".doc.tag.a1B2c3" has the infix at index 4, and 4 + 5 + 6 = 15
            // is the whole length. Index 0 would mean that no target name stands before the tag.
            const std::size_t at = file.rfind(infix);
            std::error_code entryError;
            if (temporary.is_absolute() && file.starts_with(".") && at != std::string::npos && at > 0 &&
                at + infix.size() + uniqueSuffixLength == file.size() &&
                isUniqueSuffix(std::string_view(file).substr(at + infix.size())) &&
                std::filesystem::is_regular_file(std::filesystem::symlink_status(temporary, entryError)) &&
                std::filesystem::remove(temporary, entryError)) {
                ++removed;
            }
            // The note goes even when its file was missing or refused; otherwise it would be
            // examined again at every later call.
            std::filesystem::remove(note.path(), entryError);
        }
    } catch (...) {
    }
    return removed;
}

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(plist::OutputStream&)>& produce) {
    const std::string target = path.string();
    if (path.filename().empty()) {
        throw CocoaError(CocoaError::Code::fileWriteInvalidFileName, target);
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    removeStaleTemporaryFiles(path);
    const std::string temporaryName =
        temporaryPrefix(path) + currentProcessTag() + "." + std::string(uniqueSuffixLength, 'X');
    // mkostemp overwrites the X's in this buffer, so from then on it holds the real name that is
    // registered, noted, unlinked and renamed.
    std::string pattern = (folder / temporaryName).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw cocoaErrorFromErrno(errno, true, target);
    }
    const WritingRegistration registration(pattern);
    std::error_code absoluteError;
    // Absolute, because the process that reads the note later may have another working directory.
    const JournalNote note(std::filesystem::absolute(pattern, absoluteError).string());
    auto fail = [&](const auto& error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw error;
    };
    try {
        plist::FileOutputStream out(fd, target);
        produce(out);
        // Buffered bytes must reach the descriptor before the fsync below, which covers only what
        // was written to it.
        out.flush();
    } catch (...) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw;
    }
    struct stat existing {};
    // mkostemp creates the file with mode 0600, so the mode has to be set explicitly. With a umask
    // of 022 a new file gets 0666 & ~022 = 0644.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        // The error is built from errno before fail runs, because close and unlink can overwrite
        // errno.
        fail(cocoaErrorFromErrno(errno, true, target));
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(pattern.c_str());
        throw cocoaErrorFromErrno(err, true, target);
    }
    // Both names are in one folder, so the rename replaces the target in one step. The fsync has
    // to come first, or a power loss could leave the target's name on incomplete contents.
    if (::rename(pattern.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(pattern.c_str());
        throw cocoaErrorFromErrno(err, true, target);
    }
    syncFolder(folder);
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // The lambda holds the span, not the bytes; that is enough because it runs before this call
    // returns.
    writeFileAtomically(path, [bytes](plist::OutputStream& out) { out.write(bytes); });
}

} // namespace fnd
