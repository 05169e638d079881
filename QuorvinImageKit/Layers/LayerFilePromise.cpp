// A layer dragged out of the layer panel becomes a TIFF file in the folder the drop target
// chose: the name comes from the layer's title, the picture from its rendered output.
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Support/Localization.hpp"

#include "Platform/imageio/ContentType.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace qik {

namespace {

constexpr std::string_view kTIFFExtension = ".tiff";
// The longest file name common file systems accept, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;

// A title from an imported file may hold anything; what comes out is one plain file name
// that stays inside the target folder.
std::string cleanedFileName(std::string_view title) {
    std::string name;
    name.reserve(title.size());
    for (const char ch : title) {
        const auto c = static_cast<unsigned char>(ch);
        name.push_back(c < 0x20 || c == 0x7f || ch == '/' || ch == '\\' ? '_' : ch);
    }
    for (std::size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at)) {
        name.replace(at, 2, "__");
    }
    const std::size_t first = name.find_first_not_of(' ');
    const std::size_t last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    for (std::size_t i = 0; i < name.size() && name[i] == '.'; ++i) {
        name[i] = '_';
    }
    return name;
}

// Cut to the byte limit without splitting a UTF-8 sequence.
std::string truncatedUTF8(std::string name, std::size_t maxBytes) {
    if (name.size() <= maxBytes) {
        return name;
    }
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    name.resize(end);
    return name;
}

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
    std::string base = m_title ? cleanedFileName(*m_title) : std::string();
    if (base.empty()) {
        base = cleanedFileName(localizedString("Layer"));
    }
    return truncatedUTF8(std::move(base), kMaxFileNameBytes - kTIFFExtension.size()) + std::string(kTIFFExtension);
}

const std::shared_ptr<dispatch::Queue>& ImageLayer::filePromiseQueue() {
    static const dispatch::QueuePtr queue =
        dispatch::makeConcurrentQueue("com.quorvin-it.QuorvinImageKit.ImageLayer.filePromiseQueue");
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
