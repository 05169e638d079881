/*
 * Keeps a pair of files for each open document in a recovery folder: an info file naming the
 * owning process and the document, and a data file under the same identifier. A later run lists
 * the pairs whose owner is gone and can adopt them by writing its own tag into the info. Apart
 * from these, one previous version of a saved file can be kept under a name derived from its path.
 * Only the info is written here; the data goes to the path that dataPath gives.
 */
#include "CorvaloApp/Document/DocumentRecovery.hpp"

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/ProcessIdentity.hpp"
#include "Platform/foundation/UUID.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>

namespace corvalo {

namespace {

constexpr std::string_view recoveryInfoExtension = ".info";
constexpr std::string_view recoveryDataExtension = ".corvalo";

// Created at first use, and null when there is no support directory. The pointer itself is
// allocated and not deleted, so it can still be used while other statics are destroyed at exit.
std::unique_ptr<DocumentRecovery>& sharedRecovery() {
    static std::unique_ptr<DocumentRecovery>& recovery = *new std::unique_ptr<DocumentRecovery>([] {
        const auto support = qtk::applicationSupportDirectoy();
        return support ? std::make_unique<DocumentRecovery>(*support / "Recovery", fnd::currentProcessTag()) : nullptr;
    }());
    return recovery;
}

// "<owner tag>\n<display name>": the info of an entry.
struct RecoveryInfo {
    std::string owner;
    std::string displayName;
};

std::optional<RecoveryInfo> readRecoveryInfo(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only the first newline splits the text, so the owner tag must not contain one. Text without
    // a newline, such as a cut-off file, counts as no info.
    const std::size_t newline = text.find('\n');
    if (newline == std::string::npos) {
        return std::nullopt;
    }
    return RecoveryInfo{text.substr(0, newline), text.substr(newline + 1)};
}

// FNV-1a: a stable short name for a folder.
std::string recoveryFolderHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Read as unsigned char, as a negative char would be sign-extended and change the hash on some
    // platforms.
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, four bits at a time, so the length is always 16: a hash of 0x2f would
    // end in 2f after fourteen zeros.
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        out[static_cast<std::size_t>(i)] = digits[hash & 0xF];
    }
    return out;
}

} // namespace

DocumentRecovery::DocumentRecovery(std::filesystem::path folder, std::string ownerTag)
    : m_folder(std::move(folder)), m_ownerTag(std::move(ownerTag)) {}

DocumentRecovery* DocumentRecovery::shared() { return sharedRecovery().get(); }

// Destroys the previous object, so pointers obtained from shared() before must not be used
// afterwards.
void DocumentRecovery::setShared(std::unique_ptr<DocumentRecovery> recovery) { sharedRecovery() = std::move(recovery); }

void DocumentRecovery::writeInfo(const std::string& identifier, const std::string& displayName) const {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    std::string name = displayName;
    // Keeps the info to two lines; a newline in the name is stored as a space.
    std::replace(name.begin(), name.end(), '\n', ' ');
    const std::string text = m_ownerTag + "\n" + name;
    fnd::writeFileAtomically(m_folder / (identifier + std::string(recoveryInfoExtension)),
                             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Makes the info only. Until something is written to dataPath(), the entry is incomplete, and
// orphanedEntries drops it once this process is gone.
std::string DocumentRecovery::makeEntry(const std::string& displayName) {
    const std::string identifier = fnd::UUID().uuidString();
    writeInfo(identifier, displayName);
    return identifier;
}

std::filesystem::path DocumentRecovery::dataPath(const std::string& identifier) const {
    return m_folder / (identifier + std::string(recoveryDataExtension));
}

void DocumentRecovery::removeEntry(const std::string& identifier) noexcept {
    std::error_code error;
    // The data first: info without data is an entry with nothing to offer.
    std::filesystem::remove(dataPath(identifier), error);
    std::filesystem::remove(m_folder / (identifier + std::string(recoveryInfoExtension)), error);
}

// Writes the info again with this process's tag and leaves the data alone. Other runs then pass
// the entry over for as long as this process lives.
bool DocumentRecovery::adoptEntry(const Entry& entry) noexcept {
    try {
        writeInfo(entry.identifier, entry.displayName);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<DocumentRecovery::Entry> DocumentRecovery::orphanedEntries() noexcept {
    struct Found {
        Entry entry;
        std::filesystem::file_time_type modified;
    };
    std::vector<Found> found;
    try {
        std::error_code error;
        // A missing folder sets the error and gives an empty iteration, so the result is an empty
        // list. If something throws midway, the entries found so far are still returned.
        for (const auto& file : std::filesystem::directory_iterator(m_folder, error)) {
            const auto& path = file.path();
            if (path.extension() != recoveryInfoExtension || !file.is_regular_file(error)) {
                continue;
            }
            const auto info = readRecoveryInfo(path);
            // Entries of running processes, this one included, are skipped, as their documents may
            // still be open.
            if (!info || !fnd::processTagIsGone(info->owner)) {
                continue;
            }
            const std::string identifier = path.stem().string();
            const auto data = dataPath(identifier);
            std::error_code dataError;
            // Serves both as the test for the data file and as the sort key. If the time cannot be
            // read, the entry is removed.
            const auto modified = std::filesystem::last_write_time(data, dataError);
            if (dataError) {
                removeEntry(identifier);
                continue;
            }
            found.push_back({{identifier, data, info->displayName}, modified});
        }
    } catch (...) {
    }
    // Oldest data first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modified < b.modified; });
    std::vector<Entry> entries;
    for (auto& f : found) {
        entries.push_back(std::move(f.entry));
    }
    return entries;
}

// The hash of the parent folder keeps files of the same name apart: photo.png from two folders
// gives two copies. Symbolic links are not resolved, so the same folder reached through a link
// gets a name of its own.
std::filesystem::path DocumentRecovery::previousVersionPath(const std::filesystem::path& file) const {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(file, error);
    return m_folder / "Previous" /
           (recoveryFolderHash(absolute.parent_path().string()) + "-" + absolute.filename().string());
}

bool DocumentRecovery::copyPreviousVersion(const std::filesystem::path& file) const noexcept {
    try {
        const auto target = previousVersionPath(file);
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        // Through a temporary file of its own, so a kill leaves the older copy whole.
        const auto partial = target.parent_path() / ("." + target.filename().string() + ".copying");
        // Overwrites a partial file that an interrupted run may have left behind.
        if (!std::filesystem::copy_file(file, partial, std::filesystem::copy_options::overwrite_existing, error)) {
            std::filesystem::remove(partial, error);
            return false;
        }
        // The partial file lies in the target's folder, so the rename stays on one volume and
        // replaces the older copy in one step.
        std::filesystem::rename(partial, target, error);
        if (error) {
            std::filesystem::remove(partial, error);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace corvalo
