// The command-line converter saves an opened document as the type its output name says,
// through the calls of Save As: run as its own process on a layered PSD, every layered form
// it writes opens again to the same picture, a flat image holds that picture, and a file it
// cannot open is refused with nothing written.
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int convert(const fs::path& input, const fs::path& output) {
    const std::string command = std::string(QV_DOCUMENT_CONVERT) + " --save '" + output.string() + "' '" +
                                input.string() + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> pictureOf(const qik::PageContainer& container) {
    EXPECT_EQ(container.count(), 1);
    const auto& page = *container[0];
    return qiktest::rgbOverWhite(qiktest::composite(page).ciImage(), page.size().width, page.size().height);
}

} // namespace

TEST(DocumentConvertTool, SavesEachTypeAsSaveAsWould) {
    const fs::path folder = fs::temp_directory_path() / ("qv-document-convert-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto page = qik::Page::make();
    page->setSize({48, 32});
    qiktest::pixelLayer(page, {0.72, 0.16, 0.08, 0.8}, {4, 3, 30, 20});
    page->undoManager()->disableUndoRegistration();
    auto fill = qik::ContentLayer::make();
    auto canvas = qik::FillCanvas::make();
    canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::gradient);
    fill->setContentCanvas(canvas);
    fill->setOpacity(0.5);
    page->rootLayer()->addLayer(fill);
    page->undoManager()->enableUndoRegistration();
    const fs::path source = folder / "source.psd";
    const auto bytes = qik::psdData({page}, false);
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto expected = pictureOf(*qik::openDocument(source));

    for (const char* name : {"out.psd", "out.psb", "out.corvalo", "out.png"}) {
        SCOPED_TRACE(name);
        const fs::path output = folder / name;
        ASSERT_EQ(convert(source, output), 0);
        const auto opened = qik::openDocument(output);
        ASSERT_TRUE(opened);
        const double score = qiktest::psnr(pictureOf(*opened), expected);
        // The flat image keeps straight 8-bit colour, rounded once more than the layers.
        EXPECT_GE(score, std::string(name) == "out.png" ? 45.0 : 99.0);
        if (std::string(name) != "out.png") {
            EXPECT_EQ((*opened)[0]->rootLayer()->layerCount(), 2);
        }
    }

    const fs::path refused = folder / "refused.psd";
    std::ofstream(folder / "broken.psd", std::ios::binary) << "8BPS not a document";
    EXPECT_EQ(convert(folder / "broken.psd", refused), 1);
    EXPECT_FALSE(fs::exists(refused));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
