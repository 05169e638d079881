/*
 * Holds the pattern library as a list of groups and mirrors the last one, the user's own, in a
 * folder on disk. The constructor reads the built-in groups at once, while a worker reads the
 * user's patterns and hands them over through a future. awaitCustomGroup merges that result a
 * single time, so code that reads or changes the custom group goes through it first. Adding writes
 * the pattern's file before the list that names it, and deleting writes the list before it removes
 * the file. A failure between the two steps therefore leaves an unlisted file, not a listed name
 * without its file.
 */
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <set>

namespace qik {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPatternFolderName = "Patterns";
constexpr std::string_view kDefaultPatternsName = "DefaultPatterns";
constexpr std::string_view kPatternLibraryFileExtension = ".pattern";
constexpr std::string_view kCustomListKey = "Custom";
// The longest file name the file systems we run on take.
constexpr std::size_t kLongestFileName = 255;

// The extension is appended as text, not set through the path, so dots in an identifier survive:
// "a.b" gives "a.b.pattern". An identifier starting with "/" would replace the folder altogether,
// as joining an absolute path does, which is why readCustomPatterns and addCustomPattern test the
// name before they come here.
fs::path patternFile(const fs::path& folder, const std::string& identifier) {
    return folder / (identifier + std::string(kPatternLibraryFileExtension));
}

// Errors of reading and decoding go to the caller, and the two callers differ: for a built-in
// pattern they end the program, for one of the user's they cost a log line and that pattern.
std::shared_ptr<BitmapPattern> decodedPatternFile(const fs::path& path) {
    // A pattern file holds one tile at most: read no more than that can take.
    const fnd::plist::Data bytes = readRessourceFile(path, kMaximumRasterItemFileBytes);
    return fnd::PropertyListDecoder().decode<std::shared_ptr<BitmapPattern>>(bytes);
}

// The framework's bundle; when none is registered yet (a tool run before the module's
// initialisation), one over the data folder beside the program.
std::shared_ptr<const fnd::Bundle> patternDataBundle() {
    if (auto bundle = fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier)) {
        return bundle;
    }
    return std::make_shared<fnd::Bundle>(
        fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), std::string(kQuorvinImageKitBundleIdentifier)}},
        std::vector<fs::path>{imageKitDataFolder()});
}

} // namespace

std::vector<std::shared_ptr<Pattern>> patterns(const std::vector<PatternGroup>& groups) {
    std::vector<std::shared_ptr<Pattern>> all;
    for (const auto& group : groups) {
        all.insert(all.end(), group.patterns.begin(), group.patterns.end());
    }
    return all;
}

// The limit counts bytes, not characters. With the 8 bytes of ".pattern" an identifier may have at
// most 247, since 247 + 8 = 255; a letter that takes two bytes in UTF-8 counts twice.
bool isPatternFileIdentifier(std::string_view identifier) {
    // The search set is built with an explicit length of 2, because a plain literal would end at
    // its NUL and only "/" would be looked for.
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           identifier.size() + kPatternLibraryFileExtension.size() <= kLongestFileName;
}

const char* PatternLibraryError::what() const noexcept {
    return m_kind == Kind::couldNotSaveCustomPattern ? "The pattern could not be saved."
                                                     : "The pattern could not be deleted.";
}

PatternManager& PatternManager::shared() {
    // Built on the first call, so that call pays for reading the built-in patterns. The user's
    // folder is passed as a function and looked up again each time it is needed.
    static PatternManager manager(Locations{patternDataBundle(), [] { return qtk::applicationSupportDirectoy(); }});
    return manager;
}

PatternManager::PatternManager(Locations locations)
    : m_locations(std::move(locations)), m_self(std::make_shared<PatternManager*>(this)) {
    // The order matters: the rest of the class takes m_groups.back() for the custom group, so the
    // built-in groups must all be in place before the custom one is appended, and no group may be
    // appended later.
    readBuiltinGroups();
    m_groups.push_back(PatternGroup{localizedString("Custom"), {}});
    startReadingCustomGroup();
}

