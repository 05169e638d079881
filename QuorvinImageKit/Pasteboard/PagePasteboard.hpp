// Pages on the pasteboard and dragged out as files: the private type holds the page's
// whole keyed form as a binary property list, TIFF its rendering for other programs. A
// dragged page promises a TIFF file named after its title. Main thread.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qik {

class Page;

inline constexpr std::array<std::string_view, 1> pageReadableTypes{pasteboardType::page};

class PagePasteboardWriter final : public fnd::PasteboardWriting {
public:
    explicit PagePasteboardWriter(std::shared_ptr<const Page> page) : m_page(std::move(page)) {}
    [[nodiscard]] std::vector<std::string> writableTypes(const fnd::Pasteboard& pasteboard) const override;
    [[nodiscard]] WritingOptions writingOptions(std::string_view type,
                                                const fnd::Pasteboard& pasteboard) const override;
    [[nodiscard]] std::optional<fnd::Pasteboard::Data> pasteboardPropertyList(std::string_view type) const override;

private:
    std::shared_ptr<const Page> m_page;
};

// A new detached page from data of the page type, read without undo registration; none for
// another type or data that does not decode.
[[nodiscard]] std::shared_ptr<Page> pageFromPasteboard(std::span<const std::uint8_t> data, std::string_view type);
[[nodiscard]] std::shared_ptr<Page> readPage(fnd::Pasteboard& pasteboard);

// The title made safe as one file name, or the localized "Page", followed by ".tiff".
[[nodiscard]] std::string pagePromisedFileName(const Page& page);
// Writes the page's TIFF to `url`, never over an existing file; `completion` gets the
// error of the rendering or the write, or none.
void writePagePromise(const Page& page, const std::filesystem::path& url,
                      const std::function<void(std::exception_ptr)>& completion);

} // namespace qik
