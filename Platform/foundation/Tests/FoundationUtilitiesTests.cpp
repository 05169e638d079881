/*
 * Exercises the foundation helpers against real files, folders and processes. The atomic-file
 * tests save through writeFileAtomically and then look at what is left on disk: the target,
 * temporary files beside it and notes in a journal folder. For interrupted saves they fork a child
 * that stops in the middle of writing and is then killed. The journal folder, the main bundle and
 * the bundle registry outlast a single call, so tests that change the first two put them back at
 * their end.
 */
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/ProcessIdentity.hpp"
#include "Platform/foundation/ReadOnlyFile.hpp"
#include "Platform/foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace fnd;
namespace fs = std::filesystem;

namespace {
// Removes what an earlier run left, since the tests count folder entries and expect exact sets of
// files. Two uses of one name would wipe each other's files.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST(UUID, StringFormAndParsing) {
    const UUID id;
    const std::string s = id.uuidString();
    ASSERT_EQ(s.size(), 36u);
    for (char c : s) {
        EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << s;
    }
    // Index 14 is the first digit of the third group: 8 digits, a dash, 4 digits and a dash come
    // before it.
    EXPECT_EQ(s[14], '4') << "version 4";
    EXPECT_EQ(UUID::fromString(s), id);
    // Parsing takes lower case too, although the string form is written in upper case.
    auto lower = s;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(UUID::fromString(lower), id);
    // In turn: empty, 32 digits without dashes, a last character that is not hexadecimal, and the
    // right length with a plus where the last dash belongs.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                            "E621E1F8-C36C-495A-93FC+0C247A3E6E5F"}) {
        EXPECT_FALSE(UUID::fromString(bad)) << bad;
    }
    std::set<std::string> many;
    for (int i = 0; i < 1000; ++i) {
        many.insert(UUID().uuidString());
    }
    // The set drops duplicates, so a repeated identifier would make it smaller than 1000.
    EXPECT_EQ(many.size(), 1000u);
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile) {
    const fs::path folder = freshFolder("atomic");
    const fs::path target = folder / "doc.bin";
    const std::string first = "first version";
    writeFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    EXPECT_EQ(contents(target), first);
    ::chmod(target.c_str(), 0640);

    // The callback fails after three bytes are already written. Its own exception type must reach
    // the caller unchanged, and those bytes must not reach the target.
    EXPECT_THROW(writeFileAtomically(target,
                                     [](plist::OutputStream& out) {
                                         const std::uint8_t half[] = {1, 2, 3};
                                         out.write(half);
                                         throw std::runtime_error("encoder failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(contents(target), first) << "a failed save keeps the old file";
    // Only doc.bin may be left; a forgotten temporary file would make the count 2.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the temporary file is removed";

    const std::string second = "second";
    writeFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(second.data()), second.size()));
    EXPECT_EQ(contents(target), second);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mode was changed to 0640 after the first save, so the file put in place by the second
    // save has to take it over. The mask leaves out the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "permissions are kept";
}

TEST(AtomicFile, MissingFolderIsAWriteError) {
    try {
        writeFileAtomically("/nonexistent-folder-xyz/doc.bin", std::span<const std::uint8_t>());
        // Records a failure if the call returns normally; otherwise a missing exception would pass
        // unnoticed.
        FAIL();
    } catch (const CocoaError& e) {
        EXPECT_EQ(e.code(), CocoaError::Code::fileWriteUnknown);
    }
}

TEST(AtomicFile, StaleTemporaryFilesOfAKilledSaveAreRemoved) {
    const fs::path folder = freshFolder("atomic-stale");
    const fs::path target = folder / "doc.bin";
    // Backdates the file by an hour when asked, because for names without a writer's tag the age
    // decides whether a file counts as abandoned.
    const auto make = [&](const std::string& name, bool old) {
        std::ofstream(folder / name) << "partial";
        if (old) {
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
    };
    // What a save killed before its rename leaves, and names that only look alike.
    const struct {
        std::string name;
        bool old, removed;
    } files[] = {
        {".doc.bin.a1B2c3", true, true},   {".doc.bin.Zz9Yy8", true, true},
        {".doc.bin.q1w2e3", false, false}, // another program may be saving right now
        {".doc.bin.a1B2c", true, false},   {".doc.bin.a1B2c3d", true, false},
        {".doc.bin.a1-2c3", true, false},  {".other.bin.a1B2c3", true, false},
        {"doc.bin.a1B2c3", true, false},
    };
    // The files exist before the save, so it is the save itself that has to clear them. A name
    // qualifies as a dot, the target's name, a dot and exactly six letters or digits: the refused
    // ones have five, seven, a dash among the six, another target's name or no leading dot.
    for (const auto& f : files) {
        make(f.name, f.old);
    }
    const std::string body = "saved";
    writeFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    EXPECT_EQ(contents(target), body);
    for (const auto& f : files) {
        EXPECT_EQ(fs::exists(folder / f.name), !f.removed) << f.name;
    }
    // Opening calls the same clean-up without saving.
    make(".doc.bin.OpEn12", true);
    removeStaleTemporaryFiles(target);
    EXPECT_FALSE(fs::exists(folder / ".doc.bin.OpEn12"));
    EXPECT_EQ(contents(target), body);
}

namespace {

// A child process in the middle of a save of `target`: it has written part of the contents
// and waits, its temporary file on disk, until it is killed.
struct AtomicFileWriterInFlight {
    pid_t pid = -1;
    fs::path temporary;

    // Returns once the child has reported its partial write. If the pipe, the fork or the child
    // fails, temporary stays empty, which the tests assert against before going on.
    AtomicFileWriterInFlight(const fs::path& target, const fs::path& journal) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // Set in the child only; the parent chooses separately whether to use the journal.
            setTemporaryFileJournal(journal);
            try {
                writeFileAtomically(target, [&](plist::OutputStream& out) {
                    const std::vector<std::uint8_t> part(1 << 16, 7);
                    out.write(part);
                    const char byte = 1;
                    // Sent after the write, so the parent does not look for the temporary file too
                    // early.
                    [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);
                    // Never returns from the callback, so the save can neither finish nor clean up
                    // after itself.
                    for (;;) {
                        ::pause();
                    }
                });
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        // The parent has closed its own write end, so if the child dies early this read gets end
        // of file instead of waiting forever.
        char byte = 0;
        if (pid > 0 && ::read(ready[0], &byte, 1) == 1) {
            // The child picks the temporary name, so it is found by its prefix, ".doc.bin." for a
            // target doc.bin. A leftover with the same prefix could be taken for it, hence the
            // fresh folder.
            for (const auto& entry : fs::directory_iterator(target.parent_path())) {
                if (entry.path().filename().string().starts_with("." + target.filename().string() + ".")) {
                    temporary = entry.path();
                }
            }
        }
        ::close(ready[0]);
    }
    // Kills the writer and reaps it, so that it is gone (not a zombie) when this returns.
    void kill() {
        // The guard matters: a pid of -1 passed to the system call would signal every process the
        // user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // Makes a second call, such as the destructor's after an explicit kill, do nothing. A
            // reaped pid may already belong to another process.
            pid = -1;
        }
    }
    // Kills the writer and leaves it unreaped: it returns once the process is a zombie, whose
    // entry in the process table is still there.
    void killLeavingZombie() {
        if (pid <= 0) {
            return;
        }
        ::kill(pid, SIGKILL);
        // Polls for up to about five seconds, 500 times 10 ms, as the kill takes effect some time
        // after the call. pid is kept, so the destructor still reaps the child.
        for (int attempt = 0; attempt < 500; ++attempt) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
            const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // The state letter follows the command name, which may itself hold spaces or
            // parentheses, so the last closing one is sought. In "42 (a b) Z" it is at index 7 and
            // the state at 9.
            const std::size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~AtomicFileWriterInFlight() { kill(); }
    // Two copies would both signal and reap the same pid.
    AtomicFileWriterInFlight(const AtomicFileWriterInFlight&) = delete;
    AtomicFileWriterInFlight& operator=(const AtomicFileWriterInFlight&) = delete;
};

} // namespace

TEST(AtomicFile, TemporaryFileOfAKilledWriterGoesAtOnceReapedOrNotAndALiveWritersStays) {
    const fs::path folder = freshFolder("atomic-killed");
    const fs::path journal = freshFolder("atomic-killed-journal");
    const fs::path target = folder / "doc.bin";
    std::ofstream(target) << "old";

    // Through the save's own clean-up of the same target.
    {
        // This test has not yet set a journal in its own process, so the clean-up has to find the
        // file beside the target and tell from its writer whether it may go.
        AtomicFileWriterInFlight writer(target, journal);
        ASSERT_FALSE(writer.temporary.empty());
        removeStaleTemporaryFiles(target);
        EXPECT_TRUE(fs::exists(writer.temporary)) << "its writer is still saving";
        writer.kill();
        removeStaleTemporaryFiles(target);
        EXPECT_FALSE(fs::exists(writer.temporary)) << "seconds old, but its writer is gone";
        EXPECT_EQ(contents(target), "old");
    }
    // Through the journal at the next start, wherever the file was being saved.
    {
        AtomicFileWriterInFlight writer(target, journal);
        ASSERT_FALSE(writer.temporary.empty());
        setTemporaryFileJournal(journal);
        // The count covers removed temporary files; with the writer alive it must be 0 and the
        // file must stay.
        EXPECT_EQ(removeOrphanedTemporaryFiles(), 0u);
        EXPECT_TRUE(fs::exists(writer.temporary));
        writer.kill();
        EXPECT_EQ(removeOrphanedTemporaryFiles(), 1u);
        EXPECT_FALSE(fs::exists(writer.temporary));
        EXPECT_TRUE(fs::is_empty(journal)) << "the note goes with its file";
        EXPECT_EQ(contents(target), "old");
    }
    // Through the journal at once after the kill, before anything reaped the writer.
    {
        AtomicFileWriterInFlight writer(target, journal);
        ASSERT_FALSE(writer.temporary.empty());
        setTemporaryFileJournal(journal);
        writer.killLeavingZombie();
        // Proves the premise of this case: the pid still exists, so a check that only asks whether
        // the process is there would take the writer for alive.
        ASSERT_TRUE(fs::exists("/proc/" + std::to_string(writer.pid))) << "the writer is a zombie, not yet reaped";
        EXPECT_EQ(removeOrphanedTemporaryFiles(), 1u);
        EXPECT_FALSE(fs::exists(writer.temporary));
        EXPECT_TRUE(fs::is_empty(journal));
        EXPECT_EQ(contents(target), "old");
    }
    // A finished save leaves no note behind.
    const std::string body = "new";
    writeFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    EXPECT_TRUE(fs::is_empty(journal));
    // Clears the setting so that later tests in this process save without a journal.
    setTemporaryFileJournal({});
}

TEST(AtomicFile, JournalNotesRemoveOnlyTheirOwnWritersTemporaryFiles) {
    const fs::path folder = freshFolder("atomic-journal-notes");
    const fs::path journal = freshFolder("atomic-journal-notes-journal");
    // A writer that certainly is gone: a pid above the largest the kernel gives.
    const std::string gone = "4194305_1_" + currentProcessTag().substr(currentProcessTag().rfind('_') + 1);
    ASSERT_TRUE(processTagIsGone(gone));
    EXPECT_FALSE(processTagIsGone(currentProcessTag()));
    // Text that does not parse as a tag counts as not gone, so that doubt keeps a file rather than
    // deletes it.
    EXPECT_FALSE(processTagIsGone("not a tag"));
    // A note is a journal file named after the writer's tag plus a number, and its content is the
    // absolute path of the temporary file.
    const auto make = [&](const fs::path& file, const std::string& note) {
        std::ofstream(file) << "partial";
        std::ofstream(journal / note) << fs::absolute(file).string();
    };
    // A file goes only if its name has the temporary form, carries the same tag as its note, and
    // that writer is gone. The last case fails on a suffix of four characters instead of six.
    const struct {
        std::string file, note;
        bool removed;
    } cases[] = {
        {".doc.bin." + gone + ".a1B2c3", gone + ".1", true},
        {".doc.bin." + currentProcessTag() + ".a1B2c3", currentProcessTag() + ".2", false}, // alive
        {"doc.bin", gone + ".3", false},                                                    // not a temporary
        {".doc.bin.a1B2c3", gone + ".4", false},                                            // not its writer's
        {".doc.bin." + gone + ".a1B2", gone + ".5", false},
    };
    for (const auto& c : cases) {
        make(folder / c.file, c.note);
    }
    setTemporaryFileJournal(journal);
    // Five notes, but only the first case meets the conditions.
    EXPECT_EQ(removeOrphanedTemporaryFiles(), 1u);
    setTemporaryFileJournal({});
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(folder / c.file), !c.removed) << c.file;
        // Notes of gone writers go in any case; a live writer's stays.
        EXPECT_EQ(fs::exists(journal / c.note), c.note.starts_with(currentProcessTag())) << c.note;
    }
}

TEST(ReadOnlyFile, ReadsRangesAndWhatIsLeftOfAFileThatShrank) {
    const fs::path folder = freshFolder("read-only-file-" + std::to_string(::getpid()));
    const fs::path path = folder / "ten";
    std::ofstream(path, std::ios::binary) << "0123456789";
    const ReadOnlyFile file(path);
    EXPECT_EQ(file.size(), 10);
    // Cuts the string to the count that read returned, so a short read shows as a shorter result
    // and unfilled places would show as dashes.
    const auto range = [&](std::int64_t offset, std::size_t count) {
        std::string out(count, '-');
        out.resize(file.read(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size())));
        return out;
    };
    EXPECT_EQ(range(3, 4), "3456");
    EXPECT_EQ(range(7, 6), "789");
    // An offset past the end is no error; it reads nothing.
    EXPECT_EQ(range(12, 2), "");
    // Another program cuts the file short: the open file reads what it now holds.
    fs::resize_file(path, 4);
    EXPECT_EQ(file.size(), 10);
    // Four bytes are left, so from offset 2 only two of the five asked for come back.
    EXPECT_EQ(range(2, 5), "23");
    // The buffer starts at the ten bytes recorded on opening and is cut to the four that could be
    // read.
    const std::vector<std::uint8_t> all = file.readAll();
    EXPECT_EQ(std::string(all.begin(), all.end()), "0123");
    fs::remove_all(folder);
}