void PatternManager::readBuiltinGroups() {
    if (!m_locations.data) {
        return;
    }
    const auto& bundle = *m_locations.data;
    const auto list = bundle.urlForResource(kDefaultPatternsName, "plist", kPatternFolderName);
    // A bundle without the list counts as having no built-in groups. A list that is there but
    // malformed ends the program below.
    if (!list) {
        return;
    }
    try {
        const fnd::plist::Data bytes = fnd::plist::readFileData(*list);
        const fnd::plist::Value root = fnd::plist::read(bytes);
        const auto* entries = root.getIf<fnd::plist::Array>();
        if (!entries) {
            QTK_FATAL("The built-in pattern list is not a list of groups.");
        }
        for (const auto& entry : *entries) {
            const auto* group = entry.getIf<fnd::plist::Dictionary>();
            const auto* name = group ? group->find("Name") : nullptr;
            const auto* names = group ? group->find("Patterns") : nullptr;
            // An empty "Patterns" array passes this test and gives a group without patterns;
            // defaultPattern steps over such groups.
            if (!name || !name->getIf<std::string>() || !names || !names->getIf<fnd::plist::Array>()) {
                QTK_FATAL("A built-in pattern group has no name or no patterns.");
            }
            const std::string& key = *name->getIf<std::string>();
            PatternGroup built{bundle.localizedString(key, key, "Patterns"), {}};
            for (const auto& file : *names->getIf<fnd::plist::Array>()) {
                const auto* fileName = file.getIf<std::string>();
                if (!fileName) {
                    QTK_FATAL("A built-in pattern group names something that is no file.");
                }
                // The list names files without their extension: an entry "Dots" is looked up as
                // "Dots.pattern" in the "Patterns" folder.
                if (const auto path = bundle.urlForResource(*fileName, "pattern", kPatternFolderName)) {
                    built.patterns.push_back(decodedPatternFile(*path));
                }
            }
            m_groups.push_back(std::move(built));
        }
    } catch (const std::exception& error) {
        QTK_FATAL(std::string("The built-in patterns cannot be read: ") + error.what());
    }
}

// Static and without access to any library object, so it can run on the worker while the main
// thread uses the manager. All it needs is the folder, and all it hands back is the patterns.
std::vector<std::shared_ptr<Pattern>> PatternManager::readCustomPatterns(const fs::path& folder) {
    const fs::path listFile = folder / customPatternListFileName;
    std::vector<std::string> listed;
    try {
        const fnd::plist::Data bytes = readRessourceFile(listFile, kMaximumRessourceListFileBytes);
        const fnd::plist::Value root = fnd::plist::read(bytes);
        const auto* dictionary = root.getIf<fnd::plist::Dictionary>();
        const auto* identifiers = dictionary ? dictionary->find(kCustomListKey) : nullptr;
        // A list of the wrong shape gives no patterns and is left on disk as it is; the function
        // returns before the step that rewrites it.
        if (!identifiers || !identifiers->getIf<fnd::plist::Array>()) {
            return {};
        }
        for (const auto& value : *identifiers->getIf<fnd::plist::Array>()) {
            // Entries that are not strings are passed over without marking the list for rewriting.
            if (const auto* identifier = value.getIf<std::string>()) {
                listed.push_back(*identifier);
            }
        }
    } catch (const std::exception&) {
        // This is also the ordinary case of a user who has never saved a pattern: there is no list
        // file yet, and the group starts empty.
        return {};
    }
    std::vector<std::shared_ptr<Pattern>> patterns;
    std::set<std::string, std::less<>> seen;
    bool shortened = false;
    for (const std::string& identifier : listed) {
        // A name that leads out of the folder is nothing of ours to read.
        if (!isPatternFileIdentifier(identifier)) {
            continue;
        }
        // Once a pattern, however often the list names it.
        if (!seen.insert(identifier).second) {
            shortened = true;
            continue;
        }
        try {
            patterns.push_back(decodedPatternFile(patternFile(folder, identifier)));
        } catch (const fnd::CocoaError& error) {
            // Only a file that is gone makes the list shorter here. A file that is damaged or
            // cannot be opened may be readable another time, so it does not by itself cause a
            // rewrite.
            if (error.code() == fnd::CocoaError::Code::fileReadNoSuchFile ||
                error.code() == fnd::CocoaError::Code::fileNoSuchFile) {
                shortened = true;
            }
            logSkippedRessource(kPatternFolderName, identifier, error);
        } catch (const std::exception& error) {
            logSkippedRessource(kPatternFolderName, identifier, error);
        }
    }
    if (shortened) {
        // One write for every name dropped; what could not be read for another reason is
        // dropped by the next save, as before.
        fnd::plist::Array identifiers;
        for (const auto& pattern : patterns) {
            identifiers.emplace_back(pattern->identifier());
        }
        // Failing to write the shorter list is logged and goes no further: the patterns already
        // read are still returned, and the next start meets the same list again.
        try {
            fnd::writeFileAtomically(listFile, fnd::plist::binaryData(fnd::plist::Value(fnd::plist::Dictionary{
                                                   {std::string(kCustomListKey), fnd::plist::Value(identifiers)}})));
        } catch (const std::exception& error) {
            kRessourceLibrariesLog.log(
                [&] { return std::string("Patterns: the list could not be written: ") + error.what(); });
        }
    }
    return patterns;
}

