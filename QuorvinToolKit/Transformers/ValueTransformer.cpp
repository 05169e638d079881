/*
 * Keeps a process-wide map from names to shared transformers. The static functions all reach it
 * through registry() and hold its mutex for as long as they touch the map.
 */
#include "QuorvinToolKit/Transformers/ValueTransformer.hpp"

#include <map>
#include <mutex>

namespace qtk {

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::shared_ptr<const ValueTransformer>, std::less<>> transformers;
};

Registry& registry() {
    // Built on first use, so registering during static initialisation works too.
    static Registry r;
    return r;
}

} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, std::string_view name) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (transformer) {
        r.transformers.insert_or_assign(std::string(name), std::move(transformer));
    } else if (const auto it = r.transformers.find(name); it != r.transformers.end()) {
        r.transformers.erase(it);
    }
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformer(std::string_view name) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.transformers.find(name);
    // Returns a shared pointer of its own, which keeps the transformer alive even if the name is
    // later replaced or removed.
    return it == r.transformers.end() ? nullptr : it->second;
}

std::vector<std::string> ValueTransformer::valueTransformerNames() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    names.reserve(r.transformers.size());
    for (const auto& [name, transformer] : r.transformers) {
        names.push_back(name);
    }
    return names;
}

} // namespace qtk
