/*
 * Checks that the page size of a PSD or PSB can be read from the start of the file alone. Real
 * exports of one 48 by 32 page, in both forms, go to a temporary folder and must give their size
 * back; hand-built headers, each with one defect, and a missing file must give no size.
 */
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed when the statement ends and a reader can
// open the file straight afterwards.
void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(DocumentOpening, APageSizeInTheHeaderIsReadOfPSDAndPSBAndNothingElse) {
    const fs::path folder = fs::temp_directory_path() / ("qv-page-size-in-header-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto page = qik::Page::make();
    page->setSize({48, 32});
    qiktest::pixelLayer(page, {0.72, 0.16, 0.08, 0.8}, {4, 3, 30, 20});
    for (const bool large : {false, true}) {
        const auto bytes = qik::psdData({page}, large);
        const fs::path file = folder / (large ? "page.psb" : "page.psd");
        write(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        const auto size = qik::pageSizeInHeader(file, large ? imageio::kTypePSB : imageio::kTypePSD);
        ASSERT_TRUE(size) << file;
        EXPECT_EQ(*size, (qic::IntegralSize{48, 32})) << file;
        EXPECT_FALSE(qik::pageSizeInHeader(file, imageio::kTypePNG)) << "a type that keeps no size there";
    }
    // Headers that hold no size: cut short, another signature or version, a side of nought or
    // beyond what the version allows.
    using namespace std::string_literals;
    // Fourteen bytes: signature, version 1, six zero bytes and three channels; height and then
    // width follow, big-endian. The s suffix keeps the embedded zeros, where a plain literal would
    // end at the first.
    const std::string head = "8BPS\0\1\0\0\0\0\0\0\0\3"s;
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"short", head + "\0\0\0\x20"s},
        {"signature", "8BPX\0\1\0\0\0\0\0\0\0\3\0\0\0\x20\0\0\0\x30"s},
        {"version", "8BPS\0\3\0\0\0\0\0\0\0\3\0\0\0\x20\0\0\0\x30"s},
        {"no width", head + "\0\0\0\x20\0\0\0\0"s},
        {"too tall for a PSD", head + "\0\0\x75\x31\0\0\0\x30"s},
    };
    // The tall case stores 0x7531, which is 30001, one more than the 30000 a version 1 file
    // allows.
    for (const auto& c : refused) {
        const fs::path file = folder / (std::string(c.name) + ".psd");
        write(file, c.bytes);
        EXPECT_FALSE(qik::pageSizeInHeader(file, imageio::kTypePSD)) << c.name;
    }
    EXPECT_FALSE(qik::pageSizeInHeader(folder / "absent.psd", imageio::kTypePSD));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
