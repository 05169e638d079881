// TableItem: the row and section identifier of the resource picker's two tables, and the
// form a dragged row takes on the pasteboard: {"<case>": {"_0": payload}} as a binary
// property list, under the table's own drag type. Values; any thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qik {

inline constexpr std::string_view kRessourceGroupsDragReorderType =
    "com.quorvin-it.RessourceGroupsController.dragReorder";
inline constexpr std::string_view kRessourcePickerDragReorderType =
    "com.quorvin-it.RessourcePickerViewController.dragReorder";

class TableItem {
public:
    enum class Case { groupsDivider, group, ressource, favoriteRessource };

    [[nodiscard]] static TableItem groupsDivider(std::int64_t number) { return TableItem(Case::groupsDivider, number); }
    [[nodiscard]] static TableItem group(std::string identifier) {
        return TableItem(Case::group, std::move(identifier));
    }
    [[nodiscard]] static TableItem ressource(std::string identifier) {
        return TableItem(Case::ressource, std::move(identifier));
    }
    [[nodiscard]] static TableItem favoriteRessource(std::string identifier) {
        return TableItem(Case::favoriteRessource, std::move(identifier));
    }

    [[nodiscard]] Case itemCase() const { return m_case; }
    [[nodiscard]] bool is(Case c) const { return m_case == c; }
    [[nodiscard]] bool isRessourceRow() const { return m_case == Case::ressource || m_case == Case::favoriteRessource; }
    // The payload of the three identifier cases; empty for a divider.
    [[nodiscard]] const std::string& identifier() const;
    [[nodiscard]] std::int64_t dividerNumber() const;

    void encode(fnd::Encoder& encoder) const;
    // "Invalid number of keys found, expected one." unless exactly one key is a case name.
    [[nodiscard]] static TableItem decode(const fnd::Decoder& decoder);

    // The pasteboard bytes; none when the value cannot be encoded.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> pasteboardData() const;
    // None for bytes that hold no TableItem.
    [[nodiscard]] static std::optional<TableItem> fromPasteboardData(std::span<const std::uint8_t> bytes);

    friend bool operator==(const TableItem&, const TableItem&) = default;
    [[nodiscard]] std::size_t hash() const;

private:
    TableItem(Case c, std::variant<std::int64_t, std::string> payload) : m_case(c), m_payload(std::move(payload)) {}

    Case m_case;
    std::variant<std::int64_t, std::string> m_payload;
};

} // namespace qik

template <>
struct std::hash<qik::TableItem> {
    std::size_t operator()(const qik::TableItem& item) const noexcept { return item.hash(); }
};