TEST(ReadOnlyFile, MissingFilesAndFoldersAreRefused) {
    const fs::path folder = freshFolder("read-only-file-missing-" + std::to_string(::getpid()));
    // Gives no value when the file opens, so a path accepted by mistake fails the comparison
    // below.
    const auto code = [](const fs::path& path) -> std::optional<CocoaError::Code> {
        try {
            ReadOnlyFile file(path);
        } catch (const CocoaError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    EXPECT_EQ(code(folder / "absent"), CocoaError::Code::fileReadNoSuchFile);
    EXPECT_EQ(code(folder), CocoaError::Code::fileReadUnknown);
    fs::remove_all(folder);
}

TEST(Bundle, InfoValuesResourcesAndLocalizedStrings) {
    const fs::path root = freshFolder("bundle");
    fs::create_directories(root / "build" / "Presets");
    fs::create_directories(root / "installed" / "en.lproj");
    std::ofstream(root / "build" / "Presets" / "com.example.Tool.plist") << "x";
    // Covers both comment styles and escaped quotes inside a value.
    std::ofstream(root / "installed" / "en.lproj" / "Localizable.strings")
        << "/* comment */\n\"Undo Change Density\" = \"Undo Density\";\n// line\n\"Quote\" = \"say \\\"hi\\\"\";\n";
    std::ofstream(root / "installed" / "en.lproj" / "Errors.strings") << "\"Key\" = \"Table value\";";

    // The preset lies only under build, the second folder, so finding it shows that the search
    // goes on after the first.
    auto bundle =
        std::make_shared<Bundle>(plist::Dictionary{{std::string(bundleIdentifierKey), "com.example.Framework"},
                                                   {std::string(bundleShortVersionStringKey), "2.1"},
                                                   {"Number", 3}},
                                 std::vector<fs::path>{root / "installed", root / "build"});
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.Framework");
    EXPECT_EQ(bundle->infoString(bundleShortVersionStringKey), "2.1");
    EXPECT_EQ(bundle->infoString("Number"), std::nullopt) << "not text";
    EXPECT_EQ(bundle->urlForResource("com.example.Tool", "plist", "Presets"),
              root / "build" / "Presets" / "com.example.Tool.plist");
    EXPECT_EQ(bundle->urlForResource("missing", "plist", "Presets"), std::nullopt);

    EXPECT_EQ(bundle->localizedString("Undo Change Density"), "Undo Density");
    EXPECT_EQ(bundle->localizedString("Quote"), "say \"hi\"");
    EXPECT_EQ(bundle->localizedString("Untranslated"), "Untranslated") << "English key as fallback";
    EXPECT_EQ(bundle->localizedString("Untranslated", "Default"), "Default");
    EXPECT_EQ(bundle->localizedString("Key", {}, "Errors"), "Table value");
    // The entry exists only in the Errors table, so the default table falls back to the key.
    EXPECT_EQ(bundle->localizedString("Key"), "Key");

    Bundle::registerBundle(bundle);
    // Compares pointers: the lookup returns the registered object, not an equal one.
    EXPECT_EQ(Bundle::withIdentifier("com.example.Framework"), bundle);
    EXPECT_EQ(Bundle::withIdentifier("com.example.None"), nullptr);
}

TEST(Bundle, MainBundleCanBeSet) {
    // The main bundle is shared by the whole process, so it is kept here and put back at the end.
    auto previous = Bundle::main();
    auto app = std::make_shared<Bundle>(plist::Dictionary{{std::string(bundleIdentifierKey), "com.example.App"}},
                                        std::vector<fs::path>{});
    Bundle::setMain(app);
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.example.App");
    // The bundle just set has no resource folders, so the key itself is expected back.
    EXPECT_EQ(localizedString("Save"), "Save");
    Bundle::setMain(previous);
}

TEST(StringsTable, MalformedInputKeepsTheEntriesBefore) {
    // The entry for b lacks its semicolon. It is dropped and parsing ends there, so c is lost as
    // well, although it is well formed, and only a remains.
    const auto table = parseStringsTable("\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";");
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at("a"), "1");
    // A string that never closes gives an empty table, not an exception.
    EXPECT_TRUE(parseStringsTable("\"unterminated").empty());
}
