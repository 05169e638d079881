/*
 * Checks where the application support folder is placed and how the software name text is put
 * together. Both depend on process-wide state, the main bundle and environment variables, so the
 * fixture and ScopedEnvironment swap that state in and put it back afterwards. Folders are made
 * under a temporary root, so the user's own data home is left alone.
 */
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"
#include "QuorvinToolKit/Application/SoftwareName.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;

// Restores an environment variable when it goes out of scope.
class ScopedEnvironment {
public:
    // A null value unsets the variable, which is a different case from setting it to "". The old
    // value is copied into a string because setenv may invalidate what getenv returned.
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the object; the
    // tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        m_previousMain = fnd::Bundle::main();
        // The process id keeps test processes running side by side apart; remove_all clears what
        // an earlier run with the same id may have left.
        m_root = fs::temp_directory_path() / ("qtk-application-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        fnd::Bundle::setMain(m_previousMain);
        fs::remove_all(m_root);
    }
    static void setMainInfo(plist::Dictionary info) {
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(std::move(info), std::vector<fs::path>{}));
    }

    fs::path m_root;

private:
    // Holds the replaced main bundle so that TearDown can put it back.
    std::shared_ptr<fnd::Bundle> m_previousMain;
};

TEST_F(ApplicationTest, SupportFolderIsTheDataHomeWithTheBundleIdentifier) {
    setMainInfo({{"CFBundleIdentifier", "com.quorvin-it.corvalo"}});
    const ScopedEnvironment data("XDG_DATA_HOME", m_root.c_str());
    const auto folder = qtk::applicationSupportDirectoy();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, m_root / "com.quorvin-it.corvalo");
    EXPECT_TRUE(fs::is_directory(*folder));
    // A marker file that would be lost if the next call recreated the folder.
    std::ofstream(*folder / "kept") << "x";
    // A second read finds the same folder and leaves its contents alone.
    EXPECT_EQ(qtk::applicationSupportDirectoy(), folder);
    EXPECT_TRUE(fs::exists(*folder / "kept"));
    // Made again when it has gone.
    fs::remove_all(*folder);
    EXPECT_EQ(qtk::applicationSupportDirectoy(), folder);
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(ApplicationTest, SupportFolderFallsBackToTheHomeFolder) {
    setMainInfo({{"CFBundleIdentifier", "com.quorvin-it.corvalo"}});
    const ScopedEnvironment home("HOME", m_root.c_str());
    // Unset, empty and relative values must all be passed over in favour of HOME.
    for (const char* dataHome : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        SCOPED_TRACE(dataHome ? dataHome : "unset");
        const ScopedEnvironment data("XDG_DATA_HOME", dataHome);
        EXPECT_EQ(qtk::applicationSupportDirectoy(), m_root / ".local" / "share" / "com.quorvin-it.corvalo");
    }
}

TEST_F(ApplicationTest, SupportFolderAbsent) {
    const ScopedEnvironment data("XDG_DATA_HOME", m_root.c_str());
    // The data home is usable here, so the missing bundle identifier alone must cause the empty
    // result.
    setMainInfo({});
    EXPECT_EQ(qtk::applicationSupportDirectoy(), std::nullopt);

    setMainInfo({{"CFBundleIdentifier", "com.quorvin-it.corvalo"}});
    {
        // These shadow the outer setting only inside the block; when it ends, XDG_DATA_HOME points
        // at m_root again, which the last check needs.
        const ScopedEnvironment noData("XDG_DATA_HOME", nullptr);
        const ScopedEnvironment noHome("HOME", nullptr);
        EXPECT_EQ(qtk::applicationSupportDirectoy(), std::nullopt);
    }
    // A file where the folder belongs.
    std::ofstream(m_root / "com.quorvin-it.corvalo") << "x";
    EXPECT_EQ(qtk::applicationSupportDirectoy(), std::nullopt);
}

TEST_F(ApplicationTest, SoftwareNameAndVersion) {
    struct Case {
        const char* name;
        plist::Dictionary info;
        std::string expected;
    };
    // Without a name the result is empty even when a version is present, and a version stored as a
    // number is left out, not converted.
    const Case cases[] = {
        {"name and version", {{"CFBundleName", "Corvalo"}, {"CFBundleShortVersionString", "1.2"}}, "Corvalo 1.2"},
        {"display name first",
         {{"CFBundleName", "corvalo"}, {"CFBundleDisplayName", "Corvalo"}, {"CFBundleShortVersionString", "2.0"}},
         "Corvalo 2.0"},
        {"no version", {{"CFBundleName", "Corvalo"}}, "Corvalo"},
        {"version that is no text", {{"CFBundleName", "Corvalo"}, {"CFBundleShortVersionString", 3.0}}, "Corvalo"},
        {"no name", {{"CFBundleShortVersionString", "1.2"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMainInfo(c.info);
        EXPECT_EQ(qtk::softwareNameAndVersion(), c.expected);
    }
}

} // namespace
