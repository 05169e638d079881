// The image palette store against real files in a temporary Application Support folder:
// loading what it finds, adding pictures, renaming and deleting, and the notices it posts.
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/UUID.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
using qik::ImagePalette;
using qik::ImagePalettesManager;

// A picture of two colours: the top-left quarter red, the rest blue, rows top first.
imageio::Image quarterRaster(std::uint32_t width, std::uint32_t height) {
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.componentsPerPixel = 3;
    image.bytesPerRow = std::size_t(width) * 3;
    imageio::ByteVector pixels(image.bytesPerRow * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + y * image.bytesPerRow + x * 3;
            const bool red = x < width / 2 && y < height / 2;
            p[0] = red ? 255 : 0;
            p[2] = red ? 0 : 255;
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    return image;
}

void writePicture(const fs::path& path, std::string_view type, std::uint32_t width, std::uint32_t height,
                  std::int64_t orientation = 1) {
    auto destination = imageio::ImageDestination::create(type, 1);
    imageio::PropertyDictionary properties;
    if (orientation != 1) {
        properties.set(imageio::kCGImagePropertyOrientation, imageio::PropertyValue(orientation));
    }
    destination->addImage(quarterRaster(width, height), properties);
    ASSERT_TRUE(destination->finalize()) << destination->error();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(destination->data().data()),
               static_cast<std::streamsize>(destination->data().size()));
}

qic::AnyPixelBuffer smallBitmap(int bitDepth = 8) {
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, bitDepth,
                                         ci::Image::constant({0.2, 0.4, 0.6, 1}).cropped({0, 0, 4, 3}), {0, 0, 4, 3},
                                         std::string());
}

