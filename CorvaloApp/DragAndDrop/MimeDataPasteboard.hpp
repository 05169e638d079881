// MimeDataPasteboard: the data of a drop (a QMimeData) read through the pasteboard
// interface the model's readers take. Read only: writing is ignored. The mime data must
// outlive it. Main thread.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace corvalo {

class MimeDataPasteboard final : public fnd::Pasteboard {
public:
    explicit MimeDataPasteboard(const QMimeData& data) : m_data(data) {}
    void clearContents() override {}
    void setData(std::string_view, Data) override {}
    void setDataProvider(std::string_view, DataProvider) override {}
    [[nodiscard]] std::vector<std::string> types() const override;
    [[nodiscard]] std::optional<Data> data(std::string_view type) override;
    [[nodiscard]] std::string name() const override { return std::string(fnd::pasteboardName::drag); }

private:
    const QMimeData& m_data;
};

// Whether the data holds any of the types.
[[nodiscard]] bool hasAnyFormat(const QMimeData& data, std::span<const std::string_view> types);
[[nodiscard]] bool hasAnyFormat(const QMimeData& data, std::span<const std::string> types);
// The local files of the drop's URL list, in its order.
[[nodiscard]] std::vector<std::filesystem::path> droppedFiles(const QMimeData& data);

} // namespace corvalo
