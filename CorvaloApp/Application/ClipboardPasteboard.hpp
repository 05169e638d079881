// ClipboardPasteboard: the general pasteboard over the desktop clipboard. Each write adds
// its type to the clipboard's data; promised types are made when a reader first asks.
// Reading takes whatever the clipboard offers now, from this or any other program. Main
// thread.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"

namespace corvalo {

class ClipboardPasteboard final : public fnd::Pasteboard {
public:
    void clearContents() override;
    void setData(std::string_view type, Data data) override;
    void setDataProvider(std::string_view type, DataProvider provider) override;
    [[nodiscard]] std::vector<std::string> types() const override;
    [[nodiscard]] std::optional<Data> data(std::string_view type) override;
};

} // namespace corvalo