void PatternManager::startReadingCustomGroup() {
    // Looked up on the calling thread; the worker gets its own copy of the path and never calls
    // into the library for it.
    const auto folder = customPatternFolder();
    auto promise = std::make_shared<std::promise<std::vector<std::shared_ptr<Pattern>>>>();
    // The future is stored before the work is queued, so an awaitCustomGroup that comes right
    // after construction finds something to wait on.
    m_customPatterns = promise->get_future().share();
    if (!folder) {
        // Without a user store the promise is kept at once with an empty list, so waiting returns
        // immediately and the custom group stays empty.
        promise->set_value({});
        return;
    }
    const std::weak_ptr<PatternManager*> weak = m_self;
    dispatch::globalQueue(dispatch::QoS::utility)->async([weak, promise, folder = *folder] {
        std::vector<std::shared_ptr<Pattern>> patterns;
        // Nothing may leave this block before the promise is kept. A promise destroyed without a
        // value would make the get() in awaitCustomGroup throw on the main thread.
        try {
            patterns = readCustomPatterns(folder);
        } catch (const std::exception& error) {
            kRessourceLibrariesLog.log([&] { return std::string("Patterns: ") + error.what(); });
        }
        // Noted before the vector is moved into the promise, after which its contents can no
        // longer be relied on.
        const bool any = !patterns.empty();
        promise->set_value(std::move(patterns));
        if (any) {
            // The pickers show the user's patterns as they come.
            dispatch::mainQueue()->async([weak] {
                // The lock gives a shared pointer to the library's address, hence the double
                // dereference. Once the library is destroyed m_self is gone, the lock fails and
                // the block does nothing.
                if (const auto self = weak.lock()) {
                    (*self)->awaitCustomGroup();
                    (*self)->postChange();
                }
            });
        }
    });
}

void PatternManager::awaitCustomGroup() const {
    // An invalid future means the merge has been done, so calls after the first cost no more than
    // this test.
    if (!m_customPatterns.valid()) {
        return;
    }
    // Blocks the caller until the worker has kept its promise, however long the folder takes to
    // read.
    std::vector<std::shared_ptr<Pattern>> read = m_customPatterns.get();
    // Dropping the future is what makes the merge happen once. A second merge would bring back
    // patterns deleted in the meantime.
    m_customPatterns = {};
    // Patterns added while the worker read come after the stored ones.
    auto& custom = m_groups.back().patterns;
    // Where both sides hold an identifier the pattern already in the group wins and the one read
    // from disk is dropped. Stored A, B and present B, C become A, B, C.
    std::erase_if(read, [&](const std::shared_ptr<Pattern>& pattern) {
        return std::any_of(custom.begin(), custom.end(),
                           [&](const auto& added) { return added->identifier() == pattern->identifier(); });
    });
    custom.insert(custom.begin(), read.begin(), read.end());
}

std::optional<fs::path> PatternManager::customPatternFolder() const {
    // Two cases mean no store: no function was given, or the function found no folder. The path is
    // returned whether or not the folder exists; addCustomPattern creates it.
    if (!m_locations.userRoot) {
        return std::nullopt;
    }
    const auto root = m_locations.userRoot();
    if (!root) {
        return std::nullopt;
    }
    return *root / kPatternFolderName;
}

std::shared_ptr<Pattern> PatternManager::defaultPattern() const {
    // Without built-in data the custom group comes first; whichever group leads, its first.
    // The built-in groups come before it, so the user's patterns are waited for only when
    // they are the only ones.
    for (std::size_t i = 0; i + 1 < m_groups.size(); ++i) {
        if (!m_groups[i].patterns.empty()) {
            return m_groups[i].patterns.front();
        }
    }
    awaitCustomGroup();
    if (!m_groups.back().patterns.empty()) {
        return m_groups.back().patterns.front();
    }
    QTK_FATAL("The pattern library holds no pattern: the built-in patterns are missing.");
}

std::shared_ptr<Pattern> PatternManager::pattern(std::string_view identifier) const {
    // A lookup can block on the worker, even for a built-in identifier. Built-in groups are
    // searched first, so one of theirs hides a custom pattern with the same identifier.
    awaitCustomGroup();
    for (const auto& group : m_groups) {
        for (const auto& candidate : group.patterns) {
            if (candidate->identifier() == identifier) {
                return candidate;
            }
        }
    }
    return nullptr;
}

