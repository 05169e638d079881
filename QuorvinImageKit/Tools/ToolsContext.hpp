// ToolsContext: tool state shared by all tool groups of one window, so far the selection
// mode chosen for each page (keyed by the page's identifier). Every change, of one entry or
// of the whole dictionary (even an equal one), posts selectModeDidChangeNotification once,
// with the context as object. Main thread.
#pragma once

#include "QuorvinImageKit/Page/SelectionMode.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qik {

class ToolsContext {
public:
    static constexpr std::string_view selectModeDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ToolsContext.selectModeDidChangeNotification";
    using SelectionModes = std::map<std::string, SelectionMode, std::less<>>;

    ToolsContext() = default;
    ToolsContext(const ToolsContext&) = delete;
    ToolsContext& operator=(const ToolsContext&) = delete;

    [[nodiscard]] const SelectionModes& selectionMode() const { return m_selectionMode; }
    void setSelectionMode(SelectionModes modes);
    // One entry; the same notification as for the whole dictionary.
    void setSelectionMode(std::string_view pageIdentifier, SelectionMode mode);
    // An in-place change: posts once when the change returns; one that throws leaves the
    // dictionary as it was and posts nothing.
    void modifySelectionMode(const std::function<void(SelectionModes&)>& change);

private:
    void post() const;

    SelectionModes m_selectionMode;
};

} // namespace qik
