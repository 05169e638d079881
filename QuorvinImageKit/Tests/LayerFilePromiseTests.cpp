/*
 * Checks the file a layer promises to a receiver: the name made from its title, and the TIFF
 * written under that name. Names are cleaned of separators and control characters and cut to a
 * length file systems accept. Writing reports through a completion handler, where a null exception
 * pointer means that nothing failed.
 */
#include "ModelTestSupport.hpp"

#include "Platform/imageio/ImageSource.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace {

using namespace qiktest;

TEST(LayerFilePromise, FileNamesAreOnePlainNameInsideTheTargetFolder) {
    const std::string longTitle(300, 'a');
    const std::string longWide = std::string(249, 'b') + "\u00e9\u00e9"; // the cut falls inside a character
    struct Case {
        std::optional<std::string> title;
        std::string expected;
    };
    // A pair of dots becomes two underscores, so "..." gives "__." before the extension; a single
    // leading dot is replaced too. Titles are cut to 250 bytes, which with ".tiff" makes 255. In
    // the wide title byte 250 is the first half of a two-byte character, so the whole character
    // goes and 249 bytes stay.
    const std::vector<Case> cases{
        {std::nullopt, "Layer.tiff"},
        {"", "Layer.tiff"},
        {"Sky", "Sky.tiff"},
        {"../../etc/passwd", "______etc_passwd.tiff"},
        {"a/b\\c", "a_b_c.tiff"},
        {".hidden", "_hidden.tiff"},
        {"...", "__..tiff"},
        {"tab\there\nnew", "tab_here_new.tiff"},
        {"a:b", "a_b.tiff"},
        {longTitle, std::string(250, 'a') + ".tiff"},
        {longWide, std::string(249, 'b') + ".tiff"},
    };
    for (const auto& c : cases) {
        auto layer = qik::ContentLayer::make();
        layer->setTitle(c.title);
        const std::string name = layer->filePromiseFileName();
        EXPECT_EQ(name, c.expected) << (c.title ? *c.title : "<none>");
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(std::filesystem::path(name).filename().string(), name);
    }
}

class LayerFilePromiseWrite : public ::testing::Test {
protected:
    // The folder carries the test's name, so the tests of this fixture do not share one, and
    // leftovers of an earlier run are removed first.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("layer-promise-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        page->setSize({20, 10});
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Turns the asynchronous write into a blocking call. The handler refers to the local promise,
    // so this must not return before the handler has run; get therefore keeps waiting even after
    // the ten second check has failed.
    std::exception_ptr write(const qik::ImageLayer& layer, const std::filesystem::path& url) {
        std::promise<std::exception_ptr> done;
        layer.writePromise(url, [&](std::exception_ptr error) { done.set_value(error); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    std::filesystem::path folder;
    std::shared_ptr<qik::Page> page = qik::Page::make();
};

TEST_F(LayerFilePromiseWrite, WritesTheLayersPictureAsTIFFTopRowFirst) {
    // Page coordinates run downward: the red strip is the layer's top row.
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    // Red covers y 1 to 2 and blue the rest down to 5, so in the four-row file row 0 is red and
    // row 3 blue.
    const ci::Image picture = solid({1, 0, 0, 1}, {2, 1, 6, 1}).compositedOver(solid({0, 0, 1, 1}, {2, 1, 6, 4}));
    canvasOf(*layer).setPixels(picture, {2, 1, 6, 4}, qik::CoordinateSpace::page, 8);
    const auto url = folder / layer->filePromiseFileName();
    EXPECT_FALSE(write(*layer, url));
    ASSERT_TRUE(std::filesystem::exists(url));
    auto source = imageio::ImageSource::createWithFile(url);
    ASSERT_TRUE(source);
    const imageio::Image image = source->createImage(0);
    EXPECT_EQ(image.width, 6u);
    EXPECT_EQ(image.height, 4u);
    ASSERT_EQ(image.bitsPerComponent, 8u);
    const auto top = image.row(0);
    const auto bottom = image.row(3);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
}

TEST_F(LayerFilePromiseWrite, AnEmptyLayerWritesNothingAndAnExistingFileIsKept) {
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    const auto url = folder / "Layer.tiff";
    EXPECT_FALSE(write(*empty, url));
    EXPECT_FALSE(std::filesystem::exists(url));

    // The temporary stream closes at the end of this statement, so the four bytes are on disk
    // before the layer is written.
    std::ofstream(url) << "keep";
    auto layer = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 3, 3});
    EXPECT_TRUE(write(*layer, url));
    EXPECT_EQ(std::filesystem::file_size(url), 4u);

    // A detached layer reports the failure through the handler too.
    EXPECT_TRUE(write(*qik::ContentLayer::make(), folder / "detached.tiff"));
}

} // namespace
