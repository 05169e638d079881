// DocumentRecovery: what a kill must not take. An edited untitled document (every imported
// file is one) autosaves into "<application support>/Recovery/<id>.corvalo", beside
// "<id>.info", which names the process that owns the entry and the document's name. Saving
// the document under a name, closing it, or discarding its changes removes the entry; ending
// through SIGTERM keeps it. At the next start the entries whose owner is gone are offered
// back (ImageAppDocumentController::reopenRecoveredDocuments).
//
// Before an autosave first overwrites a titled document's file after it was opened or
// saved, the file as it was is copied to "Recovery/Previous/<hash of the folder>-<name>",
// so the version the user last chose to keep survives the autosaves in place.
//
// Main thread, except copyPreviousVersion and the writes to dataPath, which run on a
// document's write queue.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalo {

class DocumentRecovery {
public:
    struct Entry {
        std::string identifier;
        std::filesystem::path data;
        std::string displayName;
    };

    // Entries are owned by the process with the tag (fnd::currentProcessTag()).
    DocumentRecovery(std::filesystem::path folder, std::string ownerTag);
    // The application's, in the application support folder; none without that folder.
    [[nodiscard]] static DocumentRecovery* shared();
    // Replaces the application's (tests); null turns recovery off.
    static void setShared(std::unique_ptr<DocumentRecovery> recovery);

    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    // A new entry for a document of the name: its info is written now, its data by the
    // autosaves. Throws what writing the info throws.
    [[nodiscard]] std::string makeEntry(const std::string& displayName);
    [[nodiscard]] std::filesystem::path dataPath(const std::string& identifier) const;
    void removeEntry(const std::string& identifier) noexcept;
    // This process takes over an entry it reopened; false when its info cannot be written.
    bool adoptEntry(const Entry& entry) noexcept;
    // The entries whose owner is gone and whose data is complete, oldest first; an entry
    // whose owner died before its first autosave finished has nothing to offer and goes.
    [[nodiscard]] std::vector<Entry> orphanedEntries() noexcept;

    [[nodiscard]] std::filesystem::path previousVersionPath(const std::filesystem::path& file) const;
    // Copies the file to its previous-version path (replacing an older copy); false when it
    // could not.
    bool copyPreviousVersion(const std::filesystem::path& file) const noexcept;

private:
    void writeInfo(const std::string& identifier, const std::string& displayName) const;

    std::filesystem::path m_folder;
    std::string m_ownerTag;
};

} // namespace corvalo
