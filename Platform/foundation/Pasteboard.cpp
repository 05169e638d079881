#include "Platform/foundation/Pasteboard.hpp"

#include <algorithm>

namespace fnd {

namespace {

std::shared_ptr<Pasteboard>& installedGeneral() {
    static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    return pasteboard;
}

} // namespace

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

void Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard) {
    installedGeneral() = pasteboard ? std::move(pasteboard) : std::make_shared<MemoryPasteboard>();
}

void MemoryPasteboard::clearContents() { m_entries.clear(); }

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
    e.provider = nullptr;
}

void MemoryPasteboard::setDataProvider(std::string_view type, DataProvider provider) {
    Entry& e = entry(type);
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
    if (!found->provider) {
        return found->data;
    }
    // The provider runs once; a promise that gave nothing stays unfulfilled. It may touch
    // the pasteboard, so the entry is looked up again afterwards.
    DataProvider provider = std::move(found->provider);
    found->provider = nullptr;
    std::optional<Data> made = provider();
    found = find();
    if (found != m_entries.end() && !found->provider && !found->data) {
        found->data = made;
    }
    return made;
}

void writeObject(Pasteboard& pasteboard, const std::shared_ptr<const PasteboardWriting>& object) {
    pasteboard.clearContents();
    for (const std::string& type : object->writableTypes(pasteboard)) {
        if (object->writingOptions(type, pasteboard) == PasteboardWriting::WritingOptions::promised) {
            pasteboard.setDataProvider(type, [object, type] { return object->pasteboardPropertyList(type); });
        } else if (auto data = object->pasteboardPropertyList(type)) {
            pasteboard.setData(type, std::move(*data));
        }
    }
}

} // namespace fnd
