/*
 * Gathers the rows of the families into one static list, built on first use, and looks rows up in
 * it by id or single key. The id index keeps pointers into that list, so the list must not change
 * once built. Of rows with equal ids or keys, the first in family order answers.
 */
#include "CorvaloApp/Commands/CommandRegistry.hpp"

#include <map>

namespace corvalo {

std::span<const Command> allCommands() {
    static const std::vector<Command> rows = [] {
        std::vector<Command> all;
        for (auto family : {editCommands, viewCommands, imageCommands, placeCommands, selectionCommands,
                            pageListCommands, filterCommands, adjustmentCommands, canvasCommands,
                            imageOperationCommands, toolCommands, layerCommands, maskCommands, arrangeCommands,
                            alignCommands, layerCreationCommands, contextMenuCommands, servedCommands}) {
            for (auto& row : family()) {
                all.push_back(std::move(row));
            }
        }
        return all;
    }();
    return rows;
}

const Command* findCommand(std::string_view id) {
    static const std::map<std::string_view, const Command*, std::less<>> byID = [] {
        std::map<std::string_view, const Command*, std::less<>> index;
        for (const auto& row : allCommands()) {
            index.emplace(row.id, &row);
        }
        return index;
    }();
    const auto it = byID.find(id);
    return it == byID.end() ? nullptr : it->second;
}

const Command* findCommandForKey(char key) {
    for (const auto& row : allCommands()) {
        // A singleKey of 0 marks a row without a key, so looking up key 0 finds nothing.
        if (row.singleKey != 0 && row.singleKey == key) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace corvalo
