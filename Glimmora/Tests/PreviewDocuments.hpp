// Native documents as the application saves them, for the preview tests: pages whose left
// half is red and right half blue, written to a temporary folder.
#pragma once

#include "Glimmora/Rendering/PreviewRenderer.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace glimmoratest {

// Undo registration is off only while the size is set, so that step is not recorded, and it is on
// again before the layers are added. The halves meet at width / 2.0: a page 900 wide is red from 0
// to 450 and blue from 450 to 900.
inline std::shared_ptr<qik::Page> halvedPage(int width, int height) {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({width, height});
    page->undoManager()->enableUndoRegistration();
    qiktest::pixelLayer(page, ci::Color{1, 0, 0, 1}, {0, 0, width / 2.0, double(height)});
    qiktest::pixelLayer(page, ci::Color{0, 0, 1, 1}, {width / 2.0, 0, width / 2.0, double(height)});
    return page;
}

inline std::vector<std::uint8_t> nativeDocument(int pages, int width, int height) {
    auto container = qik::PageContainer::make();
    for (int i = 0; i < pages; ++i) {
        container->addPage(halvedPage(width, height));
    }
    return container->nativeFileData();
}

// Opening the stream truncates, so a test can write case after case to one path and each replaces
// the last.
inline void writeBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, because the first iterator already equals
// the end. The stream-buffer iterators skip no whitespace, so binary content comes through
// unchanged.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own under the temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer itself, so the pattern has to be a mutable
        // string and holds the real folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        m_path = pattern;
    }
    ~TemporaryFolder() {
        // Errors go into a code that is dropped, since an exception must not leave a destructor.
        // The owner's rights are added back first, because entries cannot be removed from a folder
        // that refuses writes.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The mean colour of a square of the image around (x, y).
inline std::array<int, 3> colourNear(const glimmora::PreviewImage& image, std::uint32_t x, std::uint32_t y) {
    long sum[3] = {0, 0, 0};
    int count = 0;
    // The square reaches two pixels each way and is cut at the edges: 25 pixels inside the image,
    // 9 at the corner (0, 0). The test for y > 2 keeps the unsigned subtraction from wrapping. The
    // image must not be empty and the point must lie in it, or height - 1 wraps or count stays 0.
    for (std::uint32_t j = y > 2 ? y - 2 : 0; j <= std::min(image.height - 1, y + 2); ++j) {
        for (std::uint32_t i = x > 2 ? x - 2 : 0; i <= std::min(image.width - 1, x + 2); ++i) {
            const std::uint8_t* p = image.rgba.data() + (std::size_t(j) * image.width + i) * 4;
            for (int c = 0; c < 3; ++c) {
                sum[c] += p[c];
            }
            ++count;
        }
    }
    return {int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)};
}

// The thumbnail against the stored preview decoded whole and averaged down here, block by
// block: the DCT reduction and the page drawn at the thumbnail's resolution must agree with it.
inline double meanDifferenceFromStoredPreview(const glimmora::PreviewImage& thumbnail,
                                              const glimmora::PreviewImage& whole) {
    // The result is the mean absolute difference per colour channel on the 0 to 255 scale; alpha
    // is left out.
    double total = 0;
    for (std::uint32_t y = 0; y < thumbnail.height; ++y) {
        for (std::uint32_t x = 0; x < thumbnail.width; ++x) {
            // Each thumbnail pixel covers the half-open block x0 to x1 of the whole image. From
            // 900 to 128 pixels wide, pixel 0 covers columns 0 to 6, pixel 1 covers 7 to 13 and
            // pixel 127 covers 892 to 899. The max keeps a block at least one pixel wide when the
            // thumbnail is the larger, so the division below is never by zero.
            const auto x0 = x * whole.width / thumbnail.width,
                       x1 = std::max(x0 + 1, (x + 1) * whole.width / thumbnail.width);
            const auto y0 = y * whole.height / thumbnail.height,
                       y1 = std::max(y0 + 1, (y + 1) * whole.height / thumbnail.height);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (auto j = y0; j < y1; ++j) {
                    for (auto i = x0; i < x1; ++i) {
                        sum += whole.rgba[(std::size_t(j) * whole.width + i) * 4 + c];
                    }
                }
                const double expected = sum / double((x1 - x0) * (y1 - y0));
                total += std::abs(expected - thumbnail.rgba[(std::size_t(y) * thumbnail.width + x) * 4 + c]);
            }
        }
    }
    return total / (3.0 * thumbnail.width * thumbnail.height);
}

} // namespace glimmoratest
