/*
 * Keeps the selection modes by page and posts after each write, when the new map is already in
 * place for observers to read.
 */
#include "QuorvinImageKit/Tools/ToolsContext.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

namespace qik {

void ToolsContext::setSelectionMode(SelectionModes modes) {
    m_selectionMode = std::move(modes);
    post();
}

void ToolsContext::setSelectionMode(std::string_view pageIdentifier, SelectionMode mode) {
    modifySelectionMode([&](SelectionModes& modes) { modes.insert_or_assign(std::string(pageIdentifier), mode); });
}

void ToolsContext::modifySelectionMode(const std::function<void(SelectionModes&)>& change) {
    // The edit runs on a copy: code that reads selectionMode() meanwhile still sees the old map.
    SelectionModes changed = m_selectionMode;
    change(changed);
    m_selectionMode = std::move(changed);
    post();
}

void ToolsContext::post() const {
    fnd::NotificationCenter::defaultCenter().post(selectModeDidChangeNotification, this);
}

} // namespace qik
