// The pattern library: the built-in groups shipped with the framework, then one group of
// the user's own patterns, always last and always there (possibly empty).
//
// Built-in data: "Patterns/DefaultPatterns.plist" of the framework's data, a list of groups
// {"Name": a key of the "Patterns" string table, "Patterns": names of ".pattern" files beside
// it}; a listed file that is missing is passed over, one that does not decode is a broken
// installation and ends the program. User data: the folder "Patterns" under the user's
// store, "Custom Patterns.plist" ({"Custom": identifiers in group order}) and one
// "<identifier>.pattern" a pattern (its keyed form, binary); what is missing or does not
// decode there is passed over at start-up, so the next save writes the shorter list. The
// user's patterns are read on a worker thread, so that the first window never waits for
// them: each listed once (a repeated name is dropped), a file or tile larger than a pattern
// may be refused before it is read or inflated (one line in the log each), and when a name
// was repeated or its file is gone the list is written once, shorter. Everything that asks
// for the groups or changes them waits for that read; the pickers are told by
// groupsDidChangeNotification when it brought patterns.
//
// Every change of the custom group posts groupsDidChangeNotification (object: the library,
// no user info); the pickers reload on it. Failures of adding and deleting are shown through
// the model's error presentation and leave the state the steps before them made. Main thread.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class Bundle;
}

namespace qik {

struct PatternGroup {
    std::string localizedName;
    std::vector<std::shared_ptr<Pattern>> patterns;
};

// The patterns of the groups concatenated in group order.
[[nodiscard]] std::vector<std::shared_ptr<Pattern>> patterns(const std::vector<PatternGroup>& groups);

// Whether the identifier can name a file of its own in the library's folder: not empty, not
// "." or "..", without "/" or NUL, and short enough with ".pattern" after it.
[[nodiscard]] bool isPatternFileIdentifier(std::string_view identifier);

class PatternLibraryError final : public std::exception {
public:
    enum class Kind { couldNotSaveCustomPattern, couldNotDeletePattern };
    explicit PatternLibraryError(Kind kind) : m_kind(kind) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const char* what() const noexcept override;

private:
    Kind m_kind;
};

class PatternManager {
public:
    static constexpr std::string_view groupsDidChangeNotification =
        "com.quorvin-it.PatternManagerGroupsDidChangeNotification";
    static constexpr std::string_view customPatternListFileName = "Custom Patterns.plist";

    struct Locations {
        // Where "Patterns/DefaultPatterns.plist" is looked up; none: no built-in groups.
        std::shared_ptr<const fnd::Bundle> data;
        // The user's store, asked on every save; none: nothing can be saved.
        std::function<std::optional<std::filesystem::path>()> userRoot;
    };

    // The framework's data and the program's user store, read on first use.
    [[nodiscard]] static PatternManager& shared();
    explicit PatternManager(Locations locations);
    PatternManager(const PatternManager&) = delete;
    PatternManager& operator=(const PatternManager&) = delete;

    [[nodiscard]] const std::vector<PatternGroup>& groups() const {
        awaitCustomGroup();
        return m_groups;
    }
    [[nodiscard]] const PatternGroup& customGroup() const {
        awaitCustomGroup();
        return m_groups.back();
    }
    // The first pattern of the first group, which new fills take; the built-in data is part
    // of the program, so a library without any pattern ends it.
    [[nodiscard]] std::shared_ptr<Pattern> defaultPattern() const;
    // The first pattern of any group with the identifier.
    [[nodiscard]] std::shared_ptr<Pattern> pattern(std::string_view identifier) const;

    // Writes the list file; throws PatternLibraryError couldNotSaveCustomPattern without a
    // user store, and the errors of the write.
    void saveCustomPatternList() const;
    // Stores the pattern at the end of the custom group and posts, unless a pattern with its
    // identifier is already in the library (then nothing happens). A pattern whose
    // identifier cannot name a file joins as a copy under a fresh identifier.
    void addCustomPattern(const std::shared_ptr<Pattern>& pattern);
    [[nodiscard]] bool canDeletePattern(const Pattern& pattern) const;
    // Removes a custom pattern with its file and posts; presents couldNotDeletePattern for
    // any other.
    void deletePattern(const Pattern& pattern);

    // The folder of the user's patterns; none without a user store.
    [[nodiscard]] std::optional<std::filesystem::path> customPatternFolder() const;

    // The user's patterns as the worker reads them (any thread): the patterns in list order,
    // the list rewritten once when a name was repeated or a file is gone.
    [[nodiscard]] static std::vector<std::shared_ptr<Pattern>> readCustomPatterns(const std::filesystem::path& folder);

private:
    void readBuiltinGroups();
    void startReadingCustomGroup();
    // Takes the worker's patterns into the custom group, waiting for them if need be; once.
    void awaitCustomGroup() const;
    void postChange();

    Locations m_locations;
    // The custom group is filled in by awaitCustomGroup, const or not.
    mutable std::vector<PatternGroup> m_groups;
    mutable std::shared_future<std::vector<std::shared_ptr<Pattern>>> m_customPatterns;
    // Queued work holds it weakly and does nothing once the library is gone.
    std::shared_ptr<PatternManager*> m_self;
};

} // namespace qik
