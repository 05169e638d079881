/*
 * Keeps data under type strings for copy, paste and drags, and packs several objects into one flat
 * list of types by adding a suffix to the types of each object after the first. Writing clears the
 * pasteboard, then asks each object for its types and stores either bytes or a provider that calls
 * back into the object. Reading splits the suffix off again to tell which object a type belongs
 * to. The in-memory pasteboard turns a promise into bytes at its first read. Items hold no data of
 * their own and go through the pasteboard they point to.
 */
#include "Platform/foundation/Pasteboard.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace fnd {

namespace {

constexpr std::string_view itemParameter = ";x-item=";

// The type as offered for the item: the first item's unchanged.
std::string itemType(std::string_view type, std::size_t index) {
    std::string offered(type);
    // Positions in the suffix count from one, so "image/png" at index 1 becomes
    // "image/png;x-item=2". splitItemType has to stay the inverse of this.
    if (index > 0) {
        offered += itemParameter;
        offered += std::to_string(index + 1);
    }
    return offered;
}

// The view points into the string given to splitItemType, so that string must outlive the result.
struct OfferedType {
    std::string_view type;
    std::size_t index;
};

// The item an offered type belongs to and its type as written. A parameter that is no
// position of ours leaves the type to the first item.
OfferedType splitItemType(std::string_view offered) {
    // Searches from the end because itemType appends; a type that already contains the parameter
    // keeps its own earlier one.
    const auto at = offered.rfind(itemParameter);
    if (at == std::string_view::npos) {
        return {offered, 0};
    }
    const std::string_view digits = offered.substr(at + itemParameter.size());
    std::size_t position = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
    // All of the rest must be a number: "2a" stops early, an empty or overflowing one gives an
    // error. Positions 0 and 1 are refused because the first item is written without a suffix.
    if (error != std::errc() || end != digits.data() + digits.size() || position < 2) {
        return {offered, 0};
    }
    return {offered.substr(0, at), position - 1};
}

void writeItem(Pasteboard& pasteboard, const std::shared_ptr<const PasteboardWriting>& object, std::size_t index) {
    for (const std::string& type : object->writableTypes(pasteboard)) {
        const std::string offered = itemType(type, index);
        if (object->writingOptions(type, pasteboard) == PasteboardWriting::WritingOptions::promised) {
            // The provider holds the object alive until the promise is dropped, and asks for the
            // type without its suffix, the only form the object knows.
            pasteboard.setDataProvider(offered, [object, type] { return object->pasteboardPropertyList(type); });
        } else if (auto data = object->pasteboardPropertyList(type)) {
            pasteboard.setData(offered, std::move(*data));
        }
    }
}

std::shared_ptr<Pasteboard>& installedGeneral() {
    static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    return pasteboard;
}

} // namespace

// The caller's order decides, not the order of offering: preferring png, then tiff, finds png even
// if tiff was added first. The comparison is exact, so a type with an item suffix does not match
// its plain form.
std::optional<std::string> Pasteboard::availableType(std::span<const std::string_view> preferred) const {
    const std::vector<std::string> offered = types();
    for (const std::string_view type : preferred) {
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) {
            return std::string(type);
        }
    }
    return std::nullopt;
}

Pasteboard& Pasteboard::general() { return *installedGeneral(); }

// The previous pasteboard is released here, so a reference taken earlier from general() stays
// usable only while someone else owns that pasteboard.
void Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard) {
    installedGeneral() = pasteboard ? std::move(pasteboard) : std::make_shared<MemoryPasteboard>();
}

void MemoryPasteboard::clearContents() { m_entries.clear(); }

// Finds the type's entry or appends an empty one, so writing a type again keeps its place in the
// order. The reference points into the vector and lasts only until entries are added or cleared.
MemoryPasteboard::Entry& MemoryPasteboard::entry(std::string_view type) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.type == type; });
    if (found != m_entries.end()) {
        return *found;
    }
    return m_entries.emplace_back(Entry{std::string(type), std::nullopt, nullptr});
}

void MemoryPasteboard::setData(std::string_view type, Data data) {
    Entry& e = entry(type);
    e.data = std::move(data);
    // data() looks at the provider first, so an old promise left here would win over the new
    // bytes.
    e.provider = nullptr;
}

void MemoryPasteboard::setDataProvider(std::string_view type, DataProvider provider) {
    Entry& e = entry(type);
    // Old bytes must go too, or they would reappear on a later read if the new provider gave
    // nothing.
    e.data.reset();
    e.provider = std::move(provider);
}

std::vector<std::string> MemoryPasteboard::types() const {
    std::vector<std::string> result;
    result.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        result.push_back(e.type);
    }
    return result;
}

std::optional<Pasteboard::Data> MemoryPasteboard::data(std::string_view type) {
    const auto find = [&] {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.type == type; });
    };
    auto found = find();
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    // An entry with neither provider nor data is a promise that gave nothing, or one being made
    // right now; it reads as none but is still listed by types().
    if (!found->provider) {
        return found->data;
    }
    // The provider runs once; a promise that gave nothing stays unfulfilled. It may touch
    // the pasteboard, so the entry is looked up again afterwards.
    DataProvider provider = std::move(found->provider);
    // A moved-from std::function is not guaranteed to be empty. It is cleared before the call so
    // that a provider reading its own type gets none instead of running again.
    found->provider = nullptr;
    std::optional<Data> made = provider();
    found = find();
    // Stores the result only if the entry is still there and unfilled. If the provider itself set
    // data for this type, that data stays, while this caller still receives what the provider
    // returned.
    if (found != m_entries.end() && !found->provider && !found->data) {
        found->data = made;
    }
    return made;
}

void writeObject(Pasteboard& pasteboard, const std::shared_ptr<const PasteboardWriting>& object) {
    pasteboard.clearContents();
    writeItem(pasteboard, object, 0);
}

void writeObjects(Pasteboard& pasteboard, std::span<const std::shared_ptr<const PasteboardWriting>> objects) {
    pasteboard.clearContents();
    for (std::size_t index = 0; index < objects.size(); ++index) {
        writeItem(pasteboard, objects[index], index);
    }
}

void PasteboardItem::clearContents() { throw std::logic_error("One item of a pasteboard cannot be cleared alone"); }

void PasteboardItem::setData(std::string_view type, Data data) {
    m_pasteboard->setData(itemType(type, m_index), std::move(data));
}

void PasteboardItem::setDataProvider(std::string_view type, DataProvider provider) {
    m_pasteboard->setDataProvider(itemType(type, m_index), std::move(provider));
}

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> result;
    for (const std::string& offered : m_pasteboard->types()) {
        // Item 0 collects the types without a valid suffix, which is how a pasteboard filled by
        // others shows up as one item.
        if (const auto split = splitItemType(offered); split.index == m_index) {
            result.emplace_back(split.type);
        }
    }
    return result;
}

std::optional<Pasteboard::Data> PasteboardItem::data(std::string_view type) {
    return m_pasteboard->data(itemType(type, m_index));
}

std::vector<PasteboardItem> pasteboardItems(Pasteboard& pasteboard) {
    std::size_t count = 0;
    for (const std::string& offered : pasteboard.types()) {
        // The highest position decides the count, not the number of distinct items. If the second
        // of three objects offered no types, "x-item=3" still gives three items, the middle one
        // with no types.
        count = std::max(count, splitItemType(offered).index + 1);
    }
    std::vector<PasteboardItem> items;
    items.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        items.emplace_back(pasteboard, index);
    }
    return items;
}

} // namespace fnd
