/*
 * Makes colour values and matches them to other spaces through Little CMS. converted() either
 * relabels the components or sends them as one pixel of doubles through a transform from
 * colorLink(), which keeps recent transforms in a process-wide list, most recently used first. One
 * mutex guards that list and a separate one is held while profiles are being linked, so lookups by
 * other threads do not wait for a link being built. Alpha never enters a transform; it is carried
 * over beside it.
 */
#include "Platform/cg/Color.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "Platform/cg/ColorSpace_p.hpp"

namespace cg {

std::optional<Color> Color::make(const ColorSpace& space, std::span<const double> components) {
    // Alpha counts as a component here: a three-component space needs four values, a one-component
    // space two.
    if (static_cast<int>(components.size()) != space.numberOfComponents() + 1) {
        return std::nullopt;
    }
    for (double c : components) {
        if (!std::isfinite(c)) {
            return std::nullopt;
        }
    }
    return Color(space, std::vector<double>(components.begin(), components.end()));
}

Color Color::rgb(const ColorSpace& space, double r, double g, double b, double a) {
    if (space.numberOfComponents() != 3) {
        throw std::invalid_argument("cg::Color::rgb needs a space of three components");
    }
    return Color(space, {r, g, b, a});
}

Color Color::gray(const ColorSpace& space, double g, double a) {
    if (space.numberOfComponents() != 1) {
        throw std::invalid_argument("cg::Color::gray needs a space of one component");
    }
    return Color(space, {g, a});
}

namespace {

// Little CMS takes CMYK doubles as ink percentages; the platform's components are 0…1.
double lcmsScale(ColorSpaceModel model) { return model == ColorSpaceModel::cmyk ? 100.0 : 1.0; }

// Linking two profiles costs far more than converting one colour, and callers convert many
// colours between the same few spaces (gradient stops, colour wells), so the last links
// are kept. The entries hold the profiles, so a pointer cannot be reused while cached.
struct CachedLink {
    std::shared_ptr<void> from;
    std::shared_ptr<void> to;
    cmsUInt32Number intent = 0;
    std::shared_ptr<void> transform;
};

// Entries are matched by profile pointer, not by content, so two spaces opened separately from the
// same ICC bytes get a link each. An empty result means the library could not link the pair, and
// failures are not cached.
std::shared_ptr<void> colorLink(const ColorSpace& from, const ColorSpace& to, cmsUInt32Number intent) {
    // Never destroyed: workers may still convert colours during exit.
    static std::mutex& mutex = *new std::mutex();
    static std::vector<CachedLink>& cache = *new std::vector<CachedLink>();
    constexpr std::size_t capacity = 32;
    const auto& fromProfile = detail::ColorSpaceAccess::data(from).profile;
    const auto& toProfile = detail::ColorSpaceAccess::data(to).profile;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < cache.size(); ++i) {
            if (cache[i].from == fromProfile && cache[i].to == toProfile && cache[i].intent == intent) {
                // Moves the hit to the front and keeps the order of the rest: a hit at index 2 of
                // A, B, C gives C, A, B. The back is therefore the least recently used entry.
                std::rotate(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(i),
                            cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return cache.front().transform;
            }
        }
    }
    auto* inProfile = static_cast<cmsHPROFILE>(fromProfile.get());
    auto* outProfile = static_cast<cmsHPROFILE>(toProfile.get());
    cmsHTRANSFORM transform = nullptr;
    {
        std::lock_guard lock(detail::lcmsCreationMutex());
        // A size of 0 bytes with the float flag is the library's notation for 64-bit doubles,
        // which is why converted() passes double arrays.
        const cmsUInt32Number inFormat = cmsFormatterForColorspaceOfProfile(inProfile, 0, TRUE);
        const cmsUInt32Number outFormat = cmsFormatterForColorspaceOfProfile(outProfile, 0, TRUE);
        // The transform is shared between threads and run outside the lock, so the library's
        // one-pixel cache, a state kept between calls, is turned off.
        transform = cmsCreateTransform(inProfile, inFormat, outProfile, outFormat, intent, cmsFLAGS_NOCACHE);
    }
    if (transform == nullptr) {
        return {};
    }
    std::shared_ptr<void> owned(transform, [](void* t) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); });
    std::lock_guard lock(mutex);
    // Dropping the entry does not end a conversion in progress, because the caller holds its own
    // reference to the transform.
    if (cache.size() == capacity) {
        cache.pop_back();
    }
    cache.insert(cache.begin(), CachedLink{fromProfile, toProfile, intent, owned});
    return owned;
}

} // namespace

std::optional<Color> Color::converted(const ColorSpace& to, RenderingIntent intent) const {
    // deviceRGB() and sRGB() are built on one profile, so going between them keeps the numbers
    // exactly and changes only the space.
    if (m_space == to || detail::profileOf(m_space) == detail::profileOf(to)) {
        return Color(to, m_components);
    }
    const int inCount = m_space.numberOfComponents();
    const int outCount = to.numberOfComponents();
    if (inCount <= 0 || outCount <= 0) {
        return std::nullopt;
    }
    const auto transform = colorLink(m_space, to, detail::lcmsIntent(intent, ConversionContent::colors));
    if (!transform) {
        return std::nullopt;
    }
    std::vector<double> in(static_cast<std::size_t>(inCount));
    const double inScale = lcmsScale(m_space.model());
    for (int i = 0; i < inCount; ++i) {
        // Components outside a space's range are clamped to it, as the platform does for
        // Lab; the other models convert unclamped.
        double v = m_components[static_cast<std::size_t>(i)];
        if (m_space.model() == ColorSpaceModel::lab) {
            const auto [lo, hi] = m_space.componentRange(i);
            v = std::clamp(v, lo, hi);
        }
        in[static_cast<std::size_t>(i)] = v * inScale;
    }
    // The transform writes outCount values; the extra slot at the end is for alpha.
    std::vector<double> out(static_cast<std::size_t>(outCount) + 1);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform.get()), in.data(), out.data(), 1);
    const double outScale = lcmsScale(to.model());
    // Undoes the ink percentage scale: a CMYK result of 35.0 becomes 0.35. One value that is not
    // finite fails the whole conversion.
    for (int i = 0; i < outCount; ++i) {
        out[static_cast<std::size_t>(i)] /= outScale;
        if (!std::isfinite(out[static_cast<std::size_t>(i)])) {
            return std::nullopt;
        }
    }
    out.back() = alpha();
    return Color(to, std::move(out));
}

bool operator==(const Color& a, const Color& b) { return a.m_components == b.m_components && a.m_space == b.m_space; }

} // namespace cg
