/*
 * Keeps one process-wide table from filter name to default values and builder, guarded by a mutex,
 * and makes filter objects from it. A lookup first registers the built-ins, then copies the entry
 * into a new filter, which from then on reads only its own values. The typed reads all go through
 * value() and treat a value of an unsuitable type like a missing one.
 */
#include "Platform/ci/Filter.hpp"

#include "Platform/ci/Fatal.hpp"

#include <mutex>

namespace ci {

namespace detail {
void registerBuiltinFilters();
void registerVibranceFilter();
void registerBlurFilters();
void registerTwirlWarpFilter();
void registerProjectiveWarpFilter();
void registerStylizeScreenFilters();
} // namespace detail

namespace {

struct Registered {
    Parameters defaults;
    Filter::Builder builder;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Registered, std::less<>> filters;
};

// Built on the first call, so registration also works from static initialisers in other source
// files.
Registry& registry() {
    static Registry r;
    return r;
}

// Call this before locking the registry: registerFilter takes the same mutex, which is not
// recursive.
void ensureBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        detail::registerBuiltinFilters();
        detail::registerVibranceFilter();
        detail::registerBlurFilters();
        detail::registerTwirlWarpFilter();
        detail::registerProjectiveWarpFilter();
        detail::registerStylizeScreenFilters();
    });
}

} // namespace

// any_cast matches the stored type exactly and converts nothing, so each accepted type has its own
// test. Others, such as short or unsigned long, give nullopt; true gives 1. Integers beyond 2^53
// may be rounded.
std::optional<double> anyNumber(const std::any& value) {
    if (const double* d = std::any_cast<double>(&value)) {
        return *d;
    }
    if (const float* f = std::any_cast<float>(&value)) {
        return *f;
    }
    if (const int* i = std::any_cast<int>(&value)) {
        return *i;
    }
    if (const long* l = std::any_cast<long>(&value)) {
        return static_cast<double>(*l);
    }
    if (const long long* l = std::any_cast<long long>(&value)) {
        return static_cast<double>(*l);
    }
    if (const unsigned* u = std::any_cast<unsigned>(&value)) {
        return *u;
    }
    if (const bool* b = std::any_cast<bool>(&value)) {
        return *b ? 1 : 0;
    }
    return std::nullopt;
}

std::shared_ptr<Filter> Filter::named(std::string_view name) {
    ensureBuiltins();
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto it = r.filters.find(name);
    if (it == r.filters.end()) {
        throw UnknownFilterError(std::string(name));
    }
    // The filter gets copies, so replacing the name later leaves existing filters as they were.
    return std::make_shared<Filter>(std::string(name), it->second.defaults, it->second.builder);
}

// Does not call ensureBuiltins, since a call from inside its call_once would deadlock. A name
// registered before the first lookup is therefore replaced if a built-in registers the same one.
void Filter::registerFilter(std::string name, Parameters defaults, Builder builder) {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    r.filters[std::move(name)] = {std::move(defaults), std::move(builder)};
}

std::vector<std::string> Filter::registeredNames() {
    ensureBuiltins();
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    std::vector<std::string> names;
    for (const auto& [name, entry] : r.filters) {
        names.push_back(name);
    }
    return names;
}

// Accepts keys that the defaults lack, and does not check the type; a mismatch shows only when a
// typed read falls back.
void Filter::setValue(std::string_view key, std::any value) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), std::move(value));
    } else {
        it->second = std::move(value);
    }
}

// An empty any counts as missing, so setting one hides the default and number() returns its
// fallback. The pointer refers to the stored value itself, so a later setValue for that key
// changes what it points at.
const std::any* Filter::value(std::string_view key) const {
    auto it = m_values.find(key);
    if (it == m_values.end() || !it->second.has_value()) {
        return nullptr;
    }
    return &it->second;
}

std::optional<Image> Filter::image(std::string_view key) const {
    if (const std::any* v = value(key)) {
        if (const Image* image = std::any_cast<Image>(v)) {
            return *image;
        }
    }
    return std::nullopt;
}

double Filter::number(std::string_view key, double fallback) const {
    if (const std::any* v = value(key)) {
        if (auto n = anyNumber(*v)) {
            return *n;
        }
    }
    return fallback;
}

// Tries an exact Vector first, then a point or rectangle; anything else gives a default Vector,
// which the caller cannot tell from a stored equal one.
Vector Filter::vector(std::string_view key) const {
    if (const std::any* v = value(key)) {
        if (const Vector* vector = std::any_cast<Vector>(v)) {
            return *vector;
        }
        if (const cg::Point* p = std::any_cast<cg::Point>(v)) {
            return Vector::fromPoint(*p);
        }
        if (const cg::Rect* r = std::any_cast<cg::Rect>(v)) {
            return Vector::fromRect(*r);
        }
    }
    return {};
}

Color Filter::color(std::string_view key, Color fallback) const {
    if (const std::any* v = value(key)) {
        if (const Color* c = std::any_cast<Color>(v)) {
            return *c;
        }
    }
    return fallback;
}

// Identity for a missing value lets a builder apply the result without a check.
cg::AffineTransform Filter::transform(std::string_view key) const {
    if (const std::any* v = value(key)) {
        if (const cg::AffineTransform* t = std::any_cast<cg::AffineTransform>(v)) {
            return *t;
        }
    }
    return cg::AffineTransform::identity();
}

} // namespace ci
