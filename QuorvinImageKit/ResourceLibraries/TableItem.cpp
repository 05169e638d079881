/*
 * Turns a TableItem into its keyed form and back, and gives it a hash. The enum value doubles as
 * the index of the key name in both directions, so encode() and decode() stay in step through one
 * table. The pasteboard functions wrap these two in a property list and turn a thrown standard
 * exception into an absent value, so a foreign or damaged drag yields nothing.
 */
#include "QuorvinImageKit/ResourceLibraries/TableItem.hpp"

#include <array>

namespace qik {

namespace {

constexpr std::string_view kTableItemPayloadKey = "_0";
// The order must follow the enum Case: encode() indexes this with the case and decode() casts the
// index back.
constexpr std::array<std::string_view, 4> kTableItemCaseNames = {"groupsDivider", "group", "ressource",
                                                                 "favoriteRessource"};

} // namespace

const std::string& TableItem::identifier() const {
    // The reference returned for a divider must outlive the call, so it points to one shared empty
    // string.
    static const std::string none;
    const auto* text = std::get_if<std::string>(&m_payload);
    return text ? *text : none;
}

std::int64_t TableItem::dividerNumber() const {
    const auto* number = std::get_if<std::int64_t>(&m_payload);
    return number ? *number : 0;
}

std::size_t TableItem::hash() const {
    // The case is mixed in because a group and a ressource may carry the same identifier yet
    // compare unequal.
    const std::size_t caseHash = std::hash<int>()(static_cast<int>(m_case));
    const std::size_t payloadHash =
        std::visit([](const auto& v) { return std::hash<std::decay_t<decltype(v)>>()(v); }, m_payload);
    return caseHash ^ (payloadHash + 0x9e3779b97f4a7c15ULL + (caseHash << 6) + (caseHash >> 2));
}

void TableItem::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    auto inner = c.nestedContainer(kTableItemCaseNames[static_cast<std::size_t>(m_case)]);
    if (m_case == Case::groupsDivider) {
        inner.encode(kTableItemPayloadKey, dividerNumber());
    } else {
        inner.encode(kTableItemPayloadKey, identifier());
    }
}

TableItem TableItem::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    std::optional<std::size_t> found;
    std::size_t caseKeys = 0;
    for (std::size_t i = 0; i < kTableItemCaseNames.size(); ++i) {
        if (c.contains(kTableItemCaseNames[i])) {
            found = i;
            ++caseKeys;
        }
    }
    // Counting goes on after a hit so that two case names are refused as well as none; keys that
    // are no case name are ignored. Past this check `found` is set.
    if (caseKeys != 1) {
        throw fnd::DecodingError::typeMismatch("TableItem", c.codingPath(),
                                               "Invalid number of keys found, expected one.");
    }
    const auto inner = c.nestedContainer(kTableItemCaseNames[*found]);
    const auto itemCase = static_cast<Case>(*found);
    if (itemCase == Case::groupsDivider) {
        return groupsDivider(inner.decode<std::int64_t>(kTableItemPayloadKey));
    }
    return TableItem(itemCase, inner.decode<std::string>(kTableItemPayloadKey));
}

std::optional<std::vector<std::uint8_t>> TableItem::pasteboardData() const {
    try {
        return fnd::PropertyListEncoder().encode(*this);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TableItem> TableItem::fromPasteboardData(std::span<const std::uint8_t> bytes) {
    try {
        return fnd::PropertyListDecoder().decode<TableItem>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qik
