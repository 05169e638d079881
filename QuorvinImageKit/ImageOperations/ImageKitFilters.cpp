#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "QuorvinImageCore/ImageOperations/BorderAwareExtents.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qik {

namespace {

constexpr double kImagePi = 3.141592653589793;

enum class ResampleKind { cubic = 0, lanczos = 1 };

// Mitchell–Netravali family: the cubic with parameters B and C.
double cubicWeight(double x, double b, double c) {
    x = std::abs(x);
    if (x < 1) {
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    }
    if (x < 2) {
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    }
    return 0;
}

double sinc(double x) {
    if (x == 0) {
        return 1;
    }
    const double px = kImagePi * x;
    return std::sin(px) / px;
}

// Three-lobed windowed sinc.
double lanczosWeight(double x) { return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0; }

struct Resample {
    ResampleKind kind;
    double b, c;
    [[nodiscard]] double support() const { return kind == ResampleKind::cubic ? 2 : 3; }
    [[nodiscard]] double weight(double x) const {
        return kind == ResampleKind::cubic ? cubicWeight(x, b, c) : lanczosWeight(x);
    }
};

// Taps of one output coordinate: the first source index and normalised weights.
struct Taps {
    std::int64_t first = 0;
    std::vector<float> weights;
};

Taps tapsFor(std::int64_t out, double scale, const Resample& r) {
    const double f = std::min(1.0, scale);
    const double reach = r.support() / f;
    const double centre = (static_cast<double>(out) + 0.5) / scale;
    const auto lo = static_cast<std::int64_t>(std::floor(centre - reach));
    const auto hi = static_cast<std::int64_t>(std::ceil(centre + reach));
    Taps taps;
    taps.first = lo;
    double sum = 0;
    for (std::int64_t i = lo; i <= hi; ++i) {
        const double w = r.weight((static_cast<double>(i) + 0.5 - centre) * f);
        taps.weights.push_back(static_cast<float>(w));
        sum += w;
    }
    if (sum != 0) {
        for (auto& w : taps.weights) {
            w = static_cast<float>(w / sum);
        }
    }
    return taps;
}

// Separable resampling of one output tile: rows of the sampled region are scaled
// horizontally into a scratch band, then the band vertically into the tile.
void resampleTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& src = tile.samplers[0];
    const double sx = tile.values.number(0);
    const double sy = tile.values.number(1);
    const Resample r{static_cast<ResampleKind>(static_cast<int>(tile.values.number(2))), tile.values.number(3),
                     tile.values.number(4)};
    std::vector<Taps> columns;
    columns.reserve(static_cast<std::size_t>(tile.width));
    for (std::int64_t x = 0; x < tile.width; ++x) {
        columns.push_back(tapsFor(tile.x + x, sx, r));
    }
    const std::int64_t bandRows = src.height;
    std::vector<float> band(static_cast<std::size_t>(bandRows * tile.width * 4), 0.0f);
    for (std::int64_t row = 0; row < bandRows; ++row) {
        const std::int64_t sourceY = src.y + row;
        float* out = band.data() + row * tile.width * 4;
        for (std::int64_t x = 0; x < tile.width; ++x) {
            const Taps& t = columns[static_cast<std::size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const auto p = src.pixel(t.first + static_cast<std::int64_t>(k), sourceY);
                const float w = t.weights[k];
                acc[0] += w * p[0];
                acc[1] += w * p[1];
                acc[2] += w * p[2];
                acc[3] += w * p[3];
            }
            std::copy(acc, acc + 4, out + 4 * x);
        }
    }
    for (std::int64_t y = 0; y < tile.height; ++y) {
        const Taps t = tapsFor(tile.y + y, sy, r);
        float* out = tile.pixel(tile.x, tile.y + y);
        std::fill(out, out + 4 * tile.width, 0.0f);
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const std::int64_t row = t.first + static_cast<std::int64_t>(k) - src.y;
            if (row < 0 || row >= bandRows) {
                continue;
            }
            const float w = t.weights[k];
            const float* in = band.data() + row * tile.width * 4;
            for (std::int64_t i = 0; i < 4 * tile.width; ++i) {
                out[i] += w * in[i];
            }
        }
    }
}

// Y = 0.3 R + 0.59 G + 0.11 B on premultiplied values, alpha kept.
void desaturateRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float y = 0.3f * in[4 * i + 0] + 0.59f * in[4 * i + 1] + 0.11f * in[4 * i + 2];
        const float a = in[4 * i + 3];
        row.output[4 * i + 0] = y;
        row.output[4 * i + 1] = y;
        row.output[4 * i + 2] = y;
        row.output[4 * i + 3] = a;
    }
}

std::optional<ci::Image> scaleImage(const ci::Filter& f, ResampleKind kind) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const double sy = f.number("inputScale", 1);
    const double sx = sy * f.number("inputAspectRatio", 1);
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) {
        return std::nullopt;
    }
    const cg::Rect e = input->extent();
    if (e.isEmpty()) {
        return ci::Image::empty();
    }
    const cg::Rect extent =
        e.isInfinite() ? e : cg::Rect{e.minX() * sx, e.minY() * sy, e.width() * sx, e.height() * sy};
    const double reachX = (kind == ResampleKind::cubic ? 2 : 3) / std::min(1.0, sx) + 1;
    const double reachY = (kind == ResampleKind::cubic ? 2 : 3) / std::min(1.0, sy) + 1;
    auto roi = [sx, sy, reachX, reachY](int, const cg::Rect& d) {
        return cg::Rect{std::floor(d.minX() / sx - reachX), std::floor(d.minY() / sy - reachY),
                        std::ceil(d.width() / sx + 2 * reachX) + 1, std::ceil(d.height() / sy + 2 * reachY) + 1};
    };
    const double b = kind == ResampleKind::cubic ? f.number("inputB", 0) : 0;
    const double c = kind == ResampleKind::cubic ? f.number("inputC", 0.75) : 0;
    static const KernelUnit unit("QuorvinImageKit/QIKScaleFilter", {{"scaleResample", resampleTile}});
    static const auto kernel = unit.generalKernel("scaleResample");
    return kernel->apply(extent, roi, {*input, sx, sy, static_cast<double>(static_cast<int>(kind)), b, c});
}

void registerScaleFilterKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        ci::Filter::registerFilter("CIBicubicScaleTransform",
                                   {{"inputScale", 1.0}, {"inputAspectRatio", 1.0}, {"inputB", 0.0}, {"inputC", 0.75}},
                                   [](const ci::Filter& f) { return scaleImage(f, ResampleKind::cubic); });
        ci::Filter::registerFilter("CILanczosScaleTransform", {{"inputScale", 1.0}, {"inputAspectRatio", 1.0}},
                                   [](const ci::Filter& f) { return scaleImage(f, ResampleKind::lanczos); });
    });
}

// Registration counts by kernel name; never destroyed, as renders on workers may still look
// kernels up during exit.
std::mutex& unitCountMutex() {
    static std::mutex& mutex = *new std::mutex();
    return mutex;
}
std::map<std::string, int, std::less<>>& unitCounts() {
    static auto& counts = *new std::map<std::string, int, std::less<>>();
    return counts;
}

} // namespace

ci::KernelLibrary& imageKitKernelLibrary() { return ci::KernelLibrary::named(kQuorvinImageKitBundleIdentifier); }

struct KernelUnit::Entry {
    explicit Entry(KernelDefinition d) : definition(std::move(d)) {}
    KernelDefinition definition;
    std::once_flag once;
};

KernelUnit::KernelUnit(std::string_view path, std::vector<KernelDefinition> kernels) : m_path(path) {
    for (KernelDefinition& k : kernels) {
        m_entries.push_back(std::make_unique<Entry>(std::move(k)));
    }
}

KernelUnit::~KernelUnit() = default;

// `line`: the asking line (a default argument of the callers), named in a fatal error.
const KernelUnit::Entry& KernelUnit::registered(std::string_view name, std::size_t kind, int line) const {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const std::unique_ptr<Entry>& e) { return e->definition.name == name; });
    if (it == m_entries.end()) {
        qtk::fatalError(m_path, line,
                        m_path + ": no kernel named " + std::string(name) +
                            " in the image framework's kernel library.");
    }
    Entry& entry = **it;
    if (entry.definition.function.index() != kind) {
        qtk::fatalError(m_path, line, m_path + ": the kernel " + std::string(name) + " is of another kind.");
    }
    std::call_once(entry.once, [&] {
        ci::KernelLibrary& library = imageKitKernelLibrary();
        std::visit(
            [&]<typename F>(const F& f) {
                if constexpr (std::is_same_v<F, ci::ColorKernelFunction>) {
                    library.registerColorKernel(entry.definition.name, f);
                } else {
                    library.registerGeneralKernel(entry.definition.name, f, entry.definition.bytes);
                }
            },
            entry.definition.function);
        std::lock_guard guard(unitCountMutex());
        ++unitCounts()[entry.definition.name];
    });
    return entry;
}

std::shared_ptr<const ci::ColorKernel> KernelUnit::colorKernel(std::string_view name, int line) const {
    return imageKitKernelLibrary().colorKernel(registered(name, 0, line).definition.name);
}

std::shared_ptr<const ci::GeneralKernel> KernelUnit::generalKernel(std::string_view name, int line) const {
    return imageKitKernelLibrary().generalKernel(registered(name, 1, line).definition.name);
}

int kernelRegistrationCount(std::string_view name) {
    std::lock_guard guard(unitCountMutex());
    const auto it = unitCounts().find(name);
    return it == unitCounts().end() ? 0 : it->second;
}

std::shared_ptr<ci::Filter> bicubicScaleFilter() {
    registerScaleFilterKinds();
    return ci::Filter::named("CIBicubicScaleTransform");
}

std::shared_ptr<ci::Filter> lanczosScaleFilter() {
    registerScaleFilterKinds();
    return ci::Filter::named("CILanczosScaleTransform");
}

ci::Image saturated(const ci::Image& image) {
    return image.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                                                 {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}});
}

ci::Image qik_desaturated(const ci::Image& image) {
    static const KernelUnit unit("QuorvinImageKit/QIKDesaturateFilter", {{"desaturate", desaturateRow}});
    static const auto kernel = unit.colorKernel("desaturate");
    return kernel->apply(image.extent(), {image});
}

ci::Image qik_proportionallyScaledDown(const ci::Image& image, const cg::Size& size) {
    const cg::Rect e = image.extent();
    if (e.isEmpty() || e.isInfinite()) {
        return image;
    }
    const double s = std::min({1.0, size.width / e.width(), size.height / e.height()});
    if (s >= 1) {
        return image;
    }
    return image.transformed(cg::AffineTransform::scale(s, s));
}

ci::Image qik_conditionallyClamped(const ci::Image& image, const cg::Rect& page) {
    const cg::Rect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite()) {
        return image.clamped(extent);
    }
    const cg::Rect grown = qic::adjustedForConditionallyClamping(extent, page);
    return qic::bySettingExtent(image, grown).clamped(grown);
}

} // namespace qik
