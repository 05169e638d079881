// The glimmora command as the desktop runs it: installed, with no display, no home to write
// to, and only its output file writable.
#include "PreviewDocuments.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using glimmoratest::TemporaryFolder;

// The command is built with the window's library, which an engine-only build leaves out.
#if defined(QV_GLIMMORA_INSTALL_DIR)

struct CommandRun {
    // Stays -1 when the program could not be started, a value that no exit status or signal gives.
    int status = -1;
    std::string errorOutput;
};

// Runs the program with only the environment given (plus the sanitizers' own settings),
// in `folder`, and its standard error kept.
CommandRun run(const std::vector<std::string>& arguments, std::vector<std::string> environment,
               const std::filesystem::path& folder, const std::filesystem::path& errorFile) {
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.starts_with("ASAN_") || variable.starts_with("LSAN_") || variable.starts_with("UBSAN_")) {
            environment.emplace_back(variable);
        }
    }
    // argv and envp only point into the strings, so `environment` must not grow once envp is being
    // filled: a reallocation could leave the pointers dangling. posix_spawn wants char* without
    // const but does not change the text, which is why the const_cast is allowed. Both lists end
    // with a null pointer.
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so a relative error file would be resolved
    // in `folder`; the callers here pass absolute paths.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Truncating lets the runs of one test share a file and still see only their own errors.
    // Standard output is not redirected.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    CommandRun result;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Death by a signal becomes 128 plus its number, as in a shell: signal 11 gives 139. A
        // crash therefore cannot pass for success.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid, when the child has finished writing.
    const auto bytes = glimmoratest::readBytes(errorFile);
    result.errorOutput.assign(bytes.begin(), bytes.end());
    return result;
}

// Copies the rows without their padding into the layout that the comparison helpers expect. It
// takes four bytes a pixel, so it suits only PNGs with an alpha channel, such as those the command
// writes.
glimmora::PreviewImage decodedPNG(const std::filesystem::path& file) {
    const auto source = imageio::ImageSource::createWithFile(file);
    EXPECT_EQ(source->type(), "public.png");
    const auto image = source->createImage(0);
    glimmora::PreviewImage out;
    out.width = image.width;
    out.height = image.height;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const auto row = image.row(y);
        out.rgba.insert(out.rgba.end(), row.begin(), row.begin() + std::ptrdiff_t(image.width) * 4);
    }
    return out;
}

// Installs the command afresh for each test and gives it separate folders for input, output and
// home. Tests run the installed program as a child process and judge it by exit status, error text
// and output file.
class InstalledThumbnailer : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop's way: the package's files under a staging root.
        const auto root = m_stage.path();
        // DESTDIR goes in front of the prefix, so files meant for /usr land under the temporary
        // root, the command at usr/bin/glimmora there. The real /usr is not written.
        const CommandRun install =
            run({QV_CMAKE_COMMAND, "--install", QV_GLIMMORA_INSTALL_DIR, "--component", "desktop", "--prefix", "/usr"},
                {"DESTDIR=" + root.string(), "PATH=/usr/bin:/bin"}, root, m_work / "install.log");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs a program
        // that was not installed.
        ASSERT_EQ(install.status, 0) << install.errorOutput;
        m_program = root / "usr/bin/glimmora";
        // Nothing to write to but the output: a home and a working folder that refuse writes.
        std::filesystem::create_directories(m_work / "home");
        std::filesystem::create_directories(m_work / "documents");
        std::filesystem::create_directories(m_work / "thumbnails");
        // Replaces the folder's rights with read and enter for the owner. Anything a test needs
        // inside it would have to be created before this.
        std::filesystem::permissions(m_work / "home",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }

    // `size` is text, so tests can pass what is no number. The read-only home is also the working
    // folder, so a stray file written by relative path would fail. The error file lies outside it
    // and can be created.
    CommandRun thumbnail(const std::string& size, const std::filesystem::path& input,
                         const std::filesystem::path& output) {
        return run({m_program.string(), "-s", size, input.string(), output.string()},
                   {"PATH=/usr/bin:/bin", "HOME=" + (m_work / "home").string()}, m_work / "home",
                   m_work / "stderr.txt");
    }

    TemporaryFolder m_stage;
    TemporaryFolder m_workFolder;
    // Refers to the path inside m_workFolder, so it must be declared after it: members are
    // initialised in the order of their declaration.
    const std::filesystem::path& m_work = m_workFolder.path();
    std::filesystem::path m_program;
};

