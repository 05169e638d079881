// The desktop's recently-used list: entries added and refreshed, the other programs' data
// kept as it stands, and files that are not ours to rewrite left alone.
#include "CorvaloApp/Document/RecentlyUsedList.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvalo::test {
namespace {

namespace fs = std::filesystem;

// The name and command match the record that kOthersList already holds for the shared photo, so a
// refresh has to raise that record's count from 3 to 4 and not add a second one.
const RecentlyUsedApplication kApplication{"Corvalo", "'Corvalo %u'"};
// Both times are fixed and in UTC, so the text expected in the file does not depend on the clock
// or zone of the machine. They differ so that a refresh shows as a changed "modified" beside an
// unchanged "added".
const QDateTime kFirst = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
const QDateTime kLater = QDateTime::fromString("2026-03-02T11:30:00Z", Qt::ISODate);

// Another program's list: its own entry and its record beside ours in a shared one.
constexpr const char* kOthersList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <!-- kept by the other program -->
  <bookmark href="file:///home/u/letter.txt" added="2026-01-01T09:00:00.000000Z" modified="2026-01-01T09:00:00.000000Z" visited="2026-01-01T09:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Writer" exec="&apos;writer %u&apos;" modified="2026-01-01T09:00:00.000000Z" count="4"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///home/u/Shared%20photo.png" added="2026-01-02T09:00:00.000000Z" modified="2026-01-02T09:00:00.000000Z" visited="2026-01-02T09:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="image/png"/>
        <bookmark:applications>
          <bookmark:application name="Viewer" exec="&apos;viewer %u&apos;" modified="2026-01-02T09:00:00.000000Z" count="2"/>
          <bookmark:application name="Corvalo" exec="&apos;Corvalo %u&apos;" modified="2026-01-02T09:00:00.000000Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// The attributes are kept as the strings the XML reader yields, not parsed into URLs, dates or
// numbers, so the tests can check the exact spelling, such as "%20" in a link or the six fraction
// digits of a time.
struct Entry {
    QString href;
    QString added;
    QString modified;
    QString mimeType;
    // name, then count, of each application record.
    std::vector<std::pair<QString, QString>> applications;
};

// The list's entries as another reader sees them; none for a list that does not read.
std::optional<std::vector<Entry>> entriesOf(const fs::path& list) {
    QFile file(QString::fromStdString(list.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QXmlStreamReader in(&file);
    std::vector<Entry> entries;
    const QString bookmark = "http://www.freedesktop.org/standards/desktop-bookmarks";
    // The reader is also at its end once it meets malformed XML, so this loop stops in either case
    // and the error is told apart after it.
    while (!in.atEnd()) {
        if (in.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        // The list's own bookmark elements carry no namespace. Asking for that keeps out an
        // element of the same local name from one of the extension vocabularies.
        if (in.name() == QLatin1String("bookmark") && in.namespaceUri().isEmpty()) {
            const auto attributes = in.attributes();
            entries.push_back({attributes.value("href").toString(),
                               attributes.value("added").toString(),
                               attributes.value("modified").toString(),
                               {},
                               {}});
        } else if (in.name() == QLatin1String("mime-type") && !entries.empty()) {
            // The type is nested inside its bookmark, so it belongs to the entry opened last. The
            // check for an empty vector matters because back() on one is undefined.
            entries.back().mimeType = in.attributes().value("type").toString();
        } else if (in.name() == QLatin1String("application") && in.namespaceUri() == bookmark && !entries.empty()) {
            // The match is on the namespace URI and not on the "bookmark:" prefix, so a list that
            // binds another prefix to that URI reads the same.
            entries.back().applications.emplace_back(in.attributes().value("name").toString(),
                                                     in.attributes().value("count").toString());
        }
    }
    // Entries read before the error are dropped. A list cut off in the middle therefore gives
    // nothing, and a test cannot pass on its intact first half.
    if (in.hasError()) {
        return std::nullopt;
    }
    return entries;
}

// Returns the bytes as they stand, for what the XML reader hides: escapes, comments, prefixes and
// malformed text. A file that cannot be opened gives an empty string.
std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a folder of its own, named after the test, so no test sees a list that another
// one wrote.
class RecentlyUsedListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = ui::test::temporaryRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Cleared at the start because nothing removes the folder afterwards; a list left by an
        // earlier run would otherwise be taken for an existing one.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    // SetUp does not create the "data" folder. A test that calls addToRecentlyUsedList without
    // writeList before it thus also shows that the missing parent folder gets made.
    [[nodiscard]] fs::path list() const { return m_folder / "data" / "recently-used.xbel"; }
    void writeList(const std::string& text) const {
        fs::create_directories(list().parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything reads the list. Opening it truncates, so the old text is replaced whole.
        std::ofstream(list(), std::ios::binary) << text;
    }

private:
    fs::path m_folder;
};

TEST_F(RecentlyUsedListTest, AFirstFileStartsTheListAndIsEscapedAsAURIInXML) {
    // A name with a space, an ampersand, a quote, a less-than sign and a letter beyond ASCII.
    const fs::path file = "/home/u/Tom & \"Jerry\" <1> café.psd";
    ASSERT_TRUE(addToRecentlyUsedList(list(), file, "image/vnd.adobe.photoshop", kApplication, kFirst));
    const auto entries = entriesOf(list());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    const Entry& entry = entries->front();
    EXPECT_EQ(QUrl(entry.href).toLocalFile().toStdString(), file.string());
    // The exact spelling, which the round trip above would not pin down. The ampersand may stand
    // in a URI path and stays, while the space, quote and angle brackets are percent-encoded and
    // "é" becomes its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(entry.href.toStdString(), "file:///home/u/Tom%20&%20%22Jerry%22%20%3C1%3E%20caf%C3%A9.psd");
    EXPECT_EQ(entry.added.toStdString(), "2026-03-01T10:00:00.000000Z");
    EXPECT_EQ(entry.modified, entry.added);
    EXPECT_EQ(entry.mimeType.toStdString(), "image/vnd.adobe.photoshop");
    EXPECT_EQ(entry.applications, (std::vector<std::pair<QString, QString>>{{"Corvalo", "1"}}));
    // entriesOf returns the link with XML escapes already resolved, so the escape can be seen only
    // in the raw text.
    EXPECT_NE(textOf(list()).find("&amp;"), std::string::npos) << "the ampersand is escaped in the file";
}

TEST_F(RecentlyUsedListTest, OtherProgramsEntriesStayAndOursAreRefreshedInPlace) {
    writeList(kOthersList);
    // A file of ours that is new to the list, and one the list shares with a viewer.
    ASSERT_TRUE(
        addToRecentlyUsedList(list(), "/home/u/New.corvalo", "application/x-corvalo-document", kApplication, kFirst));
    // The path has a plain space and the list has "Shared%20photo.png": the entry is found only if
    // both are compared in the same form.
    ASSERT_TRUE(addToRecentlyUsedList(list(), "/home/u/Shared photo.png", "image/png", kApplication, kLater));
    const auto entries = entriesOf(list());
    ASSERT_TRUE(entries);
    // Two entries from the other list and one new one; a fourth would mean that the shared photo
    // was added again and not refreshed.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].href.toStdString(), "file:///home/u/letter.txt");
    EXPECT_EQ((*entries)[0].modified.toStdString(), "2026-01-01T09:00:00.000000Z");
    EXPECT_EQ((*entries)[0].applications, (std::vector<std::pair<QString, QString>>{{"Writer", "4"}}));
    // The shared entry: its times move on, the viewer's record stays, ours counts once more.
    EXPECT_EQ((*entries)[1].added.toStdString(), "2026-01-02T09:00:00.000000Z");
    // The refreshed entry keeps its place at index 1, and the new file, though added before the
    // refresh, comes last.
    EXPECT_EQ((*entries)[1].modified.toStdString(), "2026-03-02T11:30:00.000000Z");
    EXPECT_EQ((*entries)[1].applications,
              (std::vector<std::pair<QString, QString>>{{"Viewer", "2"}, {"Corvalo", "4"}}));
    EXPECT_EQ((*entries)[2].href.toStdString(), "file:///home/u/New.corvalo");
    EXPECT_EQ((*entries)[2].mimeType.toStdString(), "application/x-corvalo-document");
    // The other program's comment and its prefixes are copied through.
    const std::string text = textOf(list());
    EXPECT_NE(text.find("<!-- kept by the other program -->"), std::string::npos);
    // An XML reader treats any prefix bound to the same URI alike, so a renamed prefix would slip
    // past entriesOf; the raw text is searched for that reason.
    EXPECT_NE(text.find("<bookmark:application name=\"Writer\""), std::string::npos) << text;

    // Our own record in an entry only another program had made: added beside its record.
    ASSERT_TRUE(addToRecentlyUsedList(list(), "/home/u/letter.txt", "text/plain", kApplication, kLater));
    const auto after = entriesOf(list());
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 3u);
    // Writer's count stays at 4 and ours starts at 1, within the same entry, so the list still has
    // three.
    EXPECT_EQ((*after)[0].applications, (std::vector<std::pair<QString, QString>>{{"Writer", "4"}, {"Corvalo", "1"}}));
}

TEST_F(RecentlyUsedListTest, ListsThatAreNotOursToRewriteAreLeftAlone) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not well-formed", "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n  <bookmark href=\"file:///a\">\n"},
        {"another kind of file", "<?xml version=\"1.0\"?>\n<html><body/></html>\n"},
        {"no XML at all", "recently used: nothing\n"},
    };
    // The three texts fail in different ways: an element never closed, well-formed XML with a root
    // other than xbel, and plain text. Each must be refused and also left byte for byte as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeList(c.text);
        EXPECT_FALSE(addToRecentlyUsedList(list(), "/home/u/a.png", "image/png", kApplication, kFirst));
        EXPECT_EQ(textOf(list()), c.text);
    }
    // A list turned off by a link to nothing at all is not replaced by a file.
    fs::remove(list());
    // The link can be made only because the list left by the loop was removed first;
    // create_symlink throws when the path exists.
    fs::create_symlink("/dev/null", list());
    EXPECT_FALSE(addToRecentlyUsedList(list(), "/home/u/a.png", "image/png", kApplication, kFirst));
    // is_symlink looks at the link itself and not at its target, so it would turn false if a new
    // file had been moved over the link.
    EXPECT_TRUE(fs::is_symlink(list()));
    // An empty file starts a list.
    fs::remove(list());
    // Removing the list above took away the link only. Had it stayed, this write would have gone
    // to /dev/null and made no file.
    writeList("");
    // Zero bytes are no well-formed XML either, yet they count as a list not begun, unlike the
    // plain text in the cases above.
    EXPECT_TRUE(addToRecentlyUsedList(list(), "/home/u/a.png", "image/png", kApplication, kFirst));
    const auto entries = entriesOf(list());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1u);
}

// None of these paths needs to exist, as the extension alone decides. Its case does not matter,
// and a name without one gets the general binary type.
TEST(RecentlyUsedMIMEType, NamesTheTypeOfTheExtension) {
    EXPECT_EQ(recentlyUsedMIMEType("/a/b.corvalo").toStdString(), "application/x-corvalo-document");
    EXPECT_EQ(recentlyUsedMIMEType("/a/b.PNG").toStdString(), "image/png");
    EXPECT_EQ(recentlyUsedMIMEType("/a/b.psd").toStdString(), "image/vnd.adobe.photoshop");
    EXPECT_EQ(recentlyUsedMIMEType("/a/b").toStdString(), "application/octet-stream");
}

} // namespace
} // namespace corvalo::test
