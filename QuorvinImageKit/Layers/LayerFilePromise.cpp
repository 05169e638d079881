// A layer dragged out of the layer panel becomes a TIFF file in the folder the drop target
// chose: the name comes from the layer's title, the picture from its rendered output.
#include "QuorvinImageKit/FileNames/PromisedFileName.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/imageio/ContentType.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace qik {

namespace {

void writeExclusively(const std::filesystem::path& url, const std::vector<std::uint8_t>& data) {
    // "x": never replace a file that is already there.
    std::FILE* file = std::fopen(url.c_str(), "wbx");
    if (!file) {
        throw std::system_error(errno, std::generic_category(), url.string());
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
        throw std::system_error(written ? errno : writeError, std::generic_category(), url.string());
    }
}

} // namespace

std::string ImageLayer::filePromiseFileName() const {
    return promisedFileName(m_title.value_or(""), localizedString("Layer"), "tiff");
}

const std::shared_ptr<dispatch::Queue>& ImageLayer::filePromiseQueue() {
    static const dispatch::QueuePtr queue = dispatch::globalQueue(dispatch::QoS::userInitiated);
    return queue;
}

void ImageLayer::writePromise(const std::filesystem::path& url,
                              std::function<void(std::exception_ptr)> completion) const {
    // The state is taken here, on the main thread; the render and the write run later on
    // the shared queue while the model may change.
    std::optional<FileRepresentationState> state;
    std::exception_ptr failure;
    try {
        state = fileRepresentationState();
    } catch (...) {
        failure = std::current_exception();
    }
    filePromiseQueue()->async([state = std::move(state), failure, url, completion = std::move(completion)] {
        if (failure) {
            completion(failure);
            return;
        }
        try {
            if (const auto data = encodedFileRepresentation(*state, imageio::kTypeTIFF)) {
                writeExclusively(url, *data);
            }
            completion(nullptr);
        } catch (...) {
            completion(std::current_exception());
        }
    });
}

} // namespace qik