class ImagePalettesManagerTest : public testing::Test {
protected:
    void SetUp() override {
        m_previousMain = fnd::Bundle::main();
        static std::atomic<int> counter{0};
        m_root = fs::temp_directory_path() /
                 ("qik-palettes-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_previousDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it.palette-tests"}},
            std::vector<fs::path>{}));
    }
    void TearDown() override {
        dispatch::drainMain();
        for (const auto token : m_tokens) {
            fnd::NotificationCenter::defaultCenter().removeObserver(token);
        }
        if (m_previousDataHome) {
            ::setenv("XDG_DATA_HOME", m_previousDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        fnd::Bundle::setMain(m_previousMain);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path folder() const { return m_root / "com.quorvin-it.palette-tests" / "Image Palettes"; }
    fs::path paletteFile(const std::string& identifier) const { return folder() / (identifier + ".imagepalette"); }
    fs::path picture(const std::string& name) const { return m_root / name; }

    void writeList(const std::vector<std::string>& identifiers) const {
        plist::Array list;
        for (const auto& id : identifiers) {
            list.emplace_back(id);
        }
        writeValue(folder() / "Custom Image Palettes.plist", plist::Dictionary{{"Custom", plist::Value(list)}});
    }
    static void writeValue(const fs::path& path, const plist::Value& value) {
        fs::create_directories(path.parent_path());
        const auto bytes = plist::binaryData(value);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void writePaletteFile(const std::string& fileIdentifier, const ImagePalette& palette) const {
        writeValue(paletteFile(fileIdentifier), fnd::PropertyListEncoder().encodeValue(palette));
    }
    std::vector<std::string> listedIdentifiers() const {
        const plist::Value root = plist::read(plist::readFileData(folder() / "Custom Image Palettes.plist"));
        std::vector<std::string> ids;
        for (const auto& v : *root.getIf<plist::Dictionary>()->find("Custom")->getIf<plist::Array>()) {
            ids.push_back(*v.getIf<std::string>());
        }
        return ids;
    }

    // Counts the store's notices, once the main queue has run.
    int& observe(const ImagePalettesManager& store) {
        auto& count = m_counts.emplace_back(0);
        m_tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            ImagePalettesManager::imagePalettesDidChangeNotification, &store,
            [&count](const fnd::Notification&) { ++count; }));
        return count;
    }
    // Collects what the store presents.
    void collectErrors(ImagePalettesManager& store) {
        store.setErrorPresenter([this](std::exception_ptr e) { m_errors.push_back(e); });
    }

    std::vector<std::exception_ptr> m_errors;

private:
    fs::path m_root;
    std::optional<std::string> m_previousDataHome;
    std::shared_ptr<fnd::Bundle> m_previousMain;
    std::vector<fnd::ObserverToken> m_tokens;
    std::list<int> m_counts;
};

std::string paletteTestIdentifier() { return fnd::UUID().uuidString(); }

TEST_F(ImagePalettesManagerTest, AnEmptyOrShapelessFolderGivesNoPalettes) {
    EXPECT_TRUE(ImagePalettesManager().imagePalettes().empty());
    writeValue(folder() / "Custom Image Palettes.plist", plist::Dictionary{{"Other", plist::Array{}}});
    EXPECT_TRUE(ImagePalettesManager().imagePalettes().empty());
    writeValue(folder() / "Custom Image Palettes.plist", plist::Dictionary{{"Custom", plist::Array{1, 2}}});
    EXPECT_TRUE(ImagePalettesManager().imagePalettes().empty());
}

TEST_F(ImagePalettesManagerTest, LoadsListedPalettesInOrderSkippingTheUnreadable) {
    const std::string a = paletteTestIdentifier(), missing = paletteTestIdentifier(), b = paletteTestIdentifier();
    writePaletteFile(a, {"A", a, smallBitmap()});
    writePaletteFile(b, {"B", b, smallBitmap()});
    writeList({b, missing, a});
    ImagePalettesManager store;
    ASSERT_EQ(store.imagePalettes().size(), 2u);
    EXPECT_EQ(store.imagePalettes()[0].name, "B");
    EXPECT_EQ(store.imagePalettes()[1].name, "A");

    // The next write of the list leaves the missing one out.
    collectErrors(store);
    store.deletePalette(a);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(listedIdentifiers(), std::vector<std::string>{b});
}

TEST_F(ImagePalettesManagerTest, PaletteFilesOfTheWrongShapeAreCorrupt) {
    const std::string id = paletteTestIdentifier();
    struct Case {
        const char* what;
        plist::Dictionary record;
        bool loads;
    };
    const plist::Value bitmap = fnd::PropertyListEncoder().encodeValue(smallBitmap());
    const plist::Value deepBitmap = fnd::PropertyListEncoder().encodeValue(smallBitmap(16));
    const std::vector<Case> cases{
        {"no name", {{"Identifier", id}, {"Bitmap", bitmap}}, true},
        {"empty identifier", {{"Name", "x"}, {"Identifier", ""}, {"Bitmap", bitmap}}, false},
        {"no identifier", {{"Name", "x"}, {"Bitmap", bitmap}}, false},
        {"16-bit bitmap", {{"Name", "x"}, {"Identifier", id}, {"Bitmap", deepBitmap}}, false},
    };
    for (const auto& c : cases) {
        const auto bytes = plist::binaryData(plist::Value(c.record));
        bool corrupt = false;
        try {
            const auto palette = fnd::PropertyListDecoder().decode<ImagePalette>(std::span(bytes));
            EXPECT_EQ(palette.name, "") << c.what;
        } catch (const fnd::CocoaError& e) {
            corrupt = e.rawCode() == 259;
        } catch (const std::exception&) {
        }
        if (c.loads) {
            EXPECT_FALSE(corrupt) << c.what;
        } else if (std::string_view(c.what) != "no identifier") {
            EXPECT_TRUE(corrupt) << c.what;
        }
        writeValue(paletteFile(id), plist::Value(c.record));
        writeList({id});
        EXPECT_EQ(ImagePalettesManager().imagePalettes().size(), c.loads ? 1u : 0u) << c.what;
    }
}

TEST_F(ImagePalettesManagerTest, IdentifiersThatAreNoUUIDAreSkipped) {
    // Listed or stored, a name that could reach outside the folder never names a file.
    const std::string good = paletteTestIdentifier();
    fs::create_directories(folder());
    writeValue(folder() / "../x.imagepalette",
               fnd::PropertyListEncoder().encodeValue(ImagePalette{"X", good, smallBitmap()}));
    writePaletteFile(good, {"Escaping", "../x", smallBitmap()});
    const std::string lower = paletteTestIdentifier();
    std::string lowerCase = lower;
    for (auto& ch : lowerCase) {
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    }
    writePaletteFile(lowerCase, {"Lower", lowerCase, smallBitmap()});
    writeList({"../x", good, lowerCase});
    ImagePalettesManager store;
    ASSERT_EQ(store.imagePalettes().size(), 1u);
    EXPECT_EQ(store.imagePalettes()[0].name, "Lower");
}

TEST_F(ImagePalettesManagerTest, DeleteAndRenameActOnTheStoredIdentifier) {
    // A file listed under one name whose record holds another identifier: the record's is
    // the palette's, and its file is the one rename writes and delete removes.
    const std::string listed = paletteTestIdentifier(), stored = paletteTestIdentifier();
    writePaletteFile(listed, {"P", stored, smallBitmap()});
    writePaletteFile(stored, {"P", stored, smallBitmap()});
    writeList({listed});
    ImagePalettesManager store;
    collectErrors(store);
    store.setNameRequest([](const std::string&) { return std::optional<std::string>("Q"); });
    store.renamePalette(stored);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(fnd::PropertyListDecoder().decode<ImagePalette>(plist::readFileData(paletteFile(stored))).name, "Q");
    store.deletePalette(stored);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_FALSE(fs::exists(paletteFile(stored)));
    EXPECT_TRUE(fs::exists(paletteFile(listed)));
}

TEST_F(ImagePalettesManagerTest, AddingScalesOrientsAndNamesThePicture) {
    struct Case {
        const char* file;
        std::uint32_t width, height;
        std::int64_t orientation;
        std::int64_t paletteWidth, paletteHeight;
    };
    const Case cases[] = {
        {"Big.png", 4000, 3000, 1, 512, 384},
        {"Small.png", 100, 50, 1, 100, 50},
        {"Turned.jpg", 1024, 512, 6, 256, 512},
        {"Sunset.large.jpg", 64, 32, 1, 64, 32},
    };
    ImagePalettesManager store;
    collectErrors(store);
    for (const auto& c : cases) {
        const std::string name(c.file);
        writePicture(picture(name), name.ends_with(".png") ? "public.png" : "public.jpeg", c.width, c.height,
                     c.orientation);
        const ImagePalette palette = store.addImagePalette(picture(name));
        EXPECT_EQ(palette.buffer->size().width, c.paletteWidth) << c.file;
        EXPECT_EQ(palette.buffer->size().height, c.paletteHeight) << c.file;
        EXPECT_EQ(palette.name, name.substr(0, name.rfind('.'))) << c.file;
        EXPECT_TRUE(fnd::UUID::fromString(palette.identifier)) << c.file;
        EXPECT_TRUE(fs::exists(paletteFile(palette.identifier))) << c.file;
        // Upright: the stored top-left red quarter shows at the top right of a picture
        // turned by orientation 6, at the top left otherwise (rows count from the bottom).
        const std::int64_t w = palette.buffer->size().width, h = palette.buffer->size().height;
        const std::int64_t redX = c.orientation == 6 ? w * 3 / 4 : w / 4;
        const auto red = qik::paletteColor(palette.buffer, redX, h * 3 / 4);
        const auto blue = qik::paletteColor(palette.buffer, c.orientation == 6 ? w / 4 : w * 3 / 4, h / 4);
        ASSERT_TRUE(red && blue) << c.file;
        EXPECT_GT(red->red(), 0.8f) << c.file;
        EXPECT_LT(red->blue(), 0.2f) << c.file;
        EXPECT_GT(blue->blue(), 0.8f) << c.file;
    }
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(store.imagePalettes().size(), std::size(cases));
    EXPECT_EQ(listedIdentifiers().size(), std::size(cases));
    // Read back by the next run of the program, the same palettes.
    const auto reread = ImagePalettesManager().imagePalettes();
    ASSERT_EQ(reread.size(), store.imagePalettes().size());
    for (std::size_t i = 0; i < reread.size(); ++i) {
        const ImagePalette& made = store.imagePalettes()[i];
        EXPECT_EQ(reread[i].name, made.name);
        EXPECT_EQ(reread[i].identifier, made.identifier);
        ASSERT_EQ(reread[i].buffer->size(), made.buffer->size());
        for (std::int64_t y = 0; y < made.buffer->size().height; y += 5) {
            for (std::int64_t x = 0; x < made.buffer->size().width; x += 5) {
                ASSERT_EQ(qik::paletteColor(reread[i].buffer, x, y), qik::paletteColor(made.buffer, x, y)) << i;
            }
        }
    }
}

TEST_F(ImagePalettesManagerTest, TwoAddsOfOneFileAreTwoPalettes) {
    writePicture(picture("Twice.png"), "public.png", 10, 10);
    ImagePalettesManager store;
    int& posts = observe(store);
    const auto first = store.addImagePalette(picture("Twice.png"));
    const auto second = store.addImagePalette(picture("Twice.png"));
    EXPECT_EQ(first.name, second.name);
    EXPECT_NE(first.identifier, second.identifier);
    EXPECT_EQ(posts, 0) << "posted later, on the main queue";
    dispatch::drainMain();
    EXPECT_EQ(posts, 2);
}

TEST_F(ImagePalettesManagerTest, AFileThatIsNoPictureIsCorrupt) {
    std::ofstream(picture("notes.png")) << "not a picture";
    ImagePalettesManager store;
    try {
        (void)store.addImagePalette(picture("notes.png"));
        ADD_FAILURE() << "no palette from text";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }
    try {
        (void)store.addImagePalette(picture("absent.png"));
        ADD_FAILURE() << "no palette from nothing";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }
    EXPECT_TRUE(store.imagePalettes().empty());
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(ImagePalettesManagerTest, RenamingPostsOnlyARealChange) {
    writePicture(picture("Sea.png"), "public.png", 8, 8);
    ImagePalettesManager store;
    collectErrors(store);
    const auto palette = store.addImagePalette(picture("Sea.png"));
    dispatch::drainMain();
    int& posts = observe(store);
    std::optional<std::string> answer;
    std::string asked;
    store.setNameRequest([&](const std::string& current) {
        asked = current;
        return answer;
    });

    store.renamePalette(palette.identifier); // cancelled
    dispatch::drainMain();
    EXPECT_EQ(asked, "Sea");
    EXPECT_EQ(posts, 0);
    answer = "Sea"; // unchanged
    store.renamePalette(palette.identifier);
    dispatch::drainMain();
    EXPECT_EQ(posts, 0);
    answer = "Sky";
    store.renamePalette(palette.identifier);
    dispatch::drainMain();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(store.imagePalettes()[0].name, "Sky");
    EXPECT_EQ(ImagePalettesManager().imagePalettes()[0].name, "Sky");
    EXPECT_TRUE(m_errors.empty());

    store.renamePalette(paletteTestIdentifier());
    ASSERT_EQ(m_errors.size(), 1u);
    try {
        std::rethrow_exception(m_errors[0]);
    } catch (const qik::ImagePalettesManagerError& e) {
        EXPECT_EQ(e.code(), 1);
    }
}

TEST_F(ImagePalettesManagerTest, DeletingAFileRemovedByHandPresentsTheErrorAndKeepsThePalette) {
    writePicture(picture("Gone.png"), "public.png", 8, 8);
    ImagePalettesManager store;
    collectErrors(store);
    const auto palette = store.addImagePalette(picture("Gone.png"));
    fs::remove(paletteFile(palette.identifier));
    store.deletePalette(palette.identifier);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(m_errors[0]), fnd::CocoaError);
    EXPECT_EQ(store.imagePalettes().size(), 1u);
    EXPECT_EQ(listedIdentifiers(), std::vector<std::string>{palette.identifier});

    store.deletePalette(paletteTestIdentifier());
    ASSERT_EQ(m_errors.size(), 2u);
    try {
        std::rethrow_exception(m_errors[1]);
    } catch (const qik::ImagePalettesManagerError& e) {
        EXPECT_EQ(e.code(), 2);
    }
}

TEST_F(ImagePalettesManagerTest, SpectrumIsA512SquareOfColours) {
    const auto spectrum = qik::spectrumPaletteBuffer();
    EXPECT_EQ(spectrum->size().width, 512);
    EXPECT_EQ(spectrum->size().height, 512);
    const auto bottom = qik::paletteColor(spectrum, 100, 0);
    const auto top = qik::paletteColor(spectrum, 100, 511);
    ASSERT_TRUE(bottom && top);
    EXPECT_LT(bottom->value(), 0.1f);
    EXPECT_GT(top->value(), 0.9f);
    EXPECT_FALSE(qik::paletteColor(spectrum, 512, 0));
}

} // namespace