void PatternManager::saveCustomPatternList() const {
    const auto folder = customPatternFolder();
    if (!folder) {
        throw PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern);
    }
    fnd::plist::Array identifiers;
    // customGroup() waits for the worker first. A list written before the stored patterns were
    // merged would leave them out, and they would be lost to the next start.
    for (const auto& pattern : customGroup().patterns) {
        identifiers.emplace_back(pattern->identifier());
    }
    const fnd::plist::Value list(fnd::plist::Dictionary{{std::string(kCustomListKey), fnd::plist::Value(identifiers)}});
    fnd::writeFileAtomically(*folder / customPatternListFileName, fnd::plist::binaryData(list));
}

void PatternManager::addCustomPattern(const std::shared_ptr<Pattern>& pattern) {
    awaitCustomGroup();
    // A null pattern and one whose identifier is already known are ignored, with neither an error
    // nor a notification.
    if (!pattern || this->pattern(pattern->identifier())) {
        return;
    }
    std::shared_ptr<Pattern> added = pattern;
    if (!isPatternFileIdentifier(pattern->identifier())) {
        // The identifier comes from a file or the clipboard and names the pattern's file:
        // one that would lead elsewhere, or name nothing, is replaced.
        const auto* bitmap = dynamic_cast<const BitmapPattern*>(pattern.get());
        // Only a bitmap pattern can be rebuilt under another identifier, since the copy needs its
        // pixel buffer.
        if (!bitmap) {
            presentError(
                std::make_exception_ptr(PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern)));
            postChange();
            return;
        }
        added = std::make_shared<BitmapPattern>(makePatternIdentifier(), bitmap->localizedName(), bitmap->bitmap());
    }
    // Run as a lambda so that its early returns end only the storing; the notification after it is
    // posted on every path through here.
    [&] {
        const auto folder = customPatternFolder();
        if (!folder) {
            presentError(
                std::make_exception_ptr(PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern)));
            return;
        }
        try {
            fs::create_directories(*folder);
            const auto* bitmap = dynamic_cast<const BitmapPattern*>(added.get());
            if (!bitmap) {
                // Thrown into the handler just below, so a pattern of another kind is presented
                // like any failed write.
                throw PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern);
            }
            fnd::writeFileAtomically(patternFile(*folder, added->identifier()),
                                     fnd::PropertyListEncoder().encode(*bitmap));
        } catch (...) {
            presentError(std::current_exception());
            return;
        }
        // Joins the group only once its file is written. If saving the list then fails, the
        // pattern stays usable in this session, and the next list that is saved names it.
        m_groups.back().patterns.push_back(added);
        try {
            saveCustomPatternList();
        } catch (...) {
            presentError(std::current_exception());
        }
    }();
    postChange();
}

bool PatternManager::canDeletePattern(const Pattern& pattern) const {
    const auto& custom = customGroup().patterns;
    return std::any_of(custom.begin(), custom.end(), [&](const auto& p) { return *p == pattern; });
}

void PatternManager::deletePattern(const Pattern& pattern) {
    awaitCustomGroup();
    auto& custom = m_groups.back().patterns;
    const auto found = std::find_if(custom.begin(), custom.end(), [&](const auto& p) { return *p == pattern; });
    if (found == custom.end()) {
        presentError(std::make_exception_ptr(PatternLibraryError(PatternLibraryError::Kind::couldNotDeletePattern)));
        return;
    }
    // Copied before the erase: the group may hold the last reference, and the caller's pattern may
    // be that very object, so neither may be used afterwards.
    const std::string identifier = (*found)->identifier();
    custom.erase(found);
    try {
        // The list goes first. If it cannot be written the file is kept, so the list on disk still
        // names a file that exists.
        saveCustomPatternList();
    } catch (...) {
        presentError(std::current_exception());
        return;
    }
    const auto folder = customPatternFolder();
    if (!folder) {
        presentError(
            std::make_exception_ptr(PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern)));
        return;
    }
    std::error_code error;
    // A file already gone is what deleting wanted.
    fs::remove(patternFile(*folder, identifier), error);
    if (error) {
        presentError(std::make_exception_ptr(
            fs::filesystem_error("The pattern's file could not be removed.", patternFile(*folder, identifier), error)));
        return;
    }
    postChange();
}

void PatternManager::postChange() { fnd::NotificationCenter::defaultCenter().post(groupsDidChangeNotification, this); }

} // namespace qik
