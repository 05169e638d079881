// A layer dragged out of the layer panel becomes a TIFF file in the folder the drop target
// chose: the name comes from the layer's title, the picture from its rendered output.
#include "QuorvinImageKit/Canvases/CanvasGeometry_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Support/Localization.hpp"

#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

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

// What a write needs, taken on the main thread: the output recipe is immutable, so it can
// be rendered on any thread while the model changes.
struct PromiseState {
    ci::Image picture;
    int bitDepth = 8;
    cg::ColorSpace colorSpace;
};

std::optional<std::vector<std::uint8_t>> tiffData(const PromiseState& state) {
    const cg::Rect extent = state.picture.extent();
    const ci::Image flipped = detail::flippedVerticallyWithin(state.picture, extent);
    const qic::AnyPixelBuffer buffer = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::rgb, state.bitDepth, flipped, extent, "outputImageFileRepresentation Buffer");
    const auto data = qic::tiffRepresentation(buffer->cgImage(state.colorSpace, cg::RenderingIntent::defaultIntent));
    if (!data) {
        throw ImageKitError::makeError(ImageKitErrorKind::unknown);
    }
    return data;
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
    const auto page = m_page.lock();
    if (!page) {
        filePromiseQueue()->async([completion = std::move(completion)] {
            completion(std::make_exception_ptr(ImageKitError::makeError(ImageKitErrorKind::unknown)));
        });
        return;
    }
    PromiseState state{outputImage(qic::RenderContext::fileOutput()).ciImage().cropped(outputImageExtent()),
                       page->bitDepth(), page->colorSpace()};
    filePromiseQueue()->async([state = std::move(state), url, completion = std::move(completion)] {
        try {
            const cg::Rect extent = state.picture.extent();
            if (extent.isEmpty() || extent.isInfinite()) {
                completion(nullptr);
                return;
            }
            writeExclusively(url, *tiffData(state));
            completion(nullptr);
        } catch (...) {
            completion(std::current_exception());
        }
    });
}

} // namespace qik
