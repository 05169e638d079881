/*
 * Puts a page on the pasteboard, reads it back and writes it out as a dragged file. The writer
 * renders the page for other programs and encodes its keyed form for this framework, while reading
 * accepts the keyed form alone. Pasteboard failures end as nullopt or null, whereas the file
 * promise passes its error to a completion callback.
 */
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/FileNames/PromisedFileName.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageFileRepresentation.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace qik {

namespace {

using Data = fnd::Pasteboard::Data;
using WritingOptions = fnd::PasteboardWriting::WritingOptions;

// Lets the property list decoder produce a page held by a shared_ptr, by forwarding to
// Page::decode.
struct DecodedPage {
    std::shared_ptr<Page> page;
    static DecodedPage decode(const fnd::Decoder& decoder) { return {Page::decode(decoder)}; }
};

// Renders the page as an image file of the given type; a standard exception becomes nullopt, which
// the pasteboard code reports as no data.
std::optional<Data> pageFile(const Page& page, std::string_view fileType) {
    try {
        return outputImageFileRepresentation(page, fileType);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// TIFF stands before the private type here and is left out when the page's output has an empty
// extent. The private type is always listed, so an empty page can still be copied.
std::vector<std::string> PagePasteboardWriter::writableTypes(const fnd::Pasteboard&) const {
    std::vector<std::string> types;
    if (!m_page->outputImageCache()->outputImage(qic::RenderContext::defaultContext()).extent().isEmpty()) {
        types.emplace_back(fnd::pasteboardType::tiff);
    }
    types.emplace_back(pasteboardType::page);
    return types;
}

WritingOptions PagePasteboardWriter::writingOptions(std::string_view type, const fnd::Pasteboard& pasteboard) const {
    // In a drag even the private type is promised, so nothing is encoded or rendered before a
    // receiver asks.
    if (pasteboard.name() == fnd::pasteboardName::drag) {
        return WritingOptions::promised;
    }
    return type == pasteboardType::page || type == fnd::pasteboardType::tiff ? WritingOptions::none
                                                                             : WritingOptions::promised;
}

std::optional<Data> PagePasteboardWriter::pasteboardPropertyList(std::string_view type) const {
    if (type == pasteboardType::page) {
        try {
            fnd::PropertyListEncoder encoder;
            // Patterns of fill layers travel inside the data: the reader has no pattern table.
            auto context = std::make_shared<PageContainerCodingContext>();
            // This must be set before encode runs, as the encoder reaches the context through
            // userInfo.
            context->encodeSelfContained = true;
            encoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = std::move(context);
            return encoder.encode(*m_page);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (type == fnd::pasteboardType::string) {
        const std::string& title = m_page->title();
        return Data(title.begin(), title.end());
    }
    if (type == fnd::pasteboardType::tiff) {
        return pageFile(*m_page, imageio::kTypeTIFF);
    }
    if (type == fnd::pasteboardType::png) {
        return pageFile(*m_page, imageio::kTypePNG);
    }
    return std::nullopt;
}

// Decodes with a new default context, so nothing is shared with the page that was copied. The type
// is tested before the data is touched, and a decoding error gives null.
std::shared_ptr<Page> pageFromPasteboard(std::span<const std::uint8_t> data, std::string_view type) {
    if (type != pasteboardType::page) {
        return nullptr;
    }
    try {
        fnd::PropertyListDecoder decoder;
        decoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] =
            std::make_shared<PageContainerCodingContext>();
        return decoder.decode<DecodedPage>(data).page;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<Page> readPage(fnd::Pasteboard& pasteboard) {
    const auto type = pasteboard.availableType(pageReadableTypes);
    if (!type) {
        return nullptr;
    }
    const auto data = pasteboard.data(*type);
    return data ? pageFromPasteboard(*data, *type) : nullptr;
}

std::string pagePromisedFileName(const Page& page) {
    return promisedFileName(page.title(), localizedString("Page"), "tiff");
}

// Renders, writes and then reports. Failures go to the completion as an exception pointer and are
// not thrown to the caller.
void writePagePromise(const Page& page, const std::filesystem::path& url,
                      const std::function<void(std::exception_ptr)>& completion) {
    try {
        // Rendering comes before the file is opened, so a failed rendering leaves no empty file
        // behind.
        const Data data = outputImageFileRepresentation(page, imageio::kTypeTIFF);
        // The x in the mode makes fopen fail when the file already exists, which is how an
        // existing file is kept. The unique_ptr closes the file on each way out.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(url.c_str(), "wbx"), std::fclose);
        if (!file) {
            throw std::system_error(errno, std::generic_category(), url.string());
        }
        // fwrite may only fill the stream's buffer, so the flush is needed to bring out errors
        // such as a full disk while they can still be reported.
        if (std::fwrite(data.data(), 1, data.size(), file.get()) != data.size() || std::fflush(file.get()) != 0) {
            // errno is saved first because removing the partial file may change it. An error of
            // the removal itself is dropped in favour of the write error.
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(url, ignored);
            throw std::system_error(error, std::generic_category(), url.string());
        }
    } catch (...) {
        completion(std::current_exception());
        return;
    }
    // Success is reported outside the try block; an exception thrown by the completion would
    // otherwise be caught above and call it a second time.
    completion(nullptr);
}

} // namespace qik
