// A temporary user store (XDG_DATA_HOME and the main bundle's identifier) whose
// "Segmentation Models" folder tests fill with the checked-in model fixtures.
#pragma once

#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace qiktest {

// The checked-in fixtures: "salient-320.onnx" (a 1 × 1 convolution and sigmoid, bright
// where red outweighs green and blue), "salient-288.onnx" (its output cut to 288 × 288) and
// "damaged.onnx" (the first cut short).
inline std::filesystem::path segmentationModelFixture(const std::string& name) {
    return std::filesystem::path(QV_SOURCE_DIR) / "QuorvinImageKit/Tests/SegmentationModels" / name;
}

class ScopedSegmentationModelStore {
public:
    ScopedSegmentationModelStore() {
        static std::atomic<int> counter{0};
        m_root = std::filesystem::temp_directory_path() /
                 ("qik-models-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_previousDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        // A program's own bundle (a window test's) stays: only one without an identifier,
        // which has no user store, is stood in for.
        m_previousMain = fnd::Bundle::main();
        if (!m_previousMain || !m_previousMain->bundleIdentifier()) {
            fnd::Bundle::setMain(
                std::make_shared<fnd::Bundle>(fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey),
                                                                      "com.quorvin-it.segmentation-model-tests"}},
                                              std::vector<std::filesystem::path>{}));
        }
    }
    ~ScopedSegmentationModelStore() {
        if (m_previousDataHome) {
            ::setenv("XDG_DATA_HOME", m_previousDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        fnd::Bundle::setMain(m_previousMain);
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    ScopedSegmentationModelStore(const ScopedSegmentationModelStore&) = delete;
    ScopedSegmentationModelStore& operator=(const ScopedSegmentationModelStore&) = delete;

    // The models folder, made.
    [[nodiscard]] std::filesystem::path folder() const {
        const auto folder = qik::segmentationModelsDirectory();
        std::filesystem::create_directories(folder.value());
        return *folder;
    }
    // Puts the fixture `fixture` in the folder as `name`.
    void put(const std::string& fixture, const std::string& name) const {
        std::filesystem::copy_file(segmentationModelFixture(fixture), folder() / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::filesystem::path m_root;
    std::optional<std::string> m_previousDataHome;
    std::shared_ptr<fnd::Bundle> m_previousMain;
};

} // namespace qiktest
