/*
 * Checks the preference store and the lookup of the user's configuration folder. Stored values
 * hide registered defaults, and each change is written to a property list file and announced by a
 * notification. The store tests work on a scratch store and delete its folder at the end, while
 * the folder test changes an environment variable of the process and has to put it back.
 */
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/foundation/UserFolders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace fnd;
using plist::Array;
using plist::Dictionary;
using plist::Value;

TEST(UserDefaults, RegisteredDefaultsUnderThePersistentDomain) {
    auto defaults = UserDefaults::makeForTesting();
    defaults->registerDefaults(Dictionary{{"Last Export Lossy Compression Quality", 0.75}, {"Launch Count", 0}});
    EXPECT_EQ(defaults->real("Last Export Lossy Compression Quality"), 0.75);
    EXPECT_FALSE(std::filesystem::exists(defaults->file())) << "registering writes nothing";

    defaults->set("Last Export Lossy Compression Quality", 0.5);
    EXPECT_EQ(defaults->real("Last Export Lossy Compression Quality"), 0.5);
    // Removes only the stored value, so the lookup falls through to the registered 0.75.
    defaults->removeObject("Last Export Lossy Compression Quality");
    EXPECT_EQ(defaults->real("Last Export Lossy Compression Quality"), 0.75) << "the registered value shows again";

    defaults->set("Launch Count", 3);
    defaults->set("Recent", Array{"a", "b"});
    // Opened while the first store is still alive and without any explicit save, so each change
    // must already have reached the file.
    UserDefaults reread(defaults->file());
    EXPECT_EQ(reread.integer("Launch Count"), 3);
    EXPECT_EQ(reread.array("Recent"), (Array{"a", "b"}));
    EXPECT_EQ(reread.object("Last Export Lossy Compression Quality"), std::nullopt)
        << "registered values are not saved";
    // Deletes the whole parent folder, so this suits only a store whose folder holds nothing else.
    std::filesystem::remove_all(defaults->file().parent_path());
}

TEST(UserDefaults, TypedGettersConvert) {
    auto defaults = UserDefaults::makeForTesting();
    defaults->registerDefaults(Dictionary{{"yes", "YES"},
                                          {"true", "true"},
                                          {"one", 1},
                                          {"zero", 0},
                                          {"real", 2.75},
                                          {"text", "12"},
                                          {"flag", true},
                                          {"junk", "abc"},
                                          {"list", Array{1}}});
    struct Case {
        const char* key;
        bool asBool;
        std::int64_t asInteger;
        double asReal;
    };
    // Each getter converts on its own terms. The string "12" is 12 as a number but false as a
    // boolean, "YES" is true but 0 as a number, and 2.75 loses its fraction as an integer. Missing
    // keys and arrays give false and 0.
    const Case cases[] = {
        {"yes", true, 0, 0},      {"true", true, 0, 0},    {"one", true, 1, 1},  {"zero", false, 0, 0},
        {"real", true, 2, 2.75},  {"text", false, 12, 12}, {"flag", true, 1, 1}, {"junk", false, 0, 0},
        {"missing", false, 0, 0}, {"list", false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaults->boolean(c.key), c.asBool) << c.key;
        EXPECT_EQ(defaults->integer(c.key), c.asInteger) << c.key;
        EXPECT_EQ(defaults->real(c.key), c.asReal) << c.key;
    }
    EXPECT_EQ(defaults->string("text"), "12");
    // Unlike the number getters, these report a value of the wrong type as absent and not as an
    // empty result.
    EXPECT_EQ(defaults->string("list"), std::nullopt);
    EXPECT_EQ(defaults->dictionary("list"), std::nullopt);
    std::filesystem::remove_all(defaults->file().parent_path());
}

TEST(UserDefaults, CorruptFileStartsEmptyAndChangesPostANotification) {
    auto scratch = UserDefaults::makeForTesting();
    const auto file = scratch->file();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // store reads it.
    std::ofstream(file) << "not a property list";
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.object("anything"), std::nullopt);
    int posts = 0;
    // Observes this store alone on the shared center. The callback refers to the local counter, so
    // it must be removed before the test returns.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, &defaults, [&](const Notification&) { ++posts; });
    defaults.set("k", "v");
    defaults.removeObject("k");
    defaults.removeObject("k"); // nothing to remove: no change
    NotificationCenter::defaultCenter().removeObserver(token);
    // One post for the set and one for the first removal.
    EXPECT_EQ(posts, 2);
    // Starts as xml so that finding binary proves the reader set it, and that saving replaced the
    // corrupt text.
    plist::Format format = plist::Format::xml;
    (void)plist::read(plist::readFileData(file), &format);
    EXPECT_EQ(format, plist::Format::binary);
    std::filesystem::remove_all(file.parent_path());
}

TEST(UserFolders, FollowTheEnvironment) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Later the pointer serves only
    // to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/custom/config", 1);
    EXPECT_EQ(userConfigFolder(), std::filesystem::path("/custom/config"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative path is ignored in favour of the default folder. Only its last part is compared,
    // since the rest depends on the environment.
    EXPECT_EQ(userConfigFolder().filename(), ".config");
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}
