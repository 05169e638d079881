/*
 * Checks which log categories write, where their lines go and what a disabled message costs. The
 * enabled names and the sink are global to the logging code, so the fixture installs a sink that
 * collects lines and resets both after each test. Tests enable names, log through three fixed
 * categories and compare the collected lines; some replace the fixture's sink for a while.
 */
#include "Platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first two share a subsystem and the first and third a category name, so a match that looked
// at only one half of the name would show up.
constexpr fnd::LogCategory kReader{"com.example.Reader", "Blocks"};
constexpr fnd::LogCategory kOther{"com.example.Reader", "Other"};
constexpr fnd::LogCategory kElsewhere{"com.example.Writer", "Blocks"};

// Captures what the categories write and restores the names and the sink afterwards.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink holds a pointer to this fixture and must not stay installed after it; TearDown
        // puts the previous one back.
        m_previous = fnd::setLogSink([this](const fnd::LogCategory& c, std::string_view message) {
            lines.push_back(std::string(c.subsystem) + ":" + std::string(c.category) + " " + std::string(message));
        });
    }
    void TearDown() override {
        fnd::setLogSink(m_previous);
        // An empty list disables every category, so each test begins with logging off.
        fnd::setEnabledLogCategories("");
    }
    std::vector<std::string> lines;

private:
    fnd::LogSink m_previous;
};

TEST_F(LogTest, OnlyEnabledCategoriesWrite) {
    struct Case {
        const char* names;
        bool reader, other, elsewhere;
    };
    // An entry is a whole subsystem, a "subsystem:category" pair or "*". Spaces around entries are
    // ignored. Names have to match in full: "Blocks" isn't enabled by "Block", nor by an entry
    // with a further ":x".
    const Case cases[] = {
        {"", false, false, false},
        {"com.example.Reader:Blocks", true, false, false},
        {"com.example.Reader", true, true, false},
        {" com.example.Writer:Blocks , com.example.Reader:Other", false, true, true},
        {"*", true, true, true},
        {"com.example.Reader:Block", false, false, false},
        {"com.example.Reader:Blocks:x", false, false, false},
        {"com.example:Reader", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        fnd::setEnabledLogCategories(c.names);
        EXPECT_EQ(kReader.isEnabled(), c.reader);
        EXPECT_EQ(kOther.isEnabled(), c.other);
        EXPECT_EQ(kElsewhere.isEnabled(), c.elsewhere);
    }
}

TEST_F(LogTest, DisabledMessagesAreNeitherWrittenNorBuilt) {
    int built = 0;
    // Counts its calls, to show that a message passed as a callable is built only when its
    // category is enabled.
    const auto make = [&] {
        ++built;
        return std::string("line");
    };
    kReader.log(make);
    kReader.log("plain");
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(lines.empty());

    fnd::setEnabledLogCategories("com.example.Reader:Blocks");
    testing::internal::CaptureStdout();
    kReader.log(make);
    kReader.log("plain");
    kOther.log("not this");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(built, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"com.example.Reader:Blocks line", "com.example.Reader:Blocks plain"}));
}

TEST_F(LogTest, WithoutASinkEnabledMessagesGoToStandardError) {
    // An empty sink replaces the fixture's and selects the default output, which puts ": " between
    // the name and the message and ends the line.
    fnd::setLogSink({});
    fnd::setEnabledLogCategories("*");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    kReader.log("to the log");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "com.example.Reader:Blocks: to the log\n");
}

// A capture of several categories keeps every line in order and gives each category's apart; a
// clear forgets both, and its end puts the sink it replaced back.
TEST_F(LogTest, ACaptureOfSeveralCategoriesTellsTheirLinesApart) {
    {
        // The capture enables the listed names itself; nothing was enabled before it. Naming the
        // whole Reader subsystem takes in kOther too.
        fnd::LogCapture capture("com.example.Reader, com.example.Writer:Blocks");
        kReader.log("one");
        kElsewhere.log("two");
        kOther.log("three");
        kReader.log("four");
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"one", "two", "three", "four"}));
        EXPECT_EQ(capture.lines("com.example.Reader:Blocks"), (std::vector<std::string>{"one", "four"}));
        EXPECT_EQ(capture.lines("com.example.Writer:Blocks"), (std::vector<std::string>{"two"}));
        EXPECT_EQ(capture.lines("com.example.Reader:Other"), (std::vector<std::string>{"three"}));
        EXPECT_TRUE(capture.lines("com.example.Reader").empty()) << "a whole category's name, not a subsystem";
        capture.clear();
        kOther.log("five");
        EXPECT_EQ(capture.lines("com.example.Reader:Blocks"), (std::vector<std::string>{}));
        EXPECT_EQ(capture.lines("com.example.Reader:Other"), (std::vector<std::string>{"five"}));
    }
    // While the capture lived, none of its lines reached the fixture's sink.
    EXPECT_TRUE(lines.empty());
    // Names are enabled again explicitly, so that the next line depends only on the sink having
    // been put back.
    fnd::setEnabledLogCategories("com.example.Reader:Blocks");
    kReader.log("after");
    EXPECT_EQ(lines, (std::vector<std::string>{"com.example.Reader:Blocks after"}));
}

} // namespace
