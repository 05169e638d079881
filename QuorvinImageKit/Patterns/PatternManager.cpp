#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>

namespace qik {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPatternFolderName = "Patterns";
constexpr std::string_view kDefaultPatternsName = "DefaultPatterns";
constexpr std::string_view kPatternLibraryFileExtension = ".pattern";
constexpr std::string_view kCustomListKey = "Custom";
// The longest file name the file systems we run on take.
constexpr std::size_t kLongestFileName = 255;

fs::path patternFile(const fs::path& folder, const std::string& identifier) {
    return folder / (identifier + std::string(kPatternLibraryFileExtension));
}

std::shared_ptr<BitmapPattern> decodedPatternFile(const fs::path& path) {
    const fnd::plist::Data bytes = fnd::plist::readFileData(path);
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

bool isPatternFileIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           identifier.size() + kPatternLibraryFileExtension.size() <= kLongestFileName;
}

const char* PatternLibraryError::what() const noexcept {
    return m_kind == Kind::couldNotSaveCustomPattern ? "The pattern could not be saved."
                                                     : "The pattern could not be deleted.";
}

PatternManager& PatternManager::shared() {
    static PatternManager manager(Locations{patternDataBundle(), [] { return qtk::applicationSupportDirectoy(); }});
    return manager;
}

PatternManager::PatternManager(Locations locations) : m_locations(std::move(locations)) {
    readBuiltinGroups();
    readCustomGroup();
}

void PatternManager::readBuiltinGroups() {
    if (!m_locations.data) {
        return;
    }
    const auto& bundle = *m_locations.data;
    const auto list = bundle.urlForResource(kDefaultPatternsName, "plist", kPatternFolderName);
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

void PatternManager::readCustomGroup() {
    PatternGroup custom{localizedString("Custom"), {}};
    if (const auto folder = customPatternFolder()) {
        try {
            const fnd::plist::Data bytes = fnd::plist::readFileData(*folder / customPatternListFileName);
            const fnd::plist::Value root = fnd::plist::read(bytes);
            const auto* dictionary = root.getIf<fnd::plist::Dictionary>();
            const auto* identifiers = dictionary ? dictionary->find(kCustomListKey) : nullptr;
            if (identifiers && identifiers->getIf<fnd::plist::Array>()) {
                for (const auto& value : *identifiers->getIf<fnd::plist::Array>()) {
                    const auto* identifier = value.getIf<std::string>();
                    // A name that leads out of the folder is nothing of ours to read.
                    if (!identifier || !isPatternFileIdentifier(*identifier)) {
                        continue;
                    }
                    try {
                        custom.patterns.push_back(decodedPatternFile(patternFile(*folder, *identifier)));
                    } catch (const std::exception&) {
                        continue;
                    }
                }
            }
        } catch (const std::exception&) {
            custom.patterns.clear();
        }
    }
    m_groups.push_back(std::move(custom));
}

std::optional<fs::path> PatternManager::customPatternFolder() const {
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
    for (const auto& group : m_groups) {
        if (!group.patterns.empty()) {
            return group.patterns.front();
        }
    }
    QTK_FATAL("The pattern library holds no pattern: the built-in patterns are missing.");
}

std::shared_ptr<Pattern> PatternManager::pattern(std::string_view identifier) const {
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
    for (const auto& pattern : customGroup().patterns) {
        identifiers.emplace_back(pattern->identifier());
    }
    const fnd::plist::Value list(fnd::plist::Dictionary{{std::string(kCustomListKey), fnd::plist::Value(identifiers)}});
    fnd::writeFileAtomically(*folder / customPatternListFileName, fnd::plist::binaryData(list));
}

void PatternManager::addCustomPattern(const std::shared_ptr<Pattern>& pattern) {
    if (!pattern || this->pattern(pattern->identifier())) {
        return;
    }
    std::shared_ptr<Pattern> added = pattern;
    if (!isPatternFileIdentifier(pattern->identifier())) {
        // The identifier comes from a file or the clipboard and names the pattern's file:
        // one that would lead elsewhere, or name nothing, is replaced.
        const auto* bitmap = dynamic_cast<const BitmapPattern*>(pattern.get());
        if (!bitmap) {
            presentError(
                std::make_exception_ptr(PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern)));
            postChange();
            return;
        }
        added = std::make_shared<BitmapPattern>(makePatternIdentifier(), bitmap->localizedName(), bitmap->bitmap());
    }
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
                throw PatternLibraryError(PatternLibraryError::Kind::couldNotSaveCustomPattern);
            }
            fnd::writeFileAtomically(patternFile(*folder, added->identifier()),
                                     fnd::PropertyListEncoder().encode(*bitmap));
        } catch (...) {
            presentError(std::current_exception());
            return;
        }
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
    auto& custom = m_groups.back().patterns;
    const auto found = std::find_if(custom.begin(), custom.end(), [&](const auto& p) { return *p == pattern; });
    if (found == custom.end()) {
        presentError(std::make_exception_ptr(PatternLibraryError(PatternLibraryError::Kind::couldNotDeletePattern)));
        return;
    }
    const std::string identifier = (*found)->identifier();
    custom.erase(found);
    try {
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