TEST_F(InstalledThumbnailer, InstallsCommandThumbnailerEntryAndMimeTypeBesideEachOther) {
    const auto root = m_stage.path();
    EXPECT_TRUE(std::filesystem::is_regular_file(m_program));
    const auto entry = glimmoratest::readBytes(root / "usr/share/thumbnailers/corvalo.thumbnailer");
    const std::string text(entry.begin(), entry.end());
    // Compared whole, so any change to the installed entry, even a line added, must be made here
    // as well.
    EXPECT_EQ(text, "[Thumbnailer Entry]\nTryExec=glimmora\nExec=glimmora -s %s %i %o\n"
                    "MimeType=application/x-corvalo-document;\n");
    const auto mime = root / "usr/share/mime";
    ASSERT_TRUE(std::filesystem::is_regular_file(mime / "packages/com.quorvin-it.corvalo.document.xml"));
    if (!std::filesystem::exists("/usr/bin/update-mime-database")) {
        // Skips only the database step; the checks above have run by then and still count.
        GTEST_SKIP() << "update-mime-database is not installed";
    }
    const CommandRun update =
        run({"/usr/bin/update-mime-database", mime.string()}, {"PATH=/usr/bin:/bin"}, root, m_work / "mime.log");
    EXPECT_EQ(update.status, 0) << update.errorOutput;
    EXPECT_TRUE(std::filesystem::is_regular_file(mime / "application/x-corvalo-document.xml")) << update.errorOutput;
}

TEST_F(InstalledThumbnailer, WritesAPNGOfTheSizeAskedForWithoutADisplay) {
    for (const int pages : {1, 3}) {
        const auto document = m_work / "documents" / ("pages-" + std::to_string(pages) + ".corvalo");
        glimmoratest::writeBytes(document, glimmoratest::nativeDocument(pages, 900, 600));
        // Rendered in the test's own process, as the reference for what the command writes.
        const auto whole = glimmora::PreviewRenderer::render(glimmora::PreviewRenderer::previewData(document));
        for (const std::uint32_t size : {128u, 256u}) {
            SCOPED_TRACE(std::to_string(pages) + " page(s) at " + std::to_string(size));
            const auto output = m_work / "thumbnails" / ("thumbnail-" + std::to_string(size) + ".png");
            const CommandRun result = thumbnail(std::to_string(size), document, output);
            // Must stop the test: both documents use the same output names, so after a failed run
            // on the second the PNG left by the first would be decoded instead.
            ASSERT_EQ(result.status, 0) << result.errorOutput;
            EXPECT_EQ(result.errorOutput, "");
            const auto image = decodedPNG(output);
            EXPECT_EQ(image.width, size);
            EXPECT_NEAR(double(image.height), size * 600.0 / 900.0, 1.0);
            EXPECT_LT(glimmoratest::meanDifferenceFromStoredPreview(image, whole), 6.0);
        }
    }
}

