#include "QuorvinImageKit/PSD/PSDImportOrigin.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace qik {

namespace {

struct Entry {
    std::weak_ptr<ImageLayer> layer;
    std::shared_ptr<const PSDImportOrigin> origin;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<const ImageLayer*, Entry> entries;
    std::size_t purgeAt = 64;

    // Entries of layers that are gone go now and then (a lookup checks its own entry), so
    // that the table stays near the number of live layers.
    void purge() {
        if (entries.size() < purgeAt) {
            return;
        }
        std::erase_if(entries, [](const auto& each) { return each.second.layer.expired(); });
        purgeAt = std::max<std::size_t>(64, 2 * entries.size());
    }
};

Table& table() {
    static Table instance;
    return instance;
}

} // namespace

std::shared_ptr<const PSDImportOrigin> psdImportOrigin(const ImageLayer& layer) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    const auto found = t.entries.find(&layer);
    if (found == t.entries.end() || found->second.layer.expired()) {
        return nullptr;
    }
    return found->second.origin;
}

void setPSDImportOrigin(const std::shared_ptr<ImageLayer>& layer, std::shared_ptr<const PSDImportOrigin> origin) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    t.purge();
    if (origin) {
        t.entries.insert_or_assign(layer.get(), Entry{layer, std::move(origin)});
    } else {
        t.entries.erase(layer.get());
    }
}

} // namespace qik
