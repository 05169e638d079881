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
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qiktest {

// The checked-in fixtures: "salient-320.onnx" (a 1 × 1 convolution and sigmoid, bright
// where red outweighs green and blue), "salient-288.onnx" (its output cut to 288 × 288) and
// "damaged.onnx" (the first cut short).
inline std::filesystem::path segmentationModelFixture(const std::string& name) {
    return std::filesystem::path(QV_SOURCE_DIR) / "QuorvinImageKit/Tests/SegmentationModels" / name;
}

// The package version whose model scripts/install-segmentation-model installs; the cache
// folder of .ci/run is named after it.
inline constexpr const char* kSalientObjectModelVersion = "1.4.5";

// The installed real salient-object model the model tests run: $QV_SALIENT_OBJECT_MODEL,
// else the one .ci/run installs in the cache ($XDG_CACHE_HOME or ~/.cache, then
// corvalo-segmentation-model/<version>/SalientObject.onnx). Nothing when there is none.
inline std::optional<std::filesystem::path> installedSalientObjectModel() {
    std::filesystem::path file;
    if (const char* given = std::getenv("QV_SALIENT_OBJECT_MODEL"); given && *given) {
        file = given;
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
        file = std::filesystem::path(cache) / "corvalo-segmentation-model" / kSalientObjectModelVersion /
               "SalientObject.onnx";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        file = std::filesystem::path(home) / ".cache" / "corvalo-segmentation-model" / kSalientObjectModelVersion /
               "SalientObject.onnx";
    } else {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

// What a model test prints when it skips for want of the model.
inline std::string missingSalientObjectModelReason() {
    return "no salient-object model installed (run scripts/install-segmentation-model --yes "
           "~/.cache/corvalo-segmentation-model/" +
           std::string(kSalientObjectModelVersion) +
           ", or set QV_SALIENT_OBJECT_MODEL; without network it cannot be fetched)";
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
    // Puts `file` in the folder as `name`, as a link (real models are large).
    void link(const std::filesystem::path& file, const std::string& name) const {
        std::filesystem::remove(folder() / name);
        std::filesystem::create_symlink(std::filesystem::absolute(file), folder() / name);
    }

private:
    std::filesystem::path m_root;
    std::optional<std::string> m_previousDataHome;
    std::shared_ptr<fnd::Bundle> m_previousMain;
};

} // namespace qiktest