// Image files of other programs: a PNG of this system's writer, and the opening of a PSD.
std::vector<std::uint8_t> pngFile() {
    imageio::Image image;
    image.width = 4;
    image.height = 3;
    image.componentsPerPixel = 3;
    // Four pixels of three components make 12 bytes a row, and three rows the 36 bytes of mid-grey
    // below.
    image.bytesPerRow = 12;
    image.pixels = imageio::Bytes(imageio::ByteVector(36, 128));
    auto destination = imageio::ImageDestination::create(imageio::kTypePNG, 1);
    destination->addImage(image);
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

std::vector<std::uint8_t> psdFile() {
    std::vector<std::uint8_t> bytes{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                    3,   0,   0,   0,   3, 0, 0, 0, 4, 0, 8, 0, 3};
    // The 26 bytes above grow to 90 with zeros; there is no picture in them, as the command is
    // expected to turn the file away.
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

// What a person reads: one sentence naming the file, none of the codes and domains of the
// errors behind it.
TEST_F(InstalledThumbnailer, AFailureIsOnePlainSentenceAndLeavesNoFile) {
    const auto saved = glimmoratest::nativeDocument(1, 90, 60);
    std::vector<std::uint8_t> damaged = saved;
    // The first half keeps the file's opening, so it must be reported as a damaged document and
    // not as a foreign file.
    damaged.resize(damaged.size() / 2);
    const auto noPreview = fnd::plist::binaryData(
        fnd::plist::Value(fnd::plist::Dictionary{{"Type", fnd::plist::Value("Image Document")}}));
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::uint8_t> bytes;
        std::string size;
        std::string expected;
    };
    const Case cases[] = {
        {"a damaged file", "case.corvalo", damaged, "128", "The document \u201Ccase.corvalo\u201D is damaged"},
        {"no Preview", "case.corvalo", noPreview, "128", "The document \u201Ccase.corvalo\u201D holds no preview."},
        {"a PNG", "photo.png", pngFile(), "128",
         "\u201Cphoto.png\u201D is not a Corvalo document: only Corvalo documents have a preview to show."},
        {"a PSD", "layers.psd", psdFile(), "256", "\u201Clayers.psd\u201D is not a Corvalo document"},
        {"a size that is no number", "case.corvalo", saved, "big", "size"},
        {"a size of nought", "case.corvalo", saved, "0", "size"},
    };
    // Each failure must print exactly one line starting with the command's name. The opening
    // bracket is among the banned texts because it would introduce detail in parentheses.
    const auto expectPlain = [](const std::string& text) {
        for (const char* internal : {"Domain", "NSCocoa", "4864", "4865", "property list", "(", "Quick"}) {
            EXPECT_EQ(text.find(internal), std::string::npos) << internal << " in " << text;
        }
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_TRUE(text.starts_with("glimmora: ")) << text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = m_work / "documents" / c.file;
        glimmoratest::writeBytes(document, c.bytes);
        const auto output = m_work / "thumbnails" / "case.png";
        const CommandRun result = thumbnail(c.size, document, output);
        EXPECT_NE(result.status, 0);
        // The cases share one output path, so a file left behind by one would fail the later ones
        // too.
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_NE(result.errorOutput.find(c.expected), std::string::npos) << result.errorOutput;
        expectPlain(result.errorOutput);
    }
    // The preview window of a file that is not there: the same kind of line, and no window.
    const CommandRun window =
        run({m_program.string(), (m_work / "documents" / "missing.corvalo").string()},
            {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen", "HOME=" + (m_work / "home").string()}, m_work / "home",
            m_work / "stderr.txt");
    EXPECT_EQ(window.status, 1);
    // (Qt may note its own settings before it.)
    EXPECT_TRUE(
        window.errorOutput.ends_with(
            "\nglimmora: The file \u201Cmissing.corvalo\u201D could not be opened because there is no such file.\n") ||
        window.errorOutput.starts_with("glimmora: The file \u201Cmissing.corvalo\u201D could not be opened"))
        << window.errorOutput;
    // An output that cannot be written names the output (the superuser writes anywhere).
    if (::geteuid() == 0) {
        return;
    }
    const auto document = m_work / "documents" / "good.corvalo";
    glimmoratest::writeBytes(document, saved);
    // The document is good and the home refuses new files, so the only thing to go wrong is the
    // output, and the sentence must name that instead of the input.
    const CommandRun unwritable = thumbnail("64", document, m_work / "home" / "thumbnail.png");
    EXPECT_NE(unwritable.status, 0);
    EXPECT_NE(unwritable.errorOutput.find("\u201Cthumbnail.png\u201D"), std::string::npos) << unwritable.errorOutput;
    expectPlain(unwritable.errorOutput);
}

#endif

} // namespace
